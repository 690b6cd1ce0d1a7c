#pragma once

#include <cstdint>

#include "assets/skeleton/animation.h"

// Tracks of animations played over a skeleton, with mixes between them.
//
// Rules: tracks apply in index order, each over what the lower ones left. A track's entry
// applies its animation at its animation time (the track time wrapped by the duration when
// looping, else held at the end) with alpha 1. While an entry mixes from the one it replaced,
// the outgoing animation is applied first (alpha 1) and the incoming one blended over it with
// alpha = mix time / mix duration (rotations the short way round); what the outgoing animation
// keyed and the incoming does not is blended toward its set-up value by the same alpha, so that
// the empty animation fades to the set-up pose. Attachment and draw-order keys of the outgoing
// animation, and its events, stop at the mix's start. Once the alpha reaches 1 the outgoing
// entry is dropped; a new animation set during a mix drops the older outgoing one.
//
// Events: every event key the track time passes (last < key time <= now, the first apply
// counting from before 0) is delivered to the listener as an event notification, once per pass
// of a looping animation, so an update longer than the animation delivers a key more than once.
// They are delivered at the end of the apply; the listener may set, clear or mix tracks.

struct SkAnimationState;

enum class SkEventType : int32_t { Start = 0, Interrupt = 1, End = 2, Complete = 3, Dispose = 4, Event = 5 };

struct SkTrackEntry {
    SkAnimation* animation = nullptr;
    int32_t trackIndex = 0;
    bool loop = false;
    float trackTime = 0;
    float trackLast = -1; // the track time events were last delivered up to; -1: none yet
    float mixTime = 0, mixDuration = 0;
    SkTrackEntry* mixingFrom = nullptr;
    void* rendererObject = nullptr;
};

using SkAnimationStateListener = void (*)(SkAnimationState* state, SkEventType type, SkTrackEntry* entry, SkEvent* event);

struct SkMixEntry {
    SkAnimation* from;
    SkAnimation* to;
    float duration;
};

struct SkAnimationStateData {
    SkSkeletonData* skeletonData = nullptr;
    float defaultMix = 0;
    SkVector<SkMixEntry> mixes; // in the order they were first set
};

SkAnimationStateData* SkAnimationStateData_Create(SkSkeletonData* skeletonData);
void SkAnimationStateData_Dispose(SkAnimationStateData* data);
void SkAnimationStateData_SetMix(SkAnimationStateData* data, SkAnimation* from, SkAnimation* to, float duration);
// False when either animation is unknown.
bool SkAnimationStateData_SetMixByName(SkAnimationStateData* data, const char* from, const char* to, float duration);
// The mix set for the pair, else the default mix.
float SkAnimationStateData_GetMix(const SkAnimationStateData* data, const SkAnimation* from, const SkAnimation* to);

struct SkAnimationState {
    SkAnimationStateData* data = nullptr;
    SkVector<SkTrackEntry*> tracks; // null: an empty track
    SkAnimationStateListener listener = nullptr;
    void* rendererObject = nullptr;
    SkAnimation* emptyAnimation = nullptr;
    // Kept between applies: the events to deliver, and entries dropped while delivering.
    SkVector<SkEvent*> fired;
    SkVector<SkTrackEntry*> firedEntries;
    SkVector<SkTrackEntry*> dropped;
    bool delivering = false;
    // Disposed by a listener while its events were being delivered: the rest are not, and the
    // state goes once the apply that delivers them is over.
    bool disposed = false;
};

SkAnimationState* SkAnimationState_Create(SkAnimationStateData* data);
// While the state's events are being delivered (a listener disposing it), only marks it: the
// apply delivering them disposes it and nothing reads it after that.
void SkAnimationState_Dispose(SkAnimationState* state);
// Null when the track is out of range or empty.
SkTrackEntry* SkAnimationState_GetCurrent(const SkAnimationState* state, int32_t track);
// Sets the animation on the track, mixing from the current entry by the data's mix for the pair.
SkTrackEntry* SkAnimationState_SetAnimation(SkAnimationState* state, int32_t track, SkAnimation* animation, bool loop);
SkTrackEntry* SkAnimationState_SetAnimationByName(SkAnimationState* state, int32_t track, const char* name, bool loop);
// An animation with no keys, mixed into over the given seconds.
SkTrackEntry* SkAnimationState_SetEmptyAnimation(SkAnimationState* state, int32_t track, float mixDuration);
void SkAnimationState_ClearTrack(SkAnimationState* state, int32_t track);
void SkAnimationState_ClearTracks(SkAnimationState* state);
void SkAnimationState_Update(SkAnimationState* state, float seconds);
// False when no track applied anything. A listener that disposed the state while its events were
// delivered leaves it freed on return, also when a listener's exception ends the delivery (the
// events after it are not delivered).
bool SkAnimationState_Apply(SkAnimationState* state, SkSkeleton* skeleton);
// The time into its animation an entry is at.
float SkTrackEntry_GetAnimationTime(const SkTrackEntry* entry);
