#include "sequences/sequence_table.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_type.h"
#include "script/gc/collector.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/slot_table.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"

CSequence* CSequenceManager::CreateSequence() { return SlotTable_Create(&sequences, &sequenceCount); }

void CSequenceManager::DestroySequence(CSequence* sequence) {
    SlotTable_Unlist(&sequences, &sequenceCount, sequence);
    // What named it by index finds nothing now.
    SequenceFamily_Changed();
}

CSequence* CSequenceManager::GetSequence(int32_t index) const { return SlotTable_Get(sequences, index); }

CSequence* CSequenceManager::FindSequence(const char* name) const {
    return SlotTable_Get(sequences, SlotTable_FindName(sequences, name));
}

bool CSequenceManager::Contains(const CSequence* sequence) const {
    return sequence != nullptr && std::find(sequences.begin(), sequences.end(), sequence) != sequences.end();
}

CSequenceInstance* CSequenceManager::CreateInstance() { return SlotTable_Create(&instances, &instanceCount); }

void CSequenceManager::DestroyInstance(CSequenceInstance* instance) {
    if (instance == nullptr) return;
    instance->ReleaseInstances();
    instance->StopTrackAudio();
    SlotTable_Unlist(&instances, &instanceCount, instance);
}

CSequenceInstance* CSequenceManager::GetInstance(int32_t index) const { return SlotTable_Get(instances, index); }

void CSequenceManager::Clear() {
    // The voices stop and the emitters go while the audio engine still has them: the collector's
    // notice of these instances may come after the audio tables are gone.
    for (CSequenceInstance* instance : instances)
        if (instance != nullptr) instance->StopTrackAudio();
    SlotTable_Clear(&sequences, &sequenceCount);
    SlotTable_Clear(&instances, &instanceCount);
}

bool Sequence_Exists(int32_t index) { return g_Sequences.sequences.GetSequence(index) != nullptr; }

const char* Sequence_GetName(int32_t index) {
    const CSequence* sequence = g_Sequences.sequences.GetSequence(index);
    return sequence != nullptr && sequence->m_name ? sequence->m_name->c_str() : nullptr;
}

bool Sequence_IsLoaded(int32_t index) { return index < g_Sequences.sequences.sequenceCount && Sequence_Exists(index); }

int32_t Sequence_Find(const char* name) { return SlotTable_FindName(g_Sequences.sequences.sequences, name); }

namespace {

// The walk of `Sequence_GetObjects`, depth first in the order a recursive walk of the track lists
// takes (a track's instance keys, its clip mask's lists, the sequences its keys nest, its
// sub-tracks, then its next sibling), kept on a stack of its own so that deep nesting cannot
// exhaust the program's. Each track is walked once: what a second visit would find is in the
// result already, and lists that come back on themselves end there.
class ObjectWalk {
public:
    void Run(CSequenceBaseTrack* first) {
        m_pending.push_back(first);
        while (!m_pending.empty()) {
            CSequenceBaseTrack* track = m_pending.back();
            m_pending.pop_back();
            if (track != nullptr && m_seen.insert(track).second) Visit(track);
        }
    }

    std::vector<int32_t> objects;

private:
    void Visit(CSequenceBaseTrack* track) {
        // Pushed in reverse: the last pushed is walked first.
        m_pending.push_back(track->m_next);
        m_pending.push_back(track->m_firstSubTrack);
        switch (track->m_type) {
        case TRACK_TYPE_INSTANCE:
            ForEachKey(static_cast<CSequenceInstanceTrack*>(track)->Keyframes(), [this](CInstanceTrackKey* key) {
                if (key->m_objectIndex != -1 &&
                    std::find(objects.begin(), objects.end(), key->m_objectIndex) == objects.end())
                    objects.push_back(key->m_objectIndex);
            });
            break;
        case TRACK_TYPE_CLIP_MASK: {
            auto* clipMask = static_cast<CSequenceClipMaskTrack*>(track);
            m_pending.push_back(clipMask->m_subject);
            m_pending.push_back(clipMask->m_mask);
            break;
        }
        case TRACK_TYPE_SEQUENCE: {
            std::vector<CSequenceBaseTrack*> nested;
            ForEachKey(static_cast<CSequenceSequenceTrack*>(track)->Keyframes(), [&nested](CSequenceTrackKey* key) {
                if (CSequence* sequence = g_Sequences.sequences.GetSequence(key->m_sequence))
                    nested.push_back(sequence->m_firstTrack);
            });
            m_pending.insert(m_pending.end(), nested.rbegin(), nested.rend());
            break;
        }
        default:
            break;
        }
    }

    template <typename Key, typename Visit>
    static void ForEachKey(const CKeyFrameStore<Key>* store, Visit visit) {
        if (store == nullptr) return;
        for (const Keyframe<Key>* keyframe : store->m_keyframes)
            for (const auto& [channel, key] : keyframe->m_channels)
                if (key != nullptr) visit(key);
    }

    std::vector<CSequenceBaseTrack*> m_pending;
    std::unordered_set<const CSequenceBaseTrack*> m_seen;
};

// A method value of the function with no self bound, as the built-in `method` makes it; false when
// it makes none.
bool MakeMethod(int32_t function, RValue* out) {
    RValue args[2];
    RValue_InitUndefined(&args[0]);
    RValue_InitUndefined(&args[1]);
    RValue_SetReal(&args[1], function);
    RValue_InitUndefined(out);
    F_Method(out, nullptr, nullptr, 2, args);
    if (RValue_Kind(out) == KIND_OBJECT) return true;
    RValue_SetUndefined(out);
    return false;
}

void BindMember(CVObjectBase* object, const char* name, int32_t function) {
    RValue method;
    if (!MakeMethod(function, &method)) return;
    object->SetMemberValue(name, &method, 0);
    GC_WriteBarrier(object, method.obj);
}

void PrepareSequence(CSequence* sequence) {
    for (const auto& [index, name] : sequence->m_eventMethodNames) {
        int32_t function = -1;
        if (Function_Find(name.c_str(), &function)) sequence->m_eventMethods.Insert(index, function);
    }
    sequence->m_eventMethodNames.clear();
    for (const auto& entry : sequence->m_eventMethods)
        if (entry.key >= 0 && entry.key < SEQUENCE_EVENT_METHOD_COUNT)
            BindMember(sequence, SequenceEventMethodNames[entry.key], entry.value);
    for (Keyframe<CMomentEventKey>* keyframe : sequence->m_momentKeyframes->m_keyframes) {
        auto* key = static_cast<CMomentEventKey*>(keyframe->FirstKey());
        if (key == nullptr || !key->m_eventName) continue;
        int32_t function = -1;
        if (Function_Find(key->m_eventName->c_str(), &function)) BindMember(key, "event", function);
        key->m_eventName.reset();
    }
}

} // namespace

int32_t* Sequence_GetObjects(CSequence* sequence, int32_t* count) {
    *count = 0;
    if (sequence == nullptr) return nullptr;
    ObjectWalk walk;
    walk.Run(sequence->m_firstTrack);
    if (walk.objects.empty()) return nullptr;
    auto* block = static_cast<int32_t*>(MEMORY_ALLOC(walk.objects.size() * sizeof(int32_t)));
    std::copy(walk.objects.begin(), walk.objects.end(), block);
    *count = static_cast<int32_t>(walk.objects.size());
    return block;
}

bool Sequence_PrepareAll() {
    // At start-up the loaded sequences fill the slots from 0 up.
    for (int32_t i = 0; i < g_Sequences.sequences.sequenceCount; ++i)
        if (CSequence* sequence = g_Sequences.sequences.GetSequence(i)) PrepareSequence(sequence);
    // Sprites' own sequences stand outside the table.
    for (CSequence* sequence : g_Sequences.spriteSequences) PrepareSequence(sequence);
    return true;
}
