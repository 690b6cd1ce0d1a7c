#pragma once

#include <cstdint>

#include "script/value.h"

class CVObjectBase;

// The legacy calls into native libraries (not registered in Steam mode). Their arguments are
// checked as ever, but no native library can be loaded by them yet: a definition or a call with a
// valid id raises a runtime error saying so, and never pretends to have worked.
//
// external_define (library, function, call type, result type, n, type 0 .. type n-1)
void F_ExternalDefine(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                      RValue* arguments);
// external_call (id, arguments ...): -1 for a negative id (or none).
void F_ExternalCall(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                    RValue* arguments);
// external_free (library)
void F_ExternalFree(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                    RValue* arguments);

// The options of the game's extension packages. A wrong argument count is reported first; the
// packages' options themselves are not read yet, so the lookup raises "not available".
void F_ExtensionGetOptions(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                           RValue* arguments);
void F_ExtensionGetOptionCount(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                               RValue* arguments);
void F_ExtensionGetOptionNames(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                               RValue* arguments);
void F_ExtensionGetOptionValue(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                               RValue* arguments);
