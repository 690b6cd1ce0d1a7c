/*
 * Moves ds_maps and ds_lists to and from JSON text, with a json-c tree as the middle step. On the
 * way in, Json_Parse builds the tree, JsonObjectToDsMap and JsonArrayToDsList walk it and call
 * each other through ReadStored for nested containers, and the function that parsed the text
 * releases the tree. On the way out, an index is wrapped as a marked number, which ValueToJson
 * expands and Json_ToText prints. These functions take the ds lock and then call others that take
 * it again, so the lock has to be re-entrant.
 */
#include "files/json_ds_maps.h"

#include <json-c/json.h>

#include <cctype>
#include <cstring>

#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_kind.h"
#include "data/ds/ds_pools.h"
#include "files/json_text.h"
#include "files/json_values.h"
#include "foundation/containers/string_duplicate.h"
#include "script/values/ref_string.h"

namespace {

// A member's or an item's stored value; a JSON null is a null pointer, or undefined when asked.
void ReadStored(RValue* out, const json_object* tree, bool nullIsUndefined) {
    // Callers pass an uninitialised RValue, so it is set up before any setter runs; a null that
    // reads as undefined needs nothing more.
    RValue_InitUndefined(out);
    switch (json_object_get_type(tree)) {
    case json_type_null:
        if (!nullIsUndefined) RValue_SetPtr(out, nullptr);
        return;
    case json_type_object:
        RValue_SetReal(out, JsonObjectToDsMap(tree));
        // The number alone is just an index. This mark is what lets ValueToJson tell nested map 3
        // from the plain number 3.
        out->kind |= RVALUE_MARK_NESTED_MAP;
        return;
    case json_type_array:
        RValue_SetReal(out, JsonArrayToDsList(tree));
        out->kind |= RVALUE_MARK_NESTED_LIST;
        return;
    default:
        // Only booleans, numbers and strings get here, so JsonToValue makes no script structs or
        // arrays for ds contents.
        JsonToValue(out, tree);
        return;
    }
}

void FillMap(const json_object* object, CDS_Map* map) {
    for (const lh_entry* entry = json_object_get_object(object)->head; entry != nullptr; entry = entry->next) {
        RValue key;
        RValue value;
        RValue_InitUndefined(&key);
        RValue_SetString(&key, static_cast<const char*>(lh_entry_k(entry)));
        ReadStored(&value, static_cast<const json_object*>(lh_entry_v(entry)), false);
        map->Add(&key, &value);
        RValue_SetUndefined(&key);
        RValue_SetUndefined(&value);
    }
}

// The cast matters for bytes of 0x80 and up, since isspace is undefined for negative values.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A new map holding one value under "default".
int32_t MapWithDefault(const RValue* value) {
    // Takes no lock itself: it relies on the one Json_DecodeToMap holds. The value stays the
    // caller's to release.
    auto* map = new CDS_Map();
    RValue key;
    RValue_InitUndefined(&key);
    RValue_SetString(&key, "default");
    map->Add(&key, value);
    RValue_SetUndefined(&key);
    return DS_AddMap(map);
}

int32_t MapWithText(const char* text) {
    RValue value;
    RValue_InitUndefined(&value);
    RValue_SetString(&value, text);
    int32_t index = MapWithDefault(&value);
    RValue_SetUndefined(&value);
    return index;
}

// The tree when the whole text (but trailing white space) is one JSON value of the type.
json_object* ParseWhole(const char* text, json_type type) {
    bool parsed = false;
    size_t end = 0;
    json_object* tree = Json_Parse(text, &parsed, &end);
    if (tree == nullptr) return nullptr;
    const char* rest = text + end;
    while (*rest != '\0' && IsBlank(*rest)) ++rest;
    // Text such as "[1] [2]" passes the bracket test in Json_DecodeToMap but stops here at the
    // second '[', so the tree is dropped and the text is kept as a string.
    if (json_object_get_type(tree) != type || *rest != '\0') {
        json_object_put(tree);
        return nullptr;
    }
    return tree;
}

} // namespace

std::string Json_EncodeMap(int32_t map) {
    // Held from the index check until the text is built, so the map cannot go away in between.
    DsMutexGuard lock;
    if (DS_GetMap(map) == nullptr) return std::string();
    RValue marked;
    RValue_InitUndefined(&marked);
    RValue_SetReal(&marked, map);
    // Without the mark the result would be the index printed as a number.
    marked.kind |= RVALUE_MARK_NESTED_MAP;
    json_object* tree = ValueToJson(&marked);
    std::string text = Json_ToText(tree);
    json_object_put(tree);
    return text;
}

char* DsMapToJsonText(int32_t map) {
    DsMutexGuard lock;
    // Checked here as well, because the empty string from Json_EncodeMap could not be turned into
    // a null answer.
    if (DS_GetMap(map) == nullptr) return nullptr;
    return String_Duplicate(Json_EncodeMap(map).c_str());
}

int32_t JsonObjectToDsMap(const json_object* object) {
    DsMutexGuard lock;
    auto* map = new CDS_Map();
    FillMap(object, map);
    return DS_AddMap(map);
}

int32_t JsonArrayToDsList(const json_object* array) {
    DsMutexGuard lock;
    auto* list = new CDS_List();
    size_t count = json_object_array_length(array);
    for (size_t i = 0; i < count; ++i) {
        RValue item;
        ReadStored(&item, json_object_array_get_idx(array, i), true);
        list->Add(&item);
        RValue_SetUndefined(&item);
    }
    return DS_AddList(list);
}

int32_t JsonTextToDsMap(const char* text, int32_t map) {
    bool parsed = false;
    json_object* tree = Json_Parse(text, &parsed);
    // A failed parse leaves a null tree, whose type is json_type_null, so this one test covers
    // both failures; json_object_put accepts null.
    if (json_object_get_type(tree) != json_type_object) {
        json_object_put(tree);
        return -1;
    }
    int32_t result = -1;
    {
        DsMutexGuard lock;
        if (map < 0) {
            result = JsonObjectToDsMap(tree);
        } else if (CDS_Map* existing = DS_GetMap(map)) {
            // The members join the existing map and the result stays -1, as it does when the index
            // names no map.
            FillMap(tree, existing);
        }
    }
    json_object_put(tree);
    return result;
}

int32_t Json_DecodeToMap(const char* text) {
    if (text == nullptr) return -1;
    // The pointer itself moves, so a text kept under "default" also loses the mark.
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    const char* first = text;
    while (*first != '\0' && IsBlank(*first)) ++first;
    // `last` points one past the final non-blank character. For an all-blank text it meets
    // `first`, both brackets read as '\0' and the text is kept as a string.
    const char* last = text + std::strlen(text);
    while (last > first && IsBlank(last[-1])) --last;
    char opening = *first;
    char closing = last > first ? last[-1] : '\0';
    DsMutexGuard lock;
    // The end test sees only the last character: {"a":1} {"b":2} passes and gives a map of the
    // first object alone, while {"a":1} x is kept as text.
    if (opening == '{' && closing == '}') {
        // One object read from the start; what follows it is not looked at.
        bool parsed = false;
        json_object* tree = Json_Parse(text, &parsed);
        if (json_object_get_type(tree) == json_type_object) {
            int32_t index = JsonObjectToDsMap(tree);
            json_object_put(tree);
            return index;
        }
        json_object_put(tree);
    } else if (opening == '[' && closing == ']') {
        if (json_object* tree = ParseWhole(text, json_type_array)) {
            RValue list;
            RValue_InitUndefined(&list);
            RValue_SetReal(&list, JsonArrayToDsList(tree));
            // Marked so that encoding the map again writes an array under "default", not a number.
            list.kind |= RVALUE_MARK_NESTED_LIST;
            json_object_put(tree);
            return MapWithDefault(&list);
        }
    }
    return MapWithText(text);
}
