#pragma once

#include <cstdint>

class CVObjectBase;
struct RValue;
struct TextBuffer;

// The two natives of plain structs: their text and their JSON form.

// The "toString" of the shared struct prototypes: "{ ", each own member as name " : " text with
// ", " between, " }". Members holding undefined print "undefined"; a struct already being
// converted prints a quoted warning instead of recursing.
void Struct_ToString(RValue* result, CVObjectBase* self, CVObjectBase* other, int32_t argumentCount,
                     RValue* arguments);

// Appends the live members of `holder`'s property map in map order as Struct_ToString writes them,
// each read against `self` (a native property's getter runs for `self`).
void Struct_AppendMembers(TextBuffer* buffer, CVObjectBase* holder, CVObjectBase* self);

