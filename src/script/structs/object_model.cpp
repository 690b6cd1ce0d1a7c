/*
 * Implements lookup, assignment, definition and deletion of members for script objects on top of
 * their member slots. JS_GetOwnProperty and JS_DefineOwnProperty find a hook along the prototype
 * chain and run it on the starting object; the default hooks do the slot work. JS_Put asks
 * JS_CanPut first, then calls a setter, an element writer or the define path. KIND_UNSET signals a
 * missing member, so a lookup result must be tested for it before its flags or payload mean
 * anything.
 */
#include "script/structs/object_model.h"

#include <cstdlib>
#include <cstring>

#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"
#include "script/structs/prototypes.h"
#include "script/values/conversions.h"
#include "script/values/ref_string.h"

namespace {

constexpr uint32_t kAttributeBits = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

// Counts a member holding undefined as missing, unlike JS_HasProperty. JS_Get and FindForPut go on
// to the prototype only on KIND_UNSET, since an own undefined still hides an inherited member.
bool IsAbsent(const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    return kind == KIND_UNDEFINED || kind == KIND_UNSET;
}

bool IsOfClass(const CVObjectBase* object, const char* className) {
    return object->m_className != nullptr && std::strcmp(object->m_className, className) == 0;
}

// Whether the accessor pair's member (0 getter, 1 setter) holds a function.
bool AccessorHas(const RValue* accessor, int32_t member) {
    const CVObjectBase* pair = accessor->obj;
    if (pair->m_inlineValues == nullptr || static_cast<uint32_t>(member) >= pair->m_inlineCapacity) return false;
    return !IsAbsent(&pair->m_inlineValues[member]);
}

// Own member by the hook lookup rule, else the prototype chain's: the lookup an assignment makes.
void FindForPut(CVObjectBase* object, RValue* out, const char* name) {
    JS_GetOwnProperty(object, out, name);
    if (RValue_Kind(out) == KIND_UNSET && object->m_prototype != nullptr) JS_Get(object->m_prototype, out, name);
}

} // namespace

void JS_SetStandardHooks(CVObjectBase* object) {
    object->m_getOwnProperty = JS_DefaultGetOwnProperty;
    object->m_deleteProperty = JS_DefaultDelete;
    object->m_defineOwnProperty = JS_DefaultDefineOwnProperty;
}

CVObjectBase* JS_NewPlainObject(RValue* out) {
    CVObjectBase* object = RValue_NewStruct(out);
    out->flags = 0;
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    object->m_className = "Object";
    object->m_prototype = g_Prototypes.ObjectPrototype;
    if (g_Prototypes.ObjectPrototype != nullptr) GC_WriteBarrier(object, g_Prototypes.ObjectPrototype);
    JS_SetStandardHooks(object);
    return object;
}

bool JS_IsAccessor(const RValue* value) {
    return RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_ACCESSOR;
}

// The two inline slots, unset by default, are the getter at index 0 and the setter at index 1,
// where AccessorHas looks.
CVObjectBase* JS_NewAccessorPair() { return CreateObjectOfKind(2, KIND_UNSET, OBJECT_KIND_ACCESSOR, true); }

void JS_GetOwnProperty(CVObjectBase* object, RValue* out, const char* name) {
    for (CVObjectBase* holder = object; holder != nullptr; holder = holder->m_prototype) {
        if (holder->m_getOwnProperty != nullptr) {
            // The hook may belong to an ancestor, but it gets the starting object, so it answers
            // for that object's members and not the ancestor's.
            holder->m_getOwnProperty(object, out, name);
            return;
        }
    }
    RValue_InitUnset(out);
}

uint32_t JS_Get(CVObjectBase* object, RValue* out, const char* name) {
    for (CVObjectBase* level = object; level != nullptr; level = level->m_prototype) {
        // Each level is asked for its own member; a level without a hook borrows one from further
        // up the chain, still applied to that level.
        JS_GetOwnProperty(level, out, name);
        if (RValue_Kind(out) != KIND_UNSET) return RValue_Kind(out);
    }
    RValue_InitUnset(out);
    return KIND_UNSET;
}

void JS_GetValue(CVObjectBase* object, RValue* out, const char* name) {
    RValue found;
    JS_Get(object, &found, name);
    RValue_InitUndefined(out);
    if (IsAbsent(&found)) {
        out->kind = found.kind;
        return;
    }
    if (!JS_IsAccessor(&found)) {
        // JS_Get lends its copy without a reference, so the assignment gives the caller one it can
        // release.
        RValue_Assign(out, &found);
        return;
    }
    if (AccessorHas(&found, 0)) Accessor_CallGetter(object, out, &found);
}

bool JS_HasProperty(CVObjectBase* object, const char* name) {
    RValue found;
    JS_GetOwnProperty(object, &found, name);
    if (RValue_Kind(&found) != KIND_UNSET) return true;
    return object->m_prototype != nullptr && JS_Get(object->m_prototype, &found, name) != KIND_UNSET;
}

bool JS_CanPut(CVObjectBase* object, const char* name) {
    RValue own;
    RValue_InitUndefined(&own);
    JS_GetOwnProperty(object, &own, name);
    if (JS_IsAccessor(&own)) return AccessorHas(&own, 1);
    if (!IsAbsent(&own)) return (own.flags & ATTR_WRITABLE) != 0;
    if (object->m_prototype == nullptr) return object->IsExtensible();
    RValue inherited;
    // The search starts at the object again, so an own member holding undefined is found first and
    // the extensible flag decides. Otherwise a read-only data member on a prototype blocks the
    // assignment even though the object has none of its own.
    JS_Get(object, &inherited, name);
    if (IsAbsent(&inherited) || JS_IsAccessor(&inherited)) return object->IsExtensible();
    return (inherited.flags & ATTR_WRITABLE) != 0;
}

void JS_Put(CVObjectBase* object, const RValue* value, const char* name, bool throwFlag) {
    if (!JS_CanPut(object, name)) {
        if (throwFlag) ReportRuntimeError("NoMessage");
        return;
    }
    GCRootScope root(object);
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    RValue desc = *value; // the value itself, with attributes of its own: nothing is taken
    if (RValue_Kind(&own) == KIND_UNSET || JS_IsAccessor(&own)) {
        RValue found;
        // Reached for a missing own member or an own accessor, so a setter inherited from a
        // prototype is found here too.
        FindForPut(object, &found, name);
        if (JS_IsAccessor(&found)) {
            Accessor_CallSetter(object, value, &found);
            return;
        }
        desc.flags = kAttributeBits;
        JS_DefineOwnProperty(object, name, &desc, throwFlag);
        return;
    }
    // An existing data member keeps its attributes: the flags that came with value are replaced,
    // so a non-enumerable member stays non-enumerable after assignment.
    desc.flags = own.flags & kAttributeBits;
    if (IsOfClass(object, "Array")) {
        JS_ArrayPut(object, &desc, name);
    } else if (IsOfClass(object, "Arguments")) {
        JS_ArgumentsPut(object, &desc, name);
    } else {
        JS_DefineOwnProperty(object, name, &desc, throwFlag);
    }
}

int32_t JS_DefineOwnProperty(CVObjectBase* object, const char* name, RValue* value, bool throwFlag) {
    for (CVObjectBase* holder = object; holder != nullptr; holder = holder->m_prototype) {
        if (holder->m_defineOwnProperty != nullptr) return holder->m_defineOwnProperty(object, name, value, throwFlag);
    }
    return JS_DefaultDefineOwnProperty(object, name, value, throwFlag);
}

int32_t JS_DefineOwnPropertyByKey(CVObjectBase* object, const RValue* key, RValue* value, bool throwFlag) {
    const char* name = RValue_GetText(key);
    return JS_DefineOwnProperty(object, name != nullptr ? name : "", value, throwFlag);
}

const RValue* Object_FindInheritedSlot(const CVObjectBase* object, int32_t id) {
    for (; object != nullptr; object = object->m_prototype)
        if (const RValue* slot = object->LookupMapSlot(id)) return slot;
    return nullptr;
}

RValue* Object_OwnSlot(CVObjectBase* object, int32_t id) {
    if (id < 0) return nullptr;
    // Inline members are indexed by the id itself, and ids at or past the capacity go to the map.
    // With a capacity of 4, id 3 is the last inline slot and id 4 is looked up in the map.
    if (object->m_inlineValues != nullptr && static_cast<uint32_t>(id) < object->m_inlineCapacity)
        return &object->m_inlineValues[id];
    return object->LookupMapSlot(id);
}

void JS_DefaultGetOwnProperty(CVObjectBase* object, RValue* out, const char* name) {
    RValue_InitUnset(out);
    // Tested before the name is looked up, so reading from an object without a map registers no
    // name.
    if (object->m_propertyMap == nullptr) return;
    int32_t id = Variable_FindOrAddName(name);
    if (const RValue* slot = object->LookupMapSlot(id)) *out = *slot;
}

void JS_DefaultDelete(CVObjectBase* object, RValue* out, const char* name, bool strict) {
    // An all-digit name on an Array or Arguments object is an element index: 12 reaches element
    // 12, while -1 and 1.5 are treated as ordinary member names.
    if (name[0] != '\0' && std::strspn(name, "0123456789") == std::strlen(name) &&
        (IsOfClass(object, "Array") || IsOfClass(object, "Arguments"))) {
        CVObjectBase* store = JS_ElementStore(object);
        // strtoull yields its largest value for digits that overflow, so an oversized index fails
        // the count test instead of wrapping round to a real element.
        const uint64_t index = std::strtoull(name, nullptr, 10);
        if (store == nullptr || index >= store->m_inlineCount || store->m_inlineValues == nullptr) {
            RValue_SetBool(out, false);
            return;
        }
        RValue_SetUndefined(&store->m_inlineValues[index]);
        RValue_SetBool(out, true);
        return;
    }
    int32_t id = Variable_FindId(name);
    RValue* slot = id >= 0 ? object->LookupMapSlot(id) : nullptr;
    if (slot == nullptr || RValue_Kind(slot) == KIND_UNSET) {
        RValue_SetBool(out, true);
        return;
    }
    if ((slot->flags & ATTR_CONFIGURABLE) == 0) {
        if (strict) ReportRuntimeError("Trying to delete a non-configurable variable in a strict mode script.");
        RValue_SetBool(out, false);
        return;
    }
    // The old value is released first; the kind is then made unset so that lookups pass this slot
    // by and reach the prototype again.
    RValue_SetUndefined(slot);
    slot->kind = KIND_UNSET;
    RValue_SetBool(out, true);
}

int32_t JS_DefaultDefineOwnProperty(CVObjectBase* object, const char* name, RValue* value, bool throwFlag) {
    const int32_t refused = throwFlag ? 2 : 0;
    GCRootScope root(object);
    RValue current;
    JS_GetOwnProperty(object, &current, name);

    // A member holding undefined takes this path too, so the extensible flag decides and its
    // earlier attributes are not compared.
    if (IsAbsent(&current)) {
        if (!object->IsExtensible()) return refused;
        int32_t id = Variable_FindOrAddName(name);
        if (id >= 0) RValue_Assign(object->GetSlot(id), value);
        return 1;
    }

    uint32_t currentAttributes = current.flags & kAttributeBits;
    uint32_t wanted = value->flags & kAttributeBits;
    // An unset value asks for nothing, and an identical value with identical attributes changes
    // nothing, so both succeed even on a locked member.
    if (RValue_Kind(value) == KIND_UNSET || (JS_SameValue(value, &current) && wanted == currentAttributes)) return 1;

    bool configurable = (currentAttributes & ATTR_CONFIGURABLE) != 0;
    if (!configurable) {
        if ((wanted & ATTR_CONFIGURABLE) != 0) return refused;
        if ((wanted & ATTR_ENUMERABLE) != 0 && (currentAttributes & ATTR_ENUMERABLE) == 0) return refused;
    }

    uint32_t attributes = wanted;
    bool currentAccessor = JS_IsAccessor(&current);
    bool wantedAccessor = JS_IsAccessor(value);
    if (currentAccessor != wantedAccessor) {
        if (!configurable) return refused;
        const uint32_t shared = ATTR_ENUMERABLE | ATTR_CONFIGURABLE;
        // Switching between data and accessor keeps enumerable and configurable only where both
        // the old member and the request have them, while writable comes from the request. An old
        // enumerable and configurable member, with enumerable and writable wanted, ends up
        // enumerable and writable.
        attributes = (wanted & ~shared) | (wanted & currentAttributes & shared);
    } else if (currentAccessor) {
        ReportRuntimeError("these are both accessors i guess??");
    } else if (!configurable && (currentAttributes & ATTR_WRITABLE) == 0 &&
               ((wanted & ATTR_WRITABLE) != 0 || !JS_SameValue(value, &current))) {
        // A non-configurable, read-only data member can neither become writable nor take a
        // different value.
        return refused;
    }

    int32_t id = Variable_FindId(name);
    if (id >= 0) {
        RValue* slot = object->GetSlot(id);
        RValue_Assign(slot, value);
        // Set after the assignment so that the attributes worked out above hold, whatever flags
        // the value carried.
        slot->flags = attributes;
    } else {
        object->SetMemberValue(name, value, attributes);
    }
    return 1;
}
