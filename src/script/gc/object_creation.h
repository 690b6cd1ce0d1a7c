#pragma once

#include <cstdint>

#include "script/gc/object_base.h"

// Plain objects by kind. Freed structs, accessor pairs and native properties (kinds 0, 2 and 4)
// are not deleted but kept on a recycling list per kind, so that the objects scripts make every
// frame reuse their records and small maps.

// Takes the head of the kind's recycling list, else constructs a new object; then enters it in the
// collector. With `allocateInline` the object gets an inline array of `inlineCount` values.
CVObjectBase* CreateObjectOfKind(uint32_t inlineCount, uint32_t defaultSlotKind, int32_t objectKind,
                                 bool allocateInline);

// The value becomes kind object holding a new plain struct (the package's instance-variable count
// as inline count, members unset by default, no inline array, no class name, prototype or hooks:
// the caller sets what it needs). Its old content is not released and its flags are not written.
CVObjectBase* RValue_NewStruct(RValue* value);

// Puts an emptied object at the head of its kind's recycling list.
void Objects_Recycle(CVObjectBase* object);
// Puts a chain of emptied objects (linked as on the lists, `head` first) in front of the kind's
// recycling list: the collector thread's recycled objects, taken back on the main thread.
void Objects_SpliceRecycled(int32_t objectKind, CVObjectBase* head, CVObjectBase* tail);
// Deletes every recycled object; run after the collection that ends each pass of the restart loop.
void Objects_FreeRecycled();
// Deletes recycled objects, kind by kind, for at most about `budget` microseconds: the clock is
// read after every 8th object of a list. Answers the microseconds spent.
int64_t Objects_FreeRecycledWithin(int64_t budget);
int32_t Objects_RecycledCount(int32_t objectKind);
