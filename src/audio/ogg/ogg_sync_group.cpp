/*
 * Plays several sounds as one stream: a worker thread decodes the members, mixes them into two
 * alternating buffers and queues those on a single AL source. The game thread leaves requests and
 * pending member values under the lock; a pass copies them out at its start and then decodes from
 * its own copies. The position, taken from the members' played frames, is where late members come
 * in. Start has to come before Add, and Stop waits for the worker to end before the memory it uses
 * is freed.
 */
#include "audio/ogg/ogg_sync_group.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "audio/al/al_calls.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound_records.h"
#include "foundation/run/thread.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"

namespace {

// Two mix buffers of one chunk each, the first on a 128-byte boundary.
constexpr size_t kMixMemoryBytes = 2 * OGG_CHUNK_BYTES + 127;

// Spaces the passes: one that measures 5,000 on Timing_Time sleeps 16 - 5 = 11, and one of 16,000
// or more does not sleep. PASS_AGAIN skips the sleep so that the next pass follows at once.
int SyncWorkerMain(Thread* thread) {
    auto* group = static_cast<SOggSyncGroup*>(thread->userData);
    for (;;) {
        const int64_t start = Timing_Time();
        const SOggSyncGroup::PassResult result = group->Pass();
        if (result == SOggSyncGroup::PASS_END) return 0;
        if (result == SOggSyncGroup::PASS_AGAIN) continue;
        const int64_t left = 16 - (Timing_Time() - start) / 1000;
        if (left > 0) Thread_Sleep(static_cast<uint32_t>(left));
    }
}

} // namespace

SOggSyncGroup::SOggSyncGroup() { Mutex_Init(&lock, "OggMutex"); }

// Stop already releases everything; the second Release finds null pointers and zero names. The
// lock goes last because Stop still takes it.
SOggSyncGroup::~SOggSyncGroup() {
    Stop();
    Release();
    Mutex_Destroy(&lock);
}

bool SOggSyncGroup::Start(int32_t memberCapacity) {
    capacity = std::max(memberCapacity, 0);
    members = new SOggChannel[static_cast<size_t>(capacity)];
    for (int32_t i = 0; i < capacity; ++i) members[i].CreateBuffers(0, -1);
    mixMemory = static_cast<uint8_t*>(std::calloc(1, kMixMemoryBytes));
    // Rounds up to a multiple of 128: an allocation at 0x1010 gives 0x1080. The unrounded pointer
    // is kept in mixMemory, as that is the one to free.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(mixMemory) + 127) & ~static_cast<uintptr_t>(127);
    mix[0] = reinterpret_cast<int16_t*>(aligned);
    // The pointer counts 16-bit samples, so half of OGG_CHUNK_BYTES moves it on by one whole
    // chunk.
    mix[1] = mix[0] + OGG_CHUNK_BYTES / 2;
    alGenSources(1, &alSource);
    // The source stays silent until a play has queued its buffers and raises the gain to 1.
    alSourcef(alSource, AL_GAIN, 0.0F);
    alSourcei(alSource, AL_SOURCE_DISTANCE_MODEL, 0);
    alSourcei(alSource, AL_SOURCE_NON_SPATIAL, 1);
    alGenBuffers(2, alBuffers);
    mixIndex = 0;
    snapshot.assign(static_cast<size_t>(capacity), 0);
    {
        MutexGuard hold(&lock);
        failed = false;
        exitRequest = false;
    }
    errors = OggErrorText{};
    worker = Thread_New();
    if (!Ogg_Player().startThread(worker, SyncWorkerMain, this, "Ogg Sync Thread", THREAD_PRIORITY_BELOW_NORMAL)) {
        OutputConsole->Output("Error %d creating ogg thread\n", static_cast<int>(worker->lastError));
        Thread_StopAndDelete(worker);
        worker = nullptr;
        // Release takes no lock, which is fine here because no worker is running. The failed flag
        // set after it makes Add refuse sounds.
        Release();
        MutexGuard hold(&lock);
        failed = true;
        return false;
    }
    started = true;
    return true;
}

// Must run without a live worker, since it frees members and mix memory that a pass uses outside
// the lock. The buffers come off the source first because AL refuses to delete a buffer still
// attached to one. Names and pointers are reset, so a repeated call is harmless.
void SOggSyncGroup::Release() {
    if (alSource != 0) {
        StopSource();
        alSourcei(alSource, AL_BUFFER, 0);
    }
    delete[] members;
    members = nullptr;
    memberCount = 0;
    capacity = 0;
    if (alBuffers[0] != 0) alDeleteBuffers(2, alBuffers);
    alBuffers[0] = alBuffers[1] = 0;
    if (alSource != 0) alDeleteSources(1, &alSource);
    alSource = 0;
    std::free(mixMemory);
    mixMemory = nullptr;
    mix[0] = mix[1] = nullptr;
    snapshot.clear();
}

// `sound` must not be null, as its gain is read here. The pending values are written in one hold
// of the lock, so a pass sees either none or all of them. The slot of an ended member is not taken
// again.
int32_t SOggSyncGroup::Add(cAudio_Sound* sound) {
    {
        MutexGuard hold(&lock);
        if (failed) return -1;
    }
    const int32_t slot = memberCount;
    if (slot >= capacity) {
        OutputConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    MutexGuard hold(&lock);
    memberCount = slot + 1;
    SOggChannel& member = members[slot];
    member.active = true;
    member.command = OGG_COMMAND_PLAY;
    member.pendingSeek = 0.0F;
    member.listenerMask = 1;
    member.buffersCompleted = 0;
    member.pendingSound = sound;
    member.pendingVolume = sound->gain;
    return slot;
}

void SOggSyncGroup::StopSource() { Ogg_StopAndUnqueue(alSource); }

// Leaves playedFrames and length as they are, so an ended member still counts in UpdatePosition
// and the position does not drop back when the longest sound finishes.
void SOggSyncGroup::EndMember(SOggChannel& member) {
    member.ClearDecoder();
    member.state = OGG_IDLE;
    member.buffersCompleted = 0;
    MutexGuard hold(&lock);
    member.active = false;
}

bool SOggSyncGroup::OpenMember(SOggChannel& member) {
    // Equal gains mean that the first chunk starts at the member's volume instead of ramping to
    // it.
    member.previousGain = member.volume;
    member.ClearDecoder();
    member.state = OGG_IDLE;
    if (!member.Open(&errors, &lock)) {
        errors.Append(&lock, "failed to open stream file!");
        MutexGuard hold(&lock);
        // The next pass sees this flag and shuts the worker down; callers return PASS_AGAIN so
        // that this happens without a sleep.
        failed = true;
        return false;
    }
    {
        MutexGuard hold(&lock);
        member.active = true;
    }
    member.state = loop ? OGG_PLAYING_LOOPED : OGG_PLAYING;
    member.TakeStreamInfo();
    member.buffersCompleted = 0;
    member.length = ov_pcm_total(&member.decoder, -1);
    member.currentHalf = 0;
    return true;
}

bool SOggSyncGroup::JoinLateMembers() {
    // While the group plays, every member it mixes has a decoder, and an ended one is inactive:
    // an active member without one was added since the play.
    bool joined = false;
    for (int32_t j = 0; j < capacity; ++j) {
        SOggChannel& member = members[j];
        int64_t at = 0;
        {
            MutexGuard hold(&lock);
            if (j >= memberCount || !member.active) continue;
            at = position;
        }
        if (member.decoderOpen || member.sound == nullptr) continue;
        if (!OpenMember(member)) return false;
        joined = true;
        // It comes in where the rest of the group is, so it stays aligned with them; a sound that
        // does not loop and is shorter than that has already ended.
        if (loop && member.length > 0) at %= member.length;
        {
            MutexGuard hold(&lock);
            // The decoder itself is still at its start; MixAll sees the difference from
            // playedFrames and seeks before decoding.
            member.playedFrames = at;
        }
        // Raised so that MixAll, which stops at this count, reaches the new slot.
        mixedMembers = std::max(mixedMembers, j + 1);
        if (at >= member.length) EndMember(member);
    }
    if (joined) UpdatePlaying();
    return true;
}

// Runs in a fixed order: take the requests, leave on exit or failure, play, stop, let late members
// join, refill the finished buffers, then pause or resume. The source and the decoders are handled
// with the lock released, so the game thread is not held up by decoding.
SOggSyncGroup::PassResult SOggSyncGroup::Pass() {
    const bool suspended = Ogg_Player().suspended.load();
    suspendAcknowledged.store(suspended);
    bool stop = false, play = false, pause = false, resume = false, exit = false, fail = false;
    if (suspended) {
        // A suspended worker still ends when asked, or the join would wait for ever.
        MutexGuard hold(&lock);
        if (!exitRequest && !failed) return PASS_SLEEP;
    }
    {
        MutexGuard hold(&lock);
        // Swapping with a false local reads and clears a request in one step, so it is carried out
        // once. The exit and failed flags are only copied, because they are final for this worker.
        std::swap(stop, stopRequest);
        std::swap(play, playRequest);
        std::swap(pause, pauseRequest);
        std::swap(resume, resumeRequest);
        exit = exitRequest;
        fail = failed;
        for (int32_t j = 0; j < capacity; ++j) {
            SOggChannel& member = members[j];
            snapshot[static_cast<size_t>(j)] = member.command;
            member.command = 0;
            // From here on the worker uses these copies without the lock, and a later change by
            // the game thread waits for the next pass.
            member.sound = member.pendingSound;
            member.volume = member.pendingVolume;
            member.seekMilliseconds = static_cast<int32_t>(member.pendingSeek * 1000.0F);
        }
    }
    if (fail || exit) {
        StopSource();
        for (int32_t j = 0; j < capacity; ++j)
            if (members[j].state != OGG_IDLE) EndMember(members[j]);
        UpdatePlaying();
        return PASS_END;
    }
    int32_t state = AL_INITIAL;
    alGetSourcei(alSource, AL_SOURCE_STATE, &state);
    // A stop asked with a play in the same pass comes first, so the play restarts the group.
    if (play && stop) {
        StopSource();
        mixedMembers = 0;
        state = AL_STOPPED;
        stop = false;
    }
    if (play) {
        if (state == AL_PLAYING) {
            errors.Append(&lock, "OggSyncThread already playing, ignoring new play request\n");
            return PASS_AGAIN;
        }
        // FillMix adds to what the buffer holds, so old samples would be heard again without this.
        std::memset(mix[0], 0, OGG_CHUNK_BYTES);
        std::memset(mix[1], 0, OGG_CHUNK_BYTES);
        int32_t count = 0;
        for (int32_t j = 0; j < capacity; ++j)
            if (members[j].sound != nullptr) count = j + 1;
        mixedMembers = count;
        {
            MutexGuard hold(&lock);
            for (int32_t j = 0; j < capacity; ++j) members[j].playedFrames = 0;
            position = 0;
        }
        mixIndex = 0;
        for (int32_t j = 0; j < count; ++j) {
            SOggChannel& member = members[j];
            if (!OpenMember(member)) return PASS_AGAIN;
            if (member.FillMix(mix[0], loop, &errors, &lock) == 0) EndMember(member);
        }
        // The first member sets the format and rate of the whole mix; an empty group gets stereo
        // at 44,100.
        format = count > 0 && members[0].streamChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        rate = count > 0 && members[0].streamRate > 0 ? members[0].streamRate : 44100;
        UpdatePosition();
        UpdatePlaying();
        alBufferData(alBuffers[0], format, mix[0], OGG_CHUNK_BYTES, rate);
        mixIndex = 1;
        MixAll(count, 1);
        alBufferData(alBuffers[1], format, mix[1], OGG_CHUNK_BYTES, rate);
        alSourceQueueBuffers(alSource, 2, alBuffers);
        alSourcePlay(alSource);
        alSourcef(alSource, AL_GAIN, 1.0F);
        // Buffer 0 finishes first, so its mix half is the first to be rewritten. The index then
        // flips with each refill and stays in step with the order in which the buffers leave the
        // queue.
        mixIndex = 0;
    }
    if (stop) {
        StopSource();
        mixedMembers = 0;
        // A stopped group's members play again only at its next play.
        MutexGuard hold(&lock);
        for (int32_t j = 0; j < capacity; ++j) members[j].active = false;
        // A play posted since the requests were taken keeps the flag set; the next pass carries it
        // out.
        if (!playRequest) playing = false;
    }
    if (mixedMembers > 0 && !JoinLateMembers()) return PASS_AGAIN;
    // A source that ran out of queued buffers stops by itself. Its processed buffers are refilled
    // below and it is played again, which `restarts` counts.
    const bool restart = mixedMembers > 0 && state == AL_STOPPED;
    if (state == AL_PLAYING || restart) {
        int32_t processed = 0;
        alGetSourcei(alSource, AL_BUFFERS_PROCESSED, &processed);
        for (int32_t i = 0; i < processed; ++i) {
            uint32_t buffer = 0;
            alSourceUnqueueBuffers(alSource, 1, &buffer);
            std::memset(mix[mixIndex], 0, OGG_CHUNK_BYTES);
            MixAll(mixedMembers, 1);
            alBufferData(buffer, format, mix[mixIndex], OGG_CHUNK_BYTES, rate);
            mixIndex ^= 1;
            alSourceQueueBuffers(alSource, 1, &buffer);
        }
        if (restart) {
            alSourcePlay(alSource);
            ++restarts;
        }
    }
    // Checked against the state read earlier in the pass. A request that does not fit it, such as
    // a pause on a stopped source, is dropped, having been cleared already.
    if (pause && state == AL_PLAYING) alSourcePause(alSource);
    if (resume && state == AL_PAUSED) alSourcePlay(alSource);
    return PASS_SLEEP;
}

// Adds the next chunk of each active, open member to the current mix half, which the caller must
// have zeroed, then refreshes the position and the playing flag.
void SOggSyncGroup::MixAll(int32_t count, int32_t chunks) {
    for (int32_t j = 0; j < count && j < capacity; ++j) {
        SOggChannel& member = members[j];
        bool active = false;
        {
            MutexGuard hold(&lock);
            active = member.active;
        }
        // A member added during this pass joins at the next one.
        if (!active || !member.decoderOpen) continue;
        for (int32_t c = 0; c < chunks; ++c) {
            ++member.buffersCompleted;
            // playedFrames decides where a member decodes from. A late member opened at frame 0
            // with playedFrames 48,000 is moved there, which keeps it aligned with the others.
            if (ov_pcm_tell(&member.decoder) != member.playedFrames && member.playedFrames <= member.length)
                ov_pcm_seek(&member.decoder, member.playedFrames);
            if (member.FillMix(mix[mixIndex], member.state == OGG_PLAYING_LOOPED, &errors, &lock) == 0)
                member.state = OGG_ENDED;
        }
        if (member.state == OGG_ENDED) EndMember(member);
    }
    UpdatePosition();
    UpdatePlaying();
}

// The furthest member gives the position, capped by the longest length: 50,000 played against a
// longest of 48,000 gives 48,000. A member not yet opened still has length INT64_MAX, so the cap
// has no effect until it is.
void SOggSyncGroup::UpdatePosition() {
    int64_t played = 0;
    int64_t longest = 0;
    MutexGuard hold(&lock);
    for (int32_t j = 0; j < memberCount; ++j) {
        played = std::max(played, members[j].playedFrames);
        longest = std::max(longest, members[j].length);
    }
    position = std::min(played, longest);
}

void SOggSyncGroup::UpdatePlaying() {
    MutexGuard hold(&lock);
    bool any = false;
    for (int32_t j = 0; j < memberCount; ++j) any = any || members[j].active;
    // A play or a stop the game asked for after this pass took its requests is the latest word:
    // the flag keeps it until the next pass carries it out, or a mix that began before the stop
    // would report the group playing on after it.
    if (!playRequest && !stopRequest) playing = any;
    // With no member active, the next pass stops the source. If the game posts a play before then,
    // both requests arrive together and the pass treats them as a restart.
    if (!any) stopRequest = true;
}

bool SOggSyncGroup::PollErrors() {
    // Print takes the lock itself, so it is called before the hold below.
    errors.Print(&lock, index);
    MutexGuard hold(&lock);
    return failed;
}

// Also valid when no worker was started, where it goes straight to Release.
void SOggSyncGroup::Stop() {
    if (started) {
        {
            MutexGuard hold(&lock);
            exitRequest = true;
        }
        Thread_StopAndDelete(worker);
        worker = nullptr;
        started = false;
        // Printed after the worker has ended, so messages from its last pass are included.
        errors.Print(&lock, index);
    }
    Release();
}
