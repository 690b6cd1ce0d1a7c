/*
 * Plays animations on numbered tracks, fades a replaced animation into its successor and hands
 * passed event keys to a listener. Setting an animation puts a new entry in the track's slot and,
 * when a mix applies, hangs the old one on its mixingFrom. Update only moves clocks; Apply then
 * poses the skeleton, retires finished mixes, queues the events between trackLast and trackTime,
 * and calls the listener last. During those calls the delivering flag defers deletions, because
 * the queue still points at entries.
 */
#include "assets/skeleton/animation_state.h"

#include <algorithm>
#include <cmath>

namespace {

// Valid indices are 0 to 999. StartEntry grows the track vector to fit the index it is given, so
// this also bounds that allocation.
constexpr int32_t kMostTracks = 1000;
// Beyond this many passes of a loop in one update, only the last ones deliver their events.
constexpr double kMostPassesDelivered = 1000;

void FreeEntry(SkAnimationState* state, SkTrackEntry* entry) {
    while (entry != nullptr) {
        SkTrackEntry* from = entry->mixingFrom;
        // firedEntries may still name this entry for an event not yet delivered, so during
        // delivery it is parked and deleted when the delivery ends.
        if (state->delivering) state->dropped.push_back(entry);
        else SkDelete(entry);
        entry = from;
    }
}

void CollectEvents(SkAnimationState* state, SkTrackEntry* entry) {
    const SkAnimation* animation = entry->animation;
    const float last = entry->trackLast, now = entry->trackTime;
    // Moved on before the early return, and with no listener set too, so that keys already passed
    // are not delivered late.
    entry->trackLast = now;
    const SkTimeline* timeline = SkAnimation_FindEventTimeline(animation);
    if (timeline == nullptr || !(now > last)) return;
    const double duration = animation->duration;
    auto fire = [&](double low, double high, double shift) {
        for (size_t i = 0; i < timeline->times.size(); ++i) {
            const double at = timeline->times[i] + shift;
            // Open below and closed above: a key exactly at one apply's time fires then and not
            // again in the next.
            if (at > low && at <= high) {
                state->fired.push_back(timeline->events[i]);
                state->firedEntries.push_back(entry);
            }
        }
    };
    if (!entry->loop || duration <= 0) {
        // Once last has reached the duration this window is empty, so nothing repeats while the
        // end is held. A loop without length also comes here, as it cannot be divided into passes.
        fire(last, std::min<double>(now, duration), 0);
        return;
    }
    // Passes are counted in doubles: a track time far beyond the duration has more of them than
    // an integer holds, and such a track delivers nothing.
    const double lastPass = std::floor(now / duration);
    if (!(lastPass < 1e15)) return; // past where a pass is still a whole number apart
    double firstPass = std::floor(std::max(0.0, static_cast<double>(last)) / duration);
    // At pass 5000 the walk starts no earlier than pass 4000, which bounds the work after a huge
    // time step.
    firstPass = std::max(firstPass, lastPass - kMostPassesDelivered);
    // With duration 2, last 1.5 and now 4.5, passes 0 to 2 are tried: a key at 1 lands on 1, 3 and
    // 5, and only 3 is inside the window.
    for (double pass = firstPass; pass <= lastPass; ++pass) fire(last, now, pass * duration);
}

} // namespace

SkAnimationStateData* SkAnimationStateData_Create(SkSkeletonData* skeletonData) {
    SkAnimationStateData* data = SkNew<SkAnimationStateData>();
    data->skeletonData = skeletonData;
    return data;
}

void SkAnimationStateData_Dispose(SkAnimationStateData* data) { SkDelete(data); }

// A mix belongs to an ordered pair of animation pointers: A to B says nothing of B to A. Setting a
// pair again overwrites its duration.
void SkAnimationStateData_SetMix(SkAnimationStateData* data, SkAnimation* from, SkAnimation* to, float duration) {
    for (SkMixEntry& mix : data->mixes) {
        if (mix.from == from && mix.to == to) {
            mix.duration = duration;
            return;
        }
    }
    data->mixes.push_back(SkMixEntry{from, to, duration});
}

bool SkAnimationStateData_SetMixByName(SkAnimationStateData* data, const char* from, const char* to, float duration) {
    if (data->skeletonData == nullptr) return false;
    SkAnimation* fromAnimation = SkSkeletonData_FindAnimation(data->skeletonData, from);
    SkAnimation* toAnimation = SkSkeletonData_FindAnimation(data->skeletonData, to);
    if (fromAnimation == nullptr || toAnimation == nullptr) return false;
    SkAnimationStateData_SetMix(data, fromAnimation, toAnimation, duration);
    return true;
}

float SkAnimationStateData_GetMix(const SkAnimationStateData* data, const SkAnimation* from, const SkAnimation* to) {
    for (const SkMixEntry& mix : data->mixes) {
        if (mix.from == from && mix.to == to) return mix.duration;
    }
    return data->defaultMix;
}

// The data is borrowed: Dispose does not free it, and starting an entry reads it. The empty
// animation is the state's own.
SkAnimationState* SkAnimationState_Create(SkAnimationStateData* data) {
    if (data == nullptr) return nullptr;
    SkAnimationState* state = SkNew<SkAnimationState>();
    state->data = data;
    state->emptyAnimation = SkNew<SkAnimation>();
    state->emptyAnimation->name = "<empty>";
    return state;
}

void SkAnimationState_Dispose(SkAnimationState* state) {
    if (state == nullptr) return;
    // Deleting now would pull the state from under the loop in Apply that is calling the listener;
    // its Delivery guard calls this again with the flag cleared.
    if (state->delivering) {
        state->disposed = true;
        return;
    }
    for (SkTrackEntry* entry : state->tracks) FreeEntry(state, entry);
    for (SkTrackEntry* entry : state->dropped) SkDelete(entry);
    SkAnimation_Dispose(state->emptyAnimation);
    SkDelete(state);
}

SkTrackEntry* SkAnimationState_GetCurrent(const SkAnimationState* state, int32_t track) {
    if (track < 0 || track >= static_cast<int32_t>(state->tracks.size())) return nullptr;
    return state->tracks[static_cast<size_t>(track)];
}

namespace {

// Returns the new entry, still owned by the state, or null with the tracks unchanged for a missing
// animation or an index out of range. With explicitMix the given mix replaces the one looked up
// for the pair.
SkTrackEntry* StartEntry(SkAnimationState* state, int32_t track, SkAnimation* animation, bool loop, bool explicitMix, float mix) {
    if (animation == nullptr || track < 0 || track >= kMostTracks) return nullptr;
    if (track >= static_cast<int32_t>(state->tracks.size())) state->tracks.resize(static_cast<size_t>(track) + 1, nullptr);
    // Taken after the resize, which may move the vector's storage.
    SkTrackEntry*& slot = state->tracks[static_cast<size_t>(track)];
    SkTrackEntry* current = slot;
    SkTrackEntry* entry = SkNew<SkTrackEntry>();
    entry->animation = animation;
    entry->trackIndex = track;
    entry->loop = loop;
    if (current != nullptr) {
        entry->mixDuration = explicitMix ? mix : SkAnimationStateData_GetMix(state->data, current->animation, animation);
        // The older outgoing entry goes first, so a mix has a single outgoing entry; Update and
        // Apply look only one step down mixingFrom.
        FreeEntry(state, current->mixingFrom);
        current->mixingFrom = nullptr;
        if (entry->mixDuration > 0) entry->mixingFrom = current;
        else FreeEntry(state, current);
    } else if (explicitMix) {
        entry->mixDuration = mix;
    }
    slot = entry;
    return entry;
}

} // namespace

SkTrackEntry* SkAnimationState_SetAnimation(SkAnimationState* state, int32_t track, SkAnimation* animation, bool loop) {
    return StartEntry(state, track, animation, loop, false, 0);
}

SkTrackEntry* SkAnimationState_SetAnimationByName(SkAnimationState* state, int32_t track, const char* name, bool loop) {
    if (state->data->skeletonData == nullptr) return nullptr;
    return StartEntry(state, track, SkSkeletonData_FindAnimation(state->data->skeletonData, name), loop, false, 0);
}

SkTrackEntry* SkAnimationState_SetEmptyAnimation(SkAnimationState* state, int32_t track, float mixDuration) {
    return StartEntry(state, track, state->emptyAnimation, false, true, std::max(0.0f, mixDuration));
}

void SkAnimationState_ClearTrack(SkAnimationState* state, int32_t track) {
    if (track < 0 || track >= static_cast<int32_t>(state->tracks.size())) return;
    FreeEntry(state, state->tracks[static_cast<size_t>(track)]);
    // The slot stays, empty, so the other tracks keep their indices.
    state->tracks[static_cast<size_t>(track)] = nullptr;
}

void SkAnimationState_ClearTracks(SkAnimationState* state) {
    for (int32_t track = 0; track < static_cast<int32_t>(state->tracks.size()); ++track) SkAnimationState_ClearTrack(state, track);
}

void SkAnimationState_Update(SkAnimationState* state, float seconds) {
    for (SkTrackEntry* entry : state->tracks) {
        if (entry == nullptr) continue;
        entry->trackTime += seconds;
        if (entry->mixingFrom != nullptr) {
            // The outgoing animation keeps moving while it fades.
            entry->mixingFrom->trackTime += seconds;
            entry->mixTime += seconds;
        }
    }
}

float SkTrackEntry_GetAnimationTime(const SkTrackEntry* entry) {
    const float duration = entry->animation->duration;
    if (entry->loop) {
        if (duration <= 0) return 0;
        float time = std::fmod(entry->trackTime, duration);
        // fmod keeps the sign of the track time: -0.5 with duration 2 gives -0.5, moved here to
        // 1.5.
        if (time < 0) time += duration;
        return time;
    }
    return std::clamp(entry->trackTime, 0.0f, duration);
}

bool SkAnimationState_Apply(SkAnimationState* state, SkSkeleton* skeleton) {
    bool applied = false;
    state->fired.clear();
    state->firedEntries.clear();
    for (SkTrackEntry* entry : state->tracks) {
        if (entry == nullptr) continue;
        applied = true;
        SkTrackEntry* from = entry->mixingFrom;
        if (from == nullptr) {
            SkAnimation_Apply(entry->animation, skeleton, SkTrackEntry_GetAnimationTime(entry), 1.0f, false);
        } else {
            // A mix time of 0.1 over 0.4 gives 0.25. A duration of zero or less counts as a
            // finished mix instead of being divided by.
            const float alpha = entry->mixDuration > 0 ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1.0f;
            SkAnimation_Apply(from->animation, skeleton, SkTrackEntry_GetAnimationTime(from), 1.0f, true);
            SkAnimation_Apply(entry->animation, skeleton, SkTrackEntry_GetAnimationTime(entry), alpha, false);
            for (const SkTimeline* outgoing : from->animation->timelines) {
                if (outgoing->type == SkTimelineType::Attachment || outgoing->type == SkTimelineType::DrawOrder ||
                    outgoing->type == SkTimelineType::Event) {
                    continue;
                }
                const auto& incoming = entry->animation->timelines;
                const bool keyed = std::any_of(incoming.begin(), incoming.end(),
                                               [outgoing](const SkTimeline* each) { return SkTimeline_SameProperty(each, outgoing); });
                // Without this, a value that only the outgoing animation keys would keep its full
                // strength through the mix and then stay there.
                if (!keyed) SkTimeline_ApplySetup(outgoing, skeleton, alpha);
            }
            // Tested after the blending, so the last mixed apply has already run at alpha 1 and
            // brought those values fully to set-up.
            if (alpha >= 1.0f) {
                entry->mixingFrom = nullptr;
                FreeEntry(state, from);
            }
        }
        CollectEvents(state, entry);
    }
    if (state->listener != nullptr && !state->fired.empty()) {
        // However the delivery is left (a listener's error passing on to whoever catches it), it
        // ends: a disposal or a drop asked for meanwhile is carried out, and nothing reads the
        // state after it.
        struct Delivery {
            SkAnimationState* state;
            ~Delivery() {
                // Cleared first, or the disposal below would only mark the state again and never
                // free it.
                state->delivering = false;
                if (state->disposed) {
                    SkAnimationState_Dispose(state);
                    return;
                }
                for (SkTrackEntry* entry : state->dropped) SkDelete(entry);
                state->dropped.clear();
            }
        } const delivery{state};
        state->delivering = true;
        // Indexed, with disposed checked before each call, so a listener's disposal stops the
        // remaining events.
        for (size_t i = 0; i < state->fired.size() && !state->disposed; ++i) {
            state->listener(state, SkEventType::Event, state->firedEntries[i], state->fired[i]);
        }
    }
    // A local, since the state may already be freed here.
    return applied;
}
