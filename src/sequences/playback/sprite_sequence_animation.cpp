/*
 * Answers what per-step animation asks of a sprite's own sequence: how far the head moves, where
 * it wraps, which frame and keyframe lie at a place, and what the info struct lists. The functions
 * keep no state and are reached through the one constant table at the end. Image frames are read
 * from the sequence's first track alone; when that is no sprite-frames track, the answers are
 * false, zero or an empty list. Message texts come from the sequence's message store instead.
 */
#include "sequences/playback/sprite_sequence_animation.h"

#include <string>
#include <utility>
#include <vector>

#include "objects/objects_hooks.h"
#include "script/gc/object_base.h"
#include "script/structs/struct_builders.h"
#include "script/values/ref_array.h"
#include "sequences/playback/sequence_events.h"
#include "sequences/sequence.h"
#include "sequences/sequence_head.h"
#include "sequences/tracks/keyframe_store.h"
#include "sequences/tracks/sequence_track.h"
#include "sequences/tracks/track_keys.h"

namespace {

// Only the head of the track list is tried. CSequence::AddTrack inserts at the head, so of several
// tracks the one added last is found. The type test is what makes the static cast valid.
CSequenceSpriteFramesTrack* FramesTrack(const CSequence* sequence) {
    if (sequence == nullptr || sequence->m_firstTrack == nullptr ||
        sequence->m_firstTrack->m_type != TRACK_TYPE_SPRITE_FRAMES)
        return nullptr;
    return static_cast<CSequenceSpriteFramesTrack*>(sequence->m_firstTrack);
}

// Head movement for one game step. Type 0 divides by the rate, so a speed of 30 at 60 fps gives
// 0.5; any other type returns the speed as stored. An fps of 0 gives 0 instead of a division by
// zero.
float StepSpeed(const CSequence* sequence, double fps) {
    if (sequence == nullptr) return 0.0f;
    if (sequence->m_playbackSpeedType != 0) return sequence->m_playbackSpeed;
    return fps != 0.0 ? static_cast<float>(sequence->m_playbackSpeed / fps) : 0.0f;
}

void WrapHead(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped) {
    Sequence_WrapHead(sequence, head, direction, finished, wrapped);
}

bool FrameAt(CSequence* sequence, float head, float* frame) {
    CSequenceSpriteFramesTrack* track = FramesTrack(sequence);
    if (track == nullptr) return false;
    *frame = track->GetFrameAt(head);
    return true;
}

int32_t KeyframeCount(CSequence* sequence) {
    CSequenceSpriteFramesTrack* track = FramesTrack(sequence);
    return track != nullptr ? Track_GetKeyframeCount(track) : 0;
}

// On false neither output is written. The length is worked out with the sequence's length, whereas
// AddInfoMembers reports m_length as stored.
bool KeyAt(CSequence* sequence, int32_t index, float* position, float* length) {
    CSequenceSpriteFramesTrack* track = FramesTrack(sequence);
    const IKeyframeStore* store = track != nullptr ? Track_GetKeyframeStore(track) : nullptr;
    if (store == nullptr || index < 0 || index >= store->GetKeyframeCount()) return false;
    const CKeyframeBase* keyframe = store->KeyframeAt(index);
    if (keyframe == nullptr) return false;
    *position = keyframe->m_frame;
    *length = KeyframeStore_GetKeyLength(store, index, sequence->m_length);
    return true;
}

bool HasMessageKeys(const CSequence* sequence) {
    return sequence != nullptr && sequence->m_messageEventKeyframes != nullptr &&
           sequence->m_messageEventKeyframes->GetKeyframeCount() > 0;
}

void PlaybackSpeed(const CSequence* sequence, float* speed, int32_t* type) {
    *speed = sequence->m_playbackSpeed;
    *type = sequence->m_playbackSpeedType;
}

void AddInfoMembers(CSequence* sequence, CVObjectBase* info) {
    const auto* messages = sequence->m_messageEventKeyframes;
    // Gathered first because the array's size is needed when it is made: two keyframes with two
    // texts and one text give three entries. The pointers lead into the keys' own strings, so the
    // store must stay unchanged until the list is filled.
    std::vector<std::pair<float, const std::string*>> texts;
    for (int32_t i = 0; messages != nullptr && i < messages->GetKeyframeCount(); ++i) {
        const auto* keyframe = static_cast<const Keyframe<CMessageEventKey>*>(messages->KeyframeAt(i));
        for (const auto& [channel, key] : keyframe->m_channels)
            if (key != nullptr)
                for (const std::string& text : key->m_events) texts.emplace_back(keyframe->m_frame, &text);
    }
    RefDynamicArrayOfRValue* list = PlainStruct_AddArray(info, "messages", static_cast<int32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        CVObjectBase* message = PlainStruct_New(&list->m_items[i]);
        message->SetMemberReal("frame", texts[i].first, kStructMemberAttributes);
        message->SetMemberString("message", texts[i].second->c_str(), kStructMemberAttributes);
    }

    CSequenceSpriteFramesTrack* track = FramesTrack(sequence);
    const IKeyframeStore* store = track != nullptr ? Track_GetKeyframeStore(track) : nullptr;
    const int32_t count = store != nullptr ? store->GetKeyframeCount() : 0;
    RefDynamicArrayOfRValue* frames = PlainStruct_AddArray(info, "frame_info", count);
    for (int32_t i = 0; i < count; ++i) {
        const auto* keyframe = static_cast<const Keyframe<CSpriteFramesTrackKey>*>(store->KeyframeAt(i));
        CVObjectBase* frame = PlainStruct_New(&frames->m_items[i]);
        // The first channel alone supplies the image; without a key image_index is 0.
        const CSpriteFramesTrackKey* key = keyframe->m_channels.empty() ? nullptr : keyframe->m_channels.begin()->second;
        frame->SetMemberReal("frame", keyframe->m_frame, kStructMemberAttributes);
        frame->SetMemberReal("duration", keyframe->m_length, kStructMemberAttributes);
        frame->SetMemberInt("image_index", key != nullptr ? key->m_imageIndex : 0, kStructMemberAttributes);
    }
}

// Filled by position, so the order must match the struct's declaration.
constexpr SpriteSequenceAnimation kAnimation = {StepSpeed,     WrapHead,       FrameAt,
                                                KeyframeCount, KeyAt,          HasMessageKeys,
                                                Sequence_CollectSpriteMessages, PlaybackSpeed,
                                                AddInfoMembers};

} // namespace

const SpriteSequenceAnimation* Sequence_SpriteAnimationHooks() { return &kAnimation; }
