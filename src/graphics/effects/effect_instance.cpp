/*
 * Stores an effect's parameters as members of a garbage-collected host object and reads them back
 * for scripts. An EffectInstance pairs the host with a description and keeps no values itself, so
 * defaults, room values and script writes all end in SetMemberValue on the host. The script-facing
 * parameter functions accept only names found in the description; hooks and other members go
 * through Effect_GetHostMember and Effect_CallMember. A FilterHost and a struct built by a script
 * work alike here, since the shared functions need only the base object.
 */
#include "graphics/effects/effect_instance.h"

#include <algorithm>

#include "assets/sprites/sprite_table.h"
#include "graphics/effects/effects_manager.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"
#include "script/structs/object_model.h"
#include "script/structs/prototypes.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

constexpr uint32_t kMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

// Converts one entry to the value scripts see. An int drops its fraction toward zero (2.9 gives 2,
// -2.9 gives -2) and must fit in 32 bits; a bool turns any non-zero number, such as 0.5, into 1. A
// sampler ignores the number and uses the name.
void StoreOne(RValue* out, int32_t type, double number, const std::string* name) {
    switch (type) {
    case EFFECT_PARAM_FLOAT:
        RValue_SetReal(out, number);
        break;
    case EFFECT_PARAM_INT:
        RValue_SetInt32(out, static_cast<int32_t>(number));
        break;
    case EFFECT_PARAM_BOOL:
        RValue_SetInt32(out, number != 0.0 ? 1 : 0);
        break;
    case EFFECT_PARAM_SAMPLER:
        RValue_SetInt32(out, name != nullptr && !name->empty() ? Sprite_Find(name->c_str()) : -1);
        break;
    default:
        RValue_SetReal(out, number);
        break;
    }
}

CVObjectBase*& ParameterObjectPrototype() { return Effects_Manager().parameterObjectPrototype; }

} // namespace

// Inherited members are not found, and a slot that exists but is unset counts as absent. The
// pointer leads into the object's own storage, so copy the value before running anything that may
// change the members.
const RValue* Effect_HostMember(CVObjectBase* object, const char* name) {
    if (object == nullptr || name == nullptr) return nullptr;
    const int32_t id = Variable_FindId(name);
    if (id < 0) return nullptr;
    const RValue* slot = Object_OwnSlot(object, id);
    return slot != nullptr && RValue_Kind(slot) != KIND_UNSET ? slot : nullptr;
}

// The host is stored before the write barrier reports the new reference to the collector. Serials
// count up from 0 and start again at 0 after INT32_MAX, so the increment cannot overflow, but a
// serial can come round twice.
EffectInstance::EffectInstance(CVObjectBase* hostObject, EffectInfo* description)
    : CVObjectBase(0, KIND_UNSET), info(description) {
    GC_EnterNewObject(this, OBJECT_KIND_EFFECT_INSTANCE);
    m_className = "EffectInstance";
    host = hostObject;
    if (host != nullptr) GC_WriteBarrier(this, host);
    EffectsManager& manager = Effects_Manager();
    serial = manager.nextSerial;
    manager.nextSerial = manager.nextSerial == INT32_MAX ? 0 : manager.nextSerial + 1;
}

// The base class knows nothing of the host field, so the host must be queued here; otherwise the
// collector could free it while the instance still uses it.
bool EffectInstance::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    if (host != nullptr) host->QueueMark(false);
    return true;
}

// The members are released while the object still exists and the delete comes last, so nothing may
// touch a field after it. The host is only forgotten and the description stays with the registry.
void EffectInstance::Free(bool keepMap) {
    ClearWeakRefs();
    FreeMembers(keepMap, nullptr);
    delete this;
}

void EffectInstance::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    CVObjectBase::FreeOnGCThread(keepMap, list);
    delete this;
}

// Once the host is null, SetParameter and the Effect_ functions treat the instance as having no
// members and do nothing.
void EffectInstance::ClearWeakRefs() {
    host = nullptr;
    CVObjectBase::ClearWeakRefs();
}

// Each block that is given must hold `count` entries. A count below 2, even 0, still reads entry
// 0, so callers skip empty parameters themselves.
void EffectInstance::SetParameter(const char* name, int32_t type, int32_t count, const double* numbers,
                                  const std::string* names) {
    if (host == nullptr || name == nullptr || (numbers == nullptr && names == nullptr)) return;
    GCRootScope hostRoot(host);
    RValue value;
    RValue_InitUndefined(&value);
    auto number = [&](int32_t i) { return numbers != nullptr ? numbers[i] : 0.0; };
    auto text = [&](int32_t i) { return names != nullptr ? &names[i] : nullptr; };
    if (count < 2) {
        StoreOne(&value, type, number(0), text(0));
    } else {
        RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
        // From here `value` covers the array, so the one RValue_Free at the end serves both
        // branches.
        RValue_SetArray(&value, array);
        for (int32_t i = 0; i < count; ++i) {
            RValue item;
            RValue_InitUndefined(&item);
            StoreOne(&item, type, number(i), text(i));
            // The items are plain numbers, so they need no release after the push, unlike the
            // strings in Effect_GetParameterNames.
            RefDynamicArray_Push(array, &item);
        }
    }
    host->SetMemberValue(name, &value, kMemberAttributes);
    RValue_Free(&value);
}

// The class and its shared prototype are set up before the hooks are added to the object.
FilterHost::FilterHost(CShader* filterShader, EffectInfo* description)
    : CVObjectBase(0, KIND_UNSET), shader(filterShader), info(description) {
    GC_EnterNewObject(this, OBJECT_KIND_FILTER_HOST);
    SetupNativeClass(this, &Effects_Manager().filterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    FilterHost_AddHooks(this);
}

void FilterHost::Free(bool keepMap) {
    CVObjectBase::Free(keepMap);
    delete this;
}

void FilterHost::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    CVObjectBase::FreeOnGCThread(keepMap, list);
    delete this;
}

void EffectInstance_ApplyDefaults(EffectInstance* instance) {
    if (instance == nullptr || instance->info == nullptr) return;
    for (const EffectParameter& p : instance->info->parameters) {
        if (p.name.empty() || !p.HasDefaults()) continue;
        // A block shorter than the value count (a single default of a one-value parameter) is read
        // only as far as it goes.
        const int32_t held = static_cast<int32_t>(p.type == EFFECT_PARAM_SAMPLER ? p.defaultNames.size() : p.defaults.size());
        // With 4 elements and an array size of 2 the parameter counts 8 values; if the description
        // gives 4 defaults, min(8, 4) = 4 are set.
        const int32_t count = std::min(p.ValueCount(), held);
        if (count <= 0) continue;
        instance->SetParameter(p.name.c_str(), p.type, count, p.defaults.empty() ? nullptr : p.defaults.data(),
                               p.defaultNames.empty() ? nullptr : p.defaultNames.data());
    }
}

bool Effect_IsInstanceValue(const RValue* value) { return Effect_InstanceFromValue(value) != nullptr; }

// The object kind is tested before the downcast because static_cast checks nothing at run time.
EffectInstance* Effect_InstanceFromValue(const RValue* value) {
    if (value == nullptr || RValue_Kind(value) != KIND_OBJECT || value->obj == nullptr) return nullptr;
    if (value->obj->m_kind != OBJECT_KIND_EFFECT_INSTANCE) return nullptr;
    return static_cast<EffectInstance*>(value->obj);
}

CVObjectBase* Effect_GetHostFromValue(const RValue* value) {
    EffectInstance* instance = Effect_InstanceFromValue(value);
    return instance != nullptr ? instance->host : nullptr;
}

// Hooks are optional: a missing member or one that is not a method is skipped silently, and a
// hook's return value is released unread.
void Effect_CallMember(CVObjectBase* host, const char* name, int32_t argumentCount, RValue* arguments) {
    const RValue* member = Effect_HostMember(host, name);
    if (member == nullptr || RValue_Kind(member) != KIND_OBJECT || member->obj == nullptr ||
        member->obj->m_kind != OBJECT_KIND_METHOD)
        return;
    GCRootScope hostRoot(host);
    RValue method = *member; // the call may replace the member; the root stack keeps the host
    RValue result;
    RValue_InitUndefined(&result);
    CallIfScriptRef(host, &result, &method, argumentCount, arguments);
    RValue_Free(&result);
}

void Effect_GetParameterNames(EffectInstance* instance, RValue* result) {
    if (instance == nullptr || instance->host == nullptr || instance->info == nullptr ||
        instance->info->parameters.empty())
        return;
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(result, array);
    for (const EffectParameter& p : instance->info->parameters) {
        RValue name;
        RValue_InitString(&name, p.name.c_str());
        RefDynamicArray_Push(array, &name);
        RValue_Free(&name);
    }
}

// Asking the description first keeps hooks from being read as parameters. A described parameter
// that the host does not hold also answers false.
bool Effect_GetParameter(EffectInstance* instance, const char* name, RValue* out) {
    if (instance == nullptr || instance->info == nullptr || instance->info->FindParameter(name) == nullptr)
        return false;
    return Effect_GetHostMember(instance, name, out);
}

bool Effect_GetParameters(EffectInstance* instance, RValue* out) {
    if (instance == nullptr || instance->host == nullptr || instance->info == nullptr ||
        instance->info->parameters.empty())
        return false;
    CVObjectBase* object = JS_NewPlainObject(out);
    GCRootScope root(object);
    object->m_className = "EffectParameterObject";
    // The prototype is made on first use and shared by later parameter objects. The global root
    // keeps it alive while no such object exists.
    CVObjectBase*& prototype = ParameterObjectPrototype();
    if (prototype == nullptr) {
        prototype = NewPrototype("[[EffectParameterObject]]", NativeClass_ToString);
        GC_AddGlobalRoot(prototype);
        Prototypes_RememberNativeClassSlot(&prototype);
    }
    object->m_prototype = prototype;
    GC_WriteBarrier(object, prototype);
    for (const EffectParameter& p : instance->info->parameters)
        if (const RValue* member = Effect_HostMember(instance->host, p.name.c_str()))
            object->SetMemberValue(p.name.c_str(), member, kMemberAttributes);
    return true;
}

// The value is stored as given, without conversion to the parameter's declared type.
bool Effect_SetParameter(EffectInstance* instance, const char* name, const RValue* value) {
    if (instance == nullptr || instance->host == nullptr || instance->info == nullptr ||
        instance->info->FindParameter(name) == nullptr)
        return false;
    instance->host->SetMemberValue(name, value, kMemberAttributes);
    return true;
}

// Walks the description, not `values`: unknown members are ignored and parameters missing from
// `values` stay as they were. The answer is true even when nothing matched.
bool Effect_SetParameters(EffectInstance* instance, CVObjectBase* values) {
    if (instance == nullptr || instance->host == nullptr || instance->info == nullptr ||
        instance->info->parameters.empty() || values == nullptr)
        return false;
    for (const EffectParameter& p : instance->info->parameters)
        if (const RValue* member = Effect_HostMember(values, p.name.c_str()))
            instance->host->SetMemberValue(p.name.c_str(), member, kMemberAttributes);
    return true;
}

bool Effect_GetHostMember(EffectInstance* instance, const char* name, RValue* out) {
    const RValue* member = instance != nullptr ? Effect_HostMember(instance->host, name) : nullptr;
    if (member == nullptr) return false;
    RValue_Assign(out, member);
    return true;
}
