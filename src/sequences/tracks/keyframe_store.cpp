/*
 * Keeps a keyframe store's script property and the flat span cache that playback searches read.
 * Scripts read and replace the whole list through the "keyframes" member, and a replacement gives
 * the store a new change stamp. The next span search compares stamps in EnsureSpans and copies the
 * keyframes into the spans again when something changed. Cached spans hold plain pointers to the
 * keyframes and keys.
 */
#include "sequences/tracks/keyframe_store.h"

#include <algorithm>
#include <cfloat>

#include "script/errors/runtime_error.h"
#include "script/gc/plain_object.h"
#include "script/structs/native_property.h"
#include "script/values/ref_array.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/sequence_property_rules.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/sequences_state.h"

// Each curve is compared with the stamp the keyframe had on entry, and the highest newer one wins:
// from 5, curves at 7 and 6 leave 7. Null keys and indices without a curve are passed over.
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

// The index is args[0] here, while the setter gets the value there and the index in args[1].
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
    // The store now refers to the property object, which the collector has to be told.
    GC_WriteBarrier(this, property.obj);
}

void IKeyframeStore::EnsureSpans() {
    // A store stamp already checked at the current counter can be compared directly; otherwise
    // IsChangedSince has to find out. Spans made at counter 40 carry 39, so a store stamp of 39
    // passes and 40 makes them again.
    const bool fresh = m_stampCheckedAt >= g_Sequences.changeCounter ? m_spansStamp >= m_changeStamp
                                                                     : !IsChangedSince(m_spansStamp);
    // The flag forces the first build, whatever the stamps say.
    if (m_spansBuilt && fresh) return;
    // Anything changed below the store from now on takes a stamp above this one.
    m_spansStamp = g_Sequences.changeCounter - 1;
    m_spansBuilt = true;
    const int32_t n = GetKeyframeCount();
    m_spans.resize(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        CKeyframeBase* keyframe = KeyframeAt(k);
        KeySpan& span = m_spans[static_cast<size_t>(k)];
        span.frame = keyframe->m_frame;
        span.length = keyframe->m_length;
        span.stretch = keyframe->m_stretch;
        span.keyframe = keyframe;
        // For a key at 0 of length 4 with the next at 10, the span ends at 4, or at 10 when it
        // stretches.
        if (!keyframe->m_stretch)
            span.end = keyframe->m_frame + keyframe->m_length;
        else
            span.end = k + 1 < n ? KeyframeAt(k + 1)->m_frame : FLT_MAX;
        CTrackKeyBase* first = keyframe->FirstKey();
        span.firstKey = first != nullptr && first->KeyClass() == m_keyClass ? first : nullptr;
    }
    // Spans may touch but not overlap: an end of 12 before a next frame of 10 clears the flag, as
    // do equal frames. An empty or single-entry list keeps it true.
    m_spansApart = true;
    for (size_t k = 0; k + 1 < m_spans.size() && m_spansApart; ++k)
        m_spansApart = m_spans[k].frame < m_spans[k + 1].frame && m_spans[k].end <= m_spans[k + 1].frame;
}

int32_t IKeyframeStore::FindActiveNear(float position, float end, int32_t near) {
    EnsureSpans();
    const KeySpan* spans = m_spans.data();
    const auto n = static_cast<int32_t>(m_spans.size());
    auto holds = [&](int32_t k) { return spans[k].frame <= position && position < spans[k].end; };
    // near may be left over from a longer list; the bounds on k keep the probe inside the spans,
    // and a miss falls through to the full search.
    if (m_spansApart && near >= 0)
        for (int32_t k = std::max(near - 1, 0); k <= near + 1 && k < n; ++k)
            if (holds(k)) return k;
    // Also covers what holds refuses: with a last span of 20 to 30 and end at 30, position 30
    // gives the last index.
    return KeyframeSearch_Active(
        n, position, end, [&](int32_t k) { return spans[k].frame; }, [&](int32_t k) { return spans[k].end; });
}

// Entries are gathered and checked in local lists first, so a bad one anywhere leaves the store as
// it was.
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
        // The cast relies on the list having been taken as OBJECT_KIND_KEYFRAME; the key class
        // still has to be compared, since ReplaceKeyframes casts to the store's own keyframe type
        // unchecked.
        auto* keyframe = static_cast<CKeyframeBase*>(entry);
        // A keyframe of other keys would be read as this store's keys.
        if (keyframe->m_keyClass != store->m_keyClass) {
            ReportRuntimeError("%s", kInvalid);
            return false;
        }
        keyframes.push_back(keyframe);
    }
    // The order given is kept, and the binary searches count on it being by rising frame.
    store->ReplaceKeyframes(keyframes);
    return true;
}
