/*
 * Answers what a sprite needs to know of the sequence that animates it: how far a step moves the
 * head, which frame the head shows, where the frame keys lie and whether there are message keys.
 * The functions are reached through one constant table, handed out by pointer. Frames and keys are
 * read from the sequence's first track, and a null sequence or a first track of another type gives
 * false or a count of 0.
 */
#include "sequences/sprite_sequence_animation.h"

#include "objects/objects_hooks.h"
#include "sequences/keyframe_store.h"
#include "sequences/sequence.h"
#include "sequences/sequence_events.h"
#include "sequences/sequence_head.h"
#include "sequences/sequence_track.h"

namespace {

// A sprite-frames track further down the list is not found. The type test is what makes the
// downcast valid.
CSequenceSpriteFramesTrack* FramesTrack(const CSequence* sequence) {
    if (sequence == nullptr || sequence->m_firstTrack == nullptr ||
        sequence->m_firstTrack->m_type != TRACK_TYPE_SPRITE_FRAMES)
        return nullptr;
    return static_cast<CSequenceSpriteFramesTrack*>(sequence->m_firstTrack);
}

// With speed type 0 the speed is divided by the fps: 30 at 60 fps moves the head 0.5 a step. Other
// types give the speed as it stands.
float StepSpeed(const CSequence* sequence, double fps) {
    if (sequence == nullptr) return 0.0f;
    if (sequence->m_playbackSpeedType != 0) return sequence->m_playbackSpeed;
    return fps != 0.0 ? static_cast<float>(sequence->m_playbackSpeed / fps) : 0.0f;
}

void WrapHead(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped) {
    Sequence_WrapHead(sequence, head, direction, finished, wrapped);
}

// On false the frame is left unwritten, so the caller must test the result first.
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

// Filled by position, so the order must follow the fields of SpriteSequenceAnimation.
constexpr SpriteSequenceAnimation kAnimation = {StepSpeed, WrapHead, FrameAt, KeyframeCount,
                                                KeyAt,     HasMessageKeys, Sequence_CollectSpriteMessages};

} // namespace

const SpriteSequenceAnimation* Sequence_SpriteAnimationHooks() { return &kAnimation; }
