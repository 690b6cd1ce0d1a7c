#pragma once

#include <string>

struct json_object;

// The JSON text the engine writes (json_encode, json_stringify, the secure map forms), always in
// one form, whatever the library's own writer does:
// - null, true, false; integers in decimal;
// - a double as "%.32g" with ".0" added when that holds no '.'; NaN and the infinities as the
//   strings "nan", "infinity" and "-infinity";
// - strings in double quotes, with '"', '\' and '/' escaped by a backslash, backspace, tab, LF and
//   CR as \b, \t, \n and \r, every other byte below 0x20 as \u00XX (lower-case hex) and all other
//   bytes as they are;
// - objects as "{ "a": 1.0, "b": 2.0 }" and "{ }", arrays as "[ 1.0, 2.0 ]" and "[ ]".
// A null tree is null.
std::string Json_ToText(const json_object* tree);

// The depth of nesting the JSON reader accepts; deeper text does not parse.
constexpr int kJsonReadDepth = 512;

// One JSON value read from the start of the text (what follows it is not looked at); the caller
// owns the tree (json_object_put). Null when the text does not parse, and also for the text null.
// `end`, when given, receives the offset just past the value.
json_object* Json_Parse(const char* text, bool* parsed, size_t* end = nullptr);
