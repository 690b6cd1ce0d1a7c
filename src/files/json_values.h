#pragma once

#include <cstdint>

class CVObjectBase;
struct RValue;
struct json_object;

// Script values as JSON trees of the JSON library. The caller owns the tree it gets
// (json_object_put); a null tree is JSON null.

// One value: numbers as doubles, texts as strings, arrays as arrays, structs as objects of their
// members (methods left out), int32 and refs as integers, bools as booleans, pointers as null
// (an address is never written out), int64 as an integer, a double or, when neither holds it
// exactly, the text "@i64@" hex "$i64$"; a number marked as a nested ds_map or ds_list index as that structure's JSON
// form. Undefined, containers already being converted and every other kind give null. Containers
// nested deeper than `VALUE_NESTING_LIMIT` are the runtime error "json_stringify: values nested
// deeper than 10000 levels" (null while errors are captured).
json_object* ValueToJson(const RValue* value);

// A new JSON object with one member per set member of the struct, in map order, named by the
// member's variable name and valued by `ValueToJson`; members holding methods are left out. The
// caller owns it (json_object_put).
json_object* Struct_ToJsonObject(CVObjectBase* object);

// The script value of a JSON tree, as json_parse gives it: null as a null pointer, booleans and
// numbers as reals, strings as strings (the "@i64@" hex "$i64$" form as an int64), objects as new
// structs (class "___struct___") and arrays as new arrays. `out` is written fresh.
void JsonToValue(RValue* out, const json_object* tree);

// `out` becomes undefined, then what json_parse gives for the text. A null text is success; a text
// that does not parse, or parses to a bare null, is failure (no runtime error).
bool JsonTextToValue(RValue* out, const char* text);

// Whether the string has the int64 text form, and its value.
bool Json_ReadInt64Text(const char* text, int64_t* value);
