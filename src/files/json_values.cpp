#include "files/json_values.h"

#include <json-c/json.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "files/json_text.h"
#include "script/calls/variable_names.h"
#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/property_map.h"
#include "script/gc/root_stack.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value_nesting.h"
#include "script/values/value_text.h"

namespace {

// Members made from JSON are ordinary script members.
constexpr uint32_t kJsonMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

json_object* Int64ToJson(int64_t number) {
    if (number >= -2147483647 && number <= 2147483646) return json_object_new_int64(number);
    const auto real = static_cast<double>(number);
    if (real >= -9223372036854775808.0 && real < 9223372036854775808.0 && static_cast<int64_t>(real) == number)
        return json_object_new_double(real);
    char text[48];
    std::snprintf(text, sizeof text, "@i64@%" PRIx64 "$i64$", static_cast<uint64_t>(number));
    return json_object_new_string(text);
}

// Everything but a container: its JSON form, or null.
json_object* ScalarToJson(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
        return json_object_new_double(value->real);
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        return json_object_new_string(text != nullptr ? text : "");
    }
    case KIND_PTR:
        // An address is never written out: it tells a reader where the engine's memory lies.
        return nullptr;
    case KIND_INT32:
    case KIND_REF:
        return json_object_new_int(value->i32);
    case KIND_BOOL:
        return json_object_new_boolean(value->real != 0.0 ? 1 : 0);
    case KIND_INT64:
        return Int64ToJson(value->i64);
    default:
        return nullptr;
    }
}

enum class Source : uint8_t { Array, Struct, List, Map };

// One container whose members are being converted into `out`: the next element or list position,
// the next slot of a struct's member map, or the next element of a ds_map.
struct JsonFrame {
    Source source;
    const void* container;
    json_object* out;
    int32_t next;
    const void* element;
};

// The containers being converted, innermost last: nested values are followed with this work list,
// not by recursion. A container is added to its parent as soon as it is made and filled
// afterwards. Each open container is in the recursion guard (so that one holding itself converts
// its inner mention to null) and each open ds structure holds the "DsMutex" lock; whatever leaves
// the walk (an error included) gives both back.
class JsonWalk {
public:
    JsonWalk() = default;
    ~JsonWalk() {
        while (!m_frames.Empty()) Close();
    }
    JsonWalk(const JsonWalk&) = delete;
    JsonWalk& operator=(const JsonWalk&) = delete;

    // The value's JSON form; a container comes back empty and is filled by the steps.
    json_object* Open(const RValue* value) {
        const bool marked = (value->kind & (RVALUE_MARK_NESTED_MAP | RVALUE_MARK_NESTED_LIST)) != 0;
        const uint32_t kind = RValue_Kind(value);
        if (!marked && kind != KIND_ARRAY && kind != KIND_OBJECT) return ScalarToJson(value);
        if (m_frames.Size() >= VALUE_NESTING_LIMIT) {
            ReportNestingTooDeep("json_stringify");
            return nullptr;
        }
        if (marked) return OpenStructure(value);
        const void* container = kind == KIND_ARRAY ? static_cast<const void*>(value->arr) : value->obj;
        if (container == nullptr || RecursionGuard_Contains(container)) return nullptr;
        return Push(kind == KIND_ARRAY ? Source::Array : Source::Struct, container, false);
    }

    // Converts the next member of the innermost container, or closes it after its last.
    void Step() {
        JsonFrame& frame = m_frames.Top();
        switch (frame.source) {
        case Source::Array: {
            const auto* array = static_cast<const RefDynamicArrayOfRValue*>(frame.container);
            if (frame.next >= array->m_length) return Close();
            json_object* out = frame.out;
            json_object_array_add(out, Open(&array->m_items[frame.next++]));
            return;
        }
        case Source::List: {
            auto* list = static_cast<CDS_List*>(const_cast<void*>(frame.container));
            if (frame.next >= list->Size()) return Close();
            json_object* out = frame.out;
            json_object_array_add(out, Open(list->Get(frame.next++)));
            return;
        }
        case Source::Struct:
            return StepStruct(frame);
        case Source::Map:
            return StepMap(frame);
        }
    }

    bool Done() const { return m_frames.Empty(); }

private:
    json_object* Push(Source source, const void* container, bool locked) {
        json_object* out = source == Source::Array || source == Source::List ? json_object_new_array()
                                                                            : json_object_new_object();
        const void* element = nullptr;
        if (source == Source::Map) element = static_cast<const CDS_Map*>(container)->FirstElement();
        if (!m_frames.Push(JsonFrame{source, container, out, 0, element})) {
            if (locked) DsMutex_Unlock();
            return out;
        }
        RecursionGuard_Add(container);
        return out;
    }

    json_object* OpenStructure(const RValue* value) {
        const auto index = static_cast<int32_t>(value->real);
        DsMutex_Lock();
        const bool isMap = (value->kind & RVALUE_MARK_NESTED_MAP) != 0;
        const void* structure = isMap ? static_cast<const void*>(DS_GetMap(index)) : DS_GetList(index);
        if (structure == nullptr || RecursionGuard_Contains(structure)) {
            DsMutex_Unlock();
            return nullptr;
        }
        return Push(isMap ? Source::Map : Source::List, structure, true);
    }

    // The members of the struct's own map, in map order; methods are left out.
    void StepStruct(JsonFrame& frame) {
        const auto* object = static_cast<const CVObjectBase*>(frame.container);
        const PropertyMap* map = object->m_propertyMap;
        while (map != nullptr && frame.next < map->Size()) {
            const PropertyMap::Entry& entry = map->EntryAt(frame.next++);
            const RValue* slot = entry.value;
            if (entry.hash == 0 || RValue_Kind(slot) == KIND_UNSET) continue;
            if (RValue_Kind(slot) == KIND_OBJECT && slot->obj != nullptr && slot->obj->m_kind == OBJECT_KIND_METHOD)
                continue;
            json_object* out = frame.out;
            const char* name = Variable_GetName(0, entry.key);
            json_object_object_add(out, name, Open(slot));
            return;
        }
        Close();
    }

    void StepMap(JsonFrame& frame) {
        const auto* map = static_cast<const CDS_Map*>(frame.container);
        const auto* element = static_cast<const CDS_Map::Table::Element*>(frame.element);
        if (element == nullptr) return Close();
        frame.element = map->NextElement(element);
        const DsMapEntry* entry = element->value;
        json_object* out = frame.out;
        const char* name = RValue_Kind(&entry->key) == KIND_STRING ? RValue_GetText(&entry->key) : nullptr;
        ScopedTextBuffer text(32);
        if (name == nullptr) {
            RValue_ToText(text.Get(), &entry->key);
            name = text->start;
        }
        // Keys of one text (3 and "3") leave one member: the later value, at the later place.
        const char* member = name != nullptr ? name : "";
        json_object_object_del(out, member);
        json_object_object_add(out, member, Open(&entry->value));
    }

    void Close() {
        const JsonFrame& frame = m_frames.Top();
        RecursionGuard_Remove(frame.container, 0);
        const bool locked = frame.source == Source::List || frame.source == Source::Map;
        m_frames.Pop();
        if (locked) DsMutex_Unlock();
    }

    NestingStack<JsonFrame> m_frames;
};

} // namespace

json_object* ValueToJson(const RValue* value) {
    json_object* root = nullptr;
    try {
        JsonWalk walk;
        root = walk.Open(value);
        while (!walk.Done()) walk.Step();
    } catch (...) {
        json_object_put(root);
        throw;
    }
    return root;
}

json_object* Struct_ToJsonObject(CVObjectBase* object) {
    RValue value;
    RValue_InitUndefined(&value);
    value.obj = object;
    value.kind = KIND_OBJECT;
    json_object* json = ValueToJson(&value);
    return json != nullptr ? json : json_object_new_object();
}

bool Json_ReadInt64Text(const char* text, int64_t* value) {
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length <= 10 || std::strncmp(text, "@i64@", 5) != 0 || std::strcmp(text + length - 5, "$i64$") != 0)
        return false;
    unsigned long long bits = 0;
    if (std::sscanf(text, "@i64@%llx", &bits) != 1) return false;
    *value = static_cast<int64_t>(bits);
    return true;
}

void JsonToValue(RValue* out, const json_object* tree) {
    RValue_InitUndefined(out);
    switch (json_object_get_type(tree)) {
    case json_type_null:
        RValue_SetPtr(out, nullptr);
        return;
    case json_type_boolean:
        RValue_SetReal(out, json_object_get_boolean(tree) ? 1 : 0);
        return;
    case json_type_int:
    case json_type_double:
        RValue_SetReal(out, json_object_get_double(tree));
        return;
    case json_type_string: {
        const char* text = json_object_get_string(const_cast<json_object*>(tree));
        int64_t number = 0;
        if (Json_ReadInt64Text(text, &number)) {
            RValue_SetInt64(out, number);
        } else {
            RValue_SetString(out, text);
        }
        return;
    }
    case json_type_array: {
        out->arr = RefDynamicArray_Create();
        out->kind = KIND_ARRAY;
        // From the last item down, so that the first store sizes the array.
        auto count = static_cast<int32_t>(json_object_array_length(tree));
        for (int32_t i = count - 1; i >= 0; --i) {
            RValue item;
            JsonToValue(&item, json_object_array_get_idx(tree, static_cast<size_t>(i)));
            RefDynamicArray_SetElement(out, &item, nullptr, i);
            RValue_SetUndefined(&item);
        }
        return;
    }
    case json_type_object: {
        CVObjectBase* object = RValue_NewStruct(out);
        out->flags = 0;
        InitPlainObject(&object);
        object->m_className = "___struct___";
        GCRootScope root(object);
        for (const lh_entry* entry = json_object_get_object(tree)->head; entry != nullptr; entry = entry->next) {
            RValue member;
            JsonToValue(&member, static_cast<const json_object*>(lh_entry_v(entry)));
            object->SetMemberValue(static_cast<const char*>(lh_entry_k(entry)), &member, kJsonMemberAttributes);
            RValue_SetUndefined(&member);
        }
        return;
    }
    }
}

bool JsonTextToValue(RValue* out, const char* text) {
    RValue_SetUndefined(out);
    if (text == nullptr) return true;
    bool parsed = false;
    json_object* tree = Json_Parse(text, &parsed);
    if (tree == nullptr) return false;
    RValue value;
    JsonToValue(&value, tree);
    json_object_put(tree);
    *out = value;
    return true;
}
