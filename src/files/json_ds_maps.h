#pragma once

#include <cstdint>
#include <string>

struct json_object;

// JSON forms of ds_maps and ds_lists. Maps nested in maps and lists stand in their holders as
// indexes marked as nested maps (lists likewise), and are written and read as JSON objects and
// arrays. Everything here holds "DsMutex" while it reads or builds structures.

// The JSON text of the map and all it holds (json_text.h); "" when the index names no map.
std::string Json_EncodeMap(int32_t map);
// The same as a new text of the memory manager, or null when the index names no map.
char* DsMapToJsonText(int32_t map);

// New structures from a JSON tree, stored in free slots; nested ones are made, and take their
// indexes, before the structure that holds them. Object members become map pairs (a null member a
// null pointer, an object a marked map, an array a marked list, booleans and numbers reals, strings
// strings or, in the "@i64@" form, int64s); a key already in the map keeps its first value. List
// items are read the same way, except that null becomes undefined.
int32_t JsonObjectToDsMap(const json_object* object);
int32_t JsonArrayToDsList(const json_object* array);

// Parses the text: -1 when it does not parse or is not a JSON object. With a negative `map` the
// answer is the index of a new map; otherwise the members are added to that existing map and the
// answer is -1.
int32_t JsonTextToDsMap(const char* text, int32_t map);

// What json_decode gives for a text: a byte-order mark at the start is passed over; a text whose
// first and last non-blank characters are '{' and '}' is read as an object (one object from the
// start); one in '[' and ']' as an array that must make up the whole text, held under the key
// "default". Any other text, and one of those forms that does not read, is kept as it is: a map whose "default" is the text itself, never spliced into JSON
// text. The index of the new map, or -1 (a null text).
int32_t Json_DecodeToMap(const char* text);
