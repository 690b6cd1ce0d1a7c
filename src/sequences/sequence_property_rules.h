#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/value.h"

class CVObjectBase;

// What every native property of the sequence family shares. A getter is called with one argument,
// the index the script wrote after the member name (`ARRAY_INDEX_NONE` without one); a setter with
// the new value and that index. Getters set the result's kind and payload only; numbers come back
// as reals, flags as 1 or 0.

inline int32_t PropertyIndex(const RValue* argument) { return static_cast<int32_t>(argument->i64); }

// A property that is not a list refuses an index: true (reported) when one was given.
bool Property_RefuseIndex(int32_t index);

// Setter conversions: integers and flags through the value converters, reals taken directly from
// numbers and converted otherwise (stored in single precision), texts as the argument reader gives
// them (an error for a value without a text form).
int32_t Property_ToInt(const RValue* value);
bool Property_ToFlag(const RValue* value);
float Property_ToReal(const RValue* value);
std::string Property_ToText(const RValue* value);

// The value becomes a new array of references to the objects, in order; nothing is copied.
void MakeObjectArray(RValue* value, CVObjectBase* const* objects, int32_t count);

// A list getter: without an index a new array of the live children; with one the child at that
// place, or `rangeFormat` (index, count) reported when there is none.
void Property_GetList(RValue* result, CVObjectBase* const* objects, int32_t count, int32_t index,
                      const char* rangeFormat);

// The checks of a whole-list assignment. False, with nothing to change, for a value that is not an
// array (silently), an array of positive length without element storage (`invalidArray`
// reported) or an entry that is not an object of `kind` (`entryFormat` reported with its
// position). Otherwise true with the entries in array order.
bool Property_TakeObjectList(const RValue* value, int32_t kind, const char* invalidArray, const char* entryFormat,
                             std::vector<CVObjectBase*>* entries);
