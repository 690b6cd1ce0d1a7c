/*
 * Implements the by-name lookup, define and delete hooks that plain structs share. Define first
 * asks JS_GetOwnProperty for the current member, which may run a hook other than the default one,
 * then applies the attribute rules and writes the slot. Delete marks a slot unset and leaves it in
 * the map, so lookups must treat an unset slot as no member.
 */
#include "script/object_model.h"

#include <cmath>
#include <cstring>

#include "script/errors/runtime_error.h"
#include "script/gc/root_stack.h"
#include "script/ref_string.h"
#include "script/variable_names.h"

CVObjectBase* ObjectPrototype = nullptr;
CVObjectBase* FunctionPrototype = nullptr;

namespace {

constexpr uint32_t kAttributeBits = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

bool IsAbsent(const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    return kind == KIND_UNDEFINED || kind == KIND_UNSET;
}

bool IsAccessor(const RValue* value) {
    return value->kind == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_ACCESSOR;
}

// Same kind and same content; numbers as SameValue compares them (NaN equals NaN, +0 and -0 differ).
bool SameValue(const RValue* a, const RValue* b) {
    uint32_t kind = RValue_Kind(a);
    // Kinds must match before contents count: the number 1 and the bool true are different values
    // here.
    if (kind != RValue_Kind(b)) return false;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (std::isnan(a->real) && std::isnan(b->real)) return true;
        return a->real == b->real && std::signbit(a->real) == std::signbit(b->real);
    case KIND_STRING: {
        const char* x = RValue_GetText(a);
        const char* y = RValue_GetText(b);
        // A string without text equals only another string without text, and strcmp must not be
        // given a null.
        if (x == nullptr || y == nullptr) return x == y;
        return std::strcmp(x, y) == 0;
    }
    case KIND_INT32:
    case KIND_REF:
        return a->i32 == b->i32;
    case KIND_UNDEFINED:
    case KIND_NULL:
    case KIND_UNSET:
        return true;
    default:
        return a->i64 == b->i64;
    }
}

void SetBool(RValue* out, bool value) {
    RValue_SetUndefined(out);
    out->real = value ? 1.0 : 0.0;
    out->kind = KIND_BOOL;
}

} // namespace

void JS_SetStandardHooks(CVObjectBase* object) {
    object->m_getOwnProperty = JS_DefaultGetOwnProperty;
    object->m_deleteProperty = JS_DefaultDelete;
    object->m_defineOwnProperty = JS_DefaultDefineOwnProperty;
}

void JS_GetOwnProperty(CVObjectBase* object, RValue* out, const char* name) {
    for (CVObjectBase* holder = object; holder != nullptr; holder = holder->m_prototype) {
        // The search ends at the first hook, even if that hook then finds no member. The hook runs
        // on the starting object, so a prototype lends its behaviour here and not its own members.
        if (holder->m_getOwnProperty != nullptr) {
            holder->m_getOwnProperty(object, out, name);
            return;
        }
    }
    RValue_InitUnset(out);
}

const RValue* Object_FindInheritedSlot(const CVObjectBase* object, int32_t id) {
    for (; object != nullptr; object = object->m_prototype)
        if (const RValue* slot = object->LookupMapSlot(id)) return slot;
    return nullptr;
}

void JS_DefaultGetOwnProperty(CVObjectBase* object, RValue* out, const char* name) {
    // The copy is borrowed: no reference is taken, and whatever `out` held is not released.
    RValue_InitUnset(out);
    // Testing the map first means that asking an object without members does not add the name to
    // the name table.
    if (object->m_propertyMap == nullptr) return;
    int32_t id = Variable_FindOrAddName(name);
    if (const RValue* slot = object->LookupMapSlot(id)) *out = *slot;
}

void JS_DefaultDelete(CVObjectBase* object, RValue* out, const char* name, bool strict) {
    // Unlike the lookup hook, delete does not add an unknown name: a negative id means that no
    // member can have it, and the delete counts as done.
    int32_t id = Variable_FindId(name);
    RValue* slot = id >= 0 ? object->LookupMapSlot(id) : nullptr;
    if (slot == nullptr || RValue_Kind(slot) == KIND_UNSET) {
        SetBool(out, true);
        return;
    }
    if ((slot->flags & ATTR_CONFIGURABLE) == 0) {
        // The report may return while errors are being captured, so the false answer below is
        // still needed.
        if (strict) ReportRuntimeError("Trying to delete a non-configurable variable in a strict mode script.");
        SetBool(out, false);
        return;
    }
    // The old value is dropped before the kind is overwritten. The slot stays in the map as unset,
    // so deleting the same name again takes the early exit above and answers true.
    RValue_SetUndefined(slot);
    slot->kind = KIND_UNSET;
    SetBool(out, true);
}

int32_t JS_DefaultDefineOwnProperty(CVObjectBase* object, const char* name, RValue* value, bool throwFlag) {
    const int32_t refused = throwFlag ? 2 : 0;
    // Keeps the object reachable for the whole call, in case a collection runs during the steps
    // below.
    GCRootScope root(object);
    RValue current;
    JS_GetOwnProperty(object, &current, name);

    if (IsAbsent(&current)) {
        if (!object->IsExtensible()) return refused;
        int32_t id = Variable_FindOrAddName(name);
        if (id >= 0) RValue_Assign(object->GetSlot(id), value);
        return 1;
    }

    uint32_t currentAttributes = current.flags & kAttributeBits;
    uint32_t wanted = value->flags & kAttributeBits;
    // An unset value asks for no change, and an identical value with identical attributes needs no
    // write. Both succeed here, before the refusals, so repeating a definition works even on a
    // locked member.
    if (RValue_Kind(value) == KIND_UNSET || (SameValue(value, &current) && wanted == currentAttributes)) return 1;

    bool configurable = (currentAttributes & ATTR_CONFIGURABLE) != 0;
    if (!configurable) {
        // A member that is not configurable may gain neither the configurable nor the enumerable
        // attribute.
        if ((wanted & ATTR_CONFIGURABLE) != 0) return refused;
        if ((wanted & ATTR_ENUMERABLE) != 0 && (currentAttributes & ATTR_ENUMERABLE) == 0) return refused;
    }

    uint32_t attributes = wanted;
    bool currentAccessor = IsAccessor(&current);
    bool wantedAccessor = IsAccessor(value);
    if (currentAccessor != wantedAccessor) {
        if (!configurable) return refused;
        const uint32_t shared = ATTR_ENUMERABLE | ATTR_CONFIGURABLE;
        // When a member turns from data to accessor or back, enumerable and configurable survive
        // only if both sides have them, while writable follows the request. With all three wanted
        // over a member that is only configurable, the result is configurable and writable.
        attributes = (wanted & ~shared) | (wanted & currentAttributes & shared);
    } else if (currentAccessor) {
        ReportRuntimeError("these are both accessors i guess??");
    } else if (!configurable && (currentAttributes & ATTR_WRITABLE) == 0 &&
               ((wanted & ATTR_WRITABLE) != 0 || !SameValue(value, &current))) {
        // A data member that is neither configurable nor writable accepts no different value and
        // cannot become writable.
        return refused;
    }

    int32_t id = Variable_FindId(name);
    if (id >= 0) {
        RValue* slot = object->GetSlot(id);
        RValue_Assign(slot, value);
        // Written after the assignment because the merged attributes can differ from the flags
        // that `value` carries.
        slot->flags = attributes;
    } else {
        object->SetMemberValue(name, value, attributes);
    }
    return 1;
}
