// Property descriptors: the structs that describe a member's value and attributes, and the member
// values they stand for.

#include "script/gc/collector.h"
#include "script/gc/root_stack.h"
#include "script/structs/object_model.h"
#include "script/values/conversions.h"

namespace {

constexpr uint32_t kAllAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

void DefineBool(CVObjectBase* object, const char* name, bool value) {
    RValue member;
    member.real = value ? 1.0 : 0.0;
    member.flags = kAllAttributes;
    member.kind = KIND_BOOL;
    JS_DefineOwnProperty(object, name, &member, false);
}

// The pair's getter (0) or setter (1) as an object value; a null object when it has none.
void DefineAccessorPart(CVObjectBase* object, const char* name, CVObjectBase* pair, int32_t member) {
    RValue part;
    part.obj = nullptr;
    // Only a KIND_ACCESSOR member carries a function; a part left unset or undefined leaves the
    // object pointer null.
    if (pair->m_inlineValues != nullptr && static_cast<uint32_t>(member) < pair->m_inlineCapacity &&
        RValue_Kind(&pair->m_inlineValues[member]) == KIND_ACCESSOR)
        part.obj = pair->m_inlineValues[member].obj;
    part.flags = kAllAttributes;
    part.kind = KIND_OBJECT;
    JS_DefineOwnProperty(object, name, &part, false);
}

// Checks one of "get" and "set": a function object or undefined. False when it is neither.
bool AccessorFunction(const RValue* value, CVObjectBase** function) {
    *function = nullptr;
    if (JS_IsCallable(value)) {
        *function = value->obj;
        return true;
    }
    return RValue_Kind(value) == KIND_UNDEFINED;
}

// Writes the slot without releasing anything, which holds because the pair is new and its slots
// are undefined. The function is marked KIND_ACCESSOR, the kind DefineAccessorPart looks for, and
// the barrier reports the new link to the collector.
void StoreAccessorPart(CVObjectBase* pair, int32_t member, CVObjectBase* function) {
    RValue* slot = &pair->m_inlineValues[member];
    if (function == nullptr) {
        RValue_InitUndefined(slot);
        return;
    }
    slot->obj = function;
    slot->flags = 0;
    slot->kind = KIND_ACCESSOR;
    GC_WriteBarrier(pair, function);
}

} // namespace

// member must not be the same value as out: its kind, object and flags are still read after out
// has been overwritten with the new descriptor.
void JS_FromPropertyDescriptor(RValue* out, const RValue* member) {
    const uint32_t kind = RValue_Kind(member);
    if (kind == KIND_UNDEFINED || kind == KIND_UNSET) {
        RValue_InitUndefined(out);
        return;
    }
    CVObjectBase* descriptor = JS_NewPlainObject(out);
    GCRootScope root(descriptor);
    if (JS_IsAccessor(member)) {
        DefineAccessorPart(descriptor, "get", member->obj, 0);
        DefineAccessorPart(descriptor, "set", member->obj, 1);
    } else {
        RValue value = *member;
        // The copy gets the attributes of the descriptor's own member; those of the described
        // member are reported through the booleans below.
        value.flags = kAllAttributes;
        JS_DefineOwnProperty(descriptor, "value", &value, false);
        DefineBool(descriptor, "writable", (member->flags & ATTR_WRITABLE) != 0);
    }
    DefineBool(descriptor, "enumerable", (member->flags & ATTR_ENUMERABLE) != 0);
    DefineBool(descriptor, "configurable", (member->flags & ATTR_CONFIGURABLE) != 0);
}

// Fills out in stages: the value, the attribute bits, then an accessor pair if get or set is
// present. A descriptor with value 5 and writable true gives 5 with ATTR_WRITABLE alone and
// answers 0; adding a get member makes it answer 1 with out undefined.
int32_t JS_ToPropertyDescriptor(RValue* out, const RValue* descriptorValue) {
    RValue_InitUndefined(out);
    if (RValue_Kind(descriptorValue) != KIND_OBJECT || descriptorValue->obj == nullptr) return 1;
    CVObjectBase* descriptor = descriptorValue->obj;
    GCRootScope root(descriptor);
    uint32_t attributes = 0;
    bool data = false;
    RValue read;
    if (JS_HasProperty(descriptor, "value")) {
        JS_Get(descriptor, &read, "value");
        RValue_Assign(out, &read);
        data = true;
    }
    if (JS_HasProperty(descriptor, "enumerable") && (JS_Get(descriptor, &read, "enumerable"), JS_ToBoolean(&read)))
        attributes |= ATTR_ENUMERABLE;
    if (JS_HasProperty(descriptor, "configurable") && (JS_Get(descriptor, &read, "configurable"), JS_ToBoolean(&read)))
        attributes |= ATTR_CONFIGURABLE;
    if (JS_HasProperty(descriptor, "writable")) {
        // Being present is enough to make this a data descriptor, even when writable is false.
        data = true;
        JS_Get(descriptor, &read, "writable");
        if (JS_ToBoolean(&read)) attributes |= ATTR_WRITABLE;
    }
    CVObjectBase* pair = nullptr;
    const char* parts[2] = {"get", "set"};
    for (int32_t member = 0; member < 2; ++member) {
        if (!JS_HasProperty(descriptor, parts[member])) continue;
        JS_Get(descriptor, &read, parts[member]);
        CVObjectBase* function;
        // Mixing data with either accessor part fails, even a part holding undefined. Clearing out
        // also drops a pair made for get when set then proves invalid.
        if (!AccessorFunction(&read, &function) || data) {
            RValue_SetUndefined(out);
            return 1;
        }
        // The pair is made at the first part found, and both slots become undefined so that a part
        // not given reads as absent to AccessorHas.
        if (pair == nullptr) {
            pair = JS_NewAccessorPair();
            out->obj = pair;
            out->kind = KIND_OBJECT;
            RValue_InitUndefined(&pair->m_inlineValues[0]);
            RValue_InitUndefined(&pair->m_inlineValues[1]);
        }
        StoreAccessorPart(pair, member, function);
    }
    // Set last, since assigning the value may have brought along the flags of the descriptor's
    // member.
    out->flags = attributes;
    return 0;
}
