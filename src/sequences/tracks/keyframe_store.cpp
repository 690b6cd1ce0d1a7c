#include "sequences/tracks/keyframe_store.h"

#include "script/errors/runtime_error.h"
#include "script/gc/plain_object.h"
#include "script/structs/native_property.h"
#include "script/values/ref_array.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/sequence_property_rules.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/sequences_state.h"

template <>
void Keyframe_RefreshFromKeys<CRealTrackKey>(CSequenceBaseClass* keyframe,
                                             const std::map<int32_t, CRealTrackKey*>& channels) {
    const int32_t own = keyframe->m_changeStamp;
    for (const auto& [channel, key] : channels) {
        if (key == nullptr) continue;
        CAnimCurve* curve = g_Sequences.curves.GetCurve(key->m_curve);
        if (curve != nullptr && curve->IsChangedSince(own))
            keyframe->m_changeStamp = std::max(keyframe->m_changeStamp, curve->m_changeStamp);
    }
}

CKeyframeBase::CKeyframeBase(int32_t keyClass) : CSequenceBaseClass(OBJECT_KIND_KEYFRAME), m_keyClass(keyClass) {
    SequenceClass_Setup(this, SEQUENCE_CLASS_KEYFRAME);
}

namespace {

void Store_GetKeyframes(CVObjectBase* self, CVObjectBase*, RValue* result, int32_t, RValue** args) {
    const auto* store = static_cast<const IKeyframeStore*>(self);
    std::vector<CVObjectBase*> keyframes;
    for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) keyframes.push_back(store->KeyframeAt(i));
    Property_GetList(result, keyframes.data(), static_cast<int32_t>(keyframes.size()), PropertyIndex(args[0]),
                     "trying to access index %d from an array with %d elements");
}

void Store_SetKeyframes(CVObjectBase* self, CVObjectBase*, RValue*, int32_t, RValue** args) {
    KeyframeStore_AssignList(static_cast<IKeyframeStore*>(self), args[0], PropertyIndex(args[1]));
}

} // namespace

IKeyframeStore::IKeyframeStore(int32_t keyClass) : CSequenceBaseClass(OBJECT_KIND_KEYFRAME_STORE), m_keyClass(keyClass) {
    CVObjectBase* self = this;
    InitPlainObject(&self);
    m_className = "SequenceKeyframeStore";
    RValue property;
    CreateNativePropertyValue(&property, this, Store_GetKeyframes, Store_SetKeyframes);
    SetMemberValue("keyframes", &property, 0);
    GC_WriteBarrier(this, property.obj);
}

bool KeyframeStore_AssignList(IKeyframeStore* store, const RValue* value, int32_t index) {
    if (index != ARRAY_INDEX_NONE) {
        ReportRuntimeError("Can't currently set an individual element of the keyframes property");
        return false;
    }
    constexpr const char* kInvalid = "Invalid value found in keyframe array passed to keyframes property";
    std::vector<CVObjectBase*> entries;
    if (!Property_TakeObjectList(value, OBJECT_KIND_KEYFRAME, kInvalid, kInvalid, &entries)) return false;
    std::vector<CKeyframeBase*> keyframes;
    for (CVObjectBase* entry : entries) {
        auto* keyframe = static_cast<CKeyframeBase*>(entry);
        // A keyframe of other keys would be read as this store's keys.
        if (keyframe->m_keyClass != store->m_keyClass) {
            ReportRuntimeError("%s", kInvalid);
            return false;
        }
        keyframes.push_back(keyframe);
    }
    store->ReplaceKeyframes(keyframes);
    return true;
}
