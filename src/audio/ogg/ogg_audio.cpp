/*
 * Spreads the voice channels over worker threads and manages the sync groups, mostly by leaving
 * requests in records shared with the workers. A call on the game thread writes a command to a
 * channel, or a flag to a group, under that record's lock, and the worker acts on it later.
 * UpdateVoices closes the circle each frame by releasing voices whose channel went idle and
 * dropping failed groups. Init has to run before a channel can be served; until then ThreadOf
 * answers null and plays on a channel fail.
 */
#include "audio/ogg/ogg_audio.h"

#include <algorithm>

#include "audio/al/al_calls.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_streams.h"
#include "audio/audio_voices.h"
#include "audio/ogg/ogg_sync_group.h"
#include "audio/ogg/ogg_thread.h"
#include "audio/sound_records.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

namespace {

// The slot table grows by this many: a ninth group, with the first eight alive, takes it from 8 to
// 16.
constexpr int32_t kGroupGrowth = 8;

// Posts a request to a group's worker, under its lock.
void AskGroup(SOggSyncGroup* record, bool SOggSyncGroup::*request) {
    // Lets callers pass on the result of SyncGroup unchecked; a request to an unknown group is
    // dropped.
    if (record == nullptr) return;
    MutexGuard hold(&record->lock);
    record->*request = true;
}

} // namespace

COggAudio& Ogg_Player() {
    AudioEngine& engine = Audio_Engine();
    if (engine.ogg == nullptr) engine.ogg = new COggAudio();
    return *engine.ogg;
}

// May run again: the old workers are deleted and replaced, while existing sync groups keep their
// slots. The new workers are only records until ThreadOf starts them.
void COggAudio::Init(int32_t count, int32_t channels) {
    for (SOggThread* thread : threads) delete thread;
    threads.clear();
    threadCount = std::max(count, 1);
    // Rounds down so that the workers get equal shares: 130 channels over 4 workers become 128, 32
    // for each, and channels 128 and 129 are refused.
    channelCount = channels - channels % threadCount;
    for (int32_t t = 0; t < threadCount; ++t) {
        auto* thread = new SOggThread();
        thread->index = t;
        threads.push_back(thread);
    }
    if (groups.empty()) groups.assign(kGroupGrowth, nullptr);
}

// Channels are dealt out in turn: with 4 workers, channel 9 belongs to worker 1 (9 % 4) and is its
// slot 2 (9 / 4). The worker starts here on first use; if it cannot, the caller gets null, as for
// a channel out of range.
SOggThread* COggAudio::ThreadOf(int32_t channel) {
    if (threadCount <= 0 || channel < 0 || channel >= channelCount) return nullptr;
    SOggThread* thread = threads[static_cast<size_t>(channel % threadCount)];
    if (!thread->started && !thread->Start(threadCount, channelCount)) return nullptr;
    return thread;
}

int32_t COggAudio::PlaySound(cAudio_Sound* sound, CNoise* voice, int32_t group) {
    if (sound->streamed && sound->resolvedPath == nullptr) {
        OutputConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                              sound->fileName != nullptr ? sound->fileName : "");
        return -1;
    }
    if (group != -1) {
        SOggSyncGroup* record = SyncGroup(group);
        return record != nullptr ? record->Add(sound) : 0;
    }
    const int32_t channel = voice->sourceIndex;
    SOggThread* thread = ThreadOf(channel);
    SOggChannel* record = thread != nullptr ? thread->ChannelOf(channel, threadCount) : nullptr;
    // A voice left waiting for a channel that nothing serves would never be released.
    if (record == nullptr) return -1;
    {
        // The request is written whole under the lock, so the worker cannot pair the new command
        // with the previous sound or voice.
        MutexGuard hold(&thread->lock);
        uint8_t command = OGG_COMMAND_PLAY;
        if (sound->trackPosition > 0.0F) command |= OGG_COMMAND_SEEK;
        if (voice->loop) command |= OGG_COMMAND_LOOP;
        // Replaces the old command instead of adding to it, so a stop or a start-paused flag left
        // from the channel's last use does not affect this play.
        record->command = command;
        record->pendingSeek = sound->trackPosition;
        record->pendingSound = sound;
        record->pendingVoice = voice;
        record->listenerMask = voice->listenerMask;
        // Set now and not when the worker gets to it: UpdateVoices resets a voice whose channel is
        // inactive and would otherwise take this one away before it started.
        record->active = true;
        record->buffersCompleted = 0;
    }
    alBufferName(record->alBuffers[0], sound->fileName);
    alBufferName(record->alBuffers[1], sound->fileName);
    return channel / threadCount;
}

void COggAudio::StopChannel(int32_t channel) {
    SOggThread* thread = ThreadOf(channel);
    if (thread == nullptr) return;
    MutexGuard hold(&thread->lock);
    // Overwrites the whole command, so a play or seek still waiting there is cancelled too.
    if (SOggChannel* record = thread->ChannelOf(channel, threadCount)) record->command = OGG_COMMAND_STOP;
}

// A sounding source is paused directly. If it has not begun, the pause is added to the waiting
// play, and the channel then starts paused; with no play waiting, nothing happens.
void COggAudio::PauseChannel(int32_t channel) {
    SOggThread* thread = ThreadOf(channel);
    SOggChannel* record = thread != nullptr ? thread->ChannelOf(channel, threadCount) : nullptr;
    if (record == nullptr) return;
    const int32_t state = Ogg_SourceState(record->alSource);
    if (state == AL_PLAYING) {
        alSourcePause(record->alSource);
    } else if (state != AL_PAUSED) {
        MutexGuard hold(&thread->lock);
        if ((record->command & OGG_COMMAND_PLAY) != 0) record->command |= OGG_COMMAND_START_PAUSED;
    }
}

// Mirrors PauseChannel: a paused source plays on at once, and a play still waiting loses its
// start-paused flag. The listener mask is set just before alSourcePlay, as QueueAndPlay does, with
// 1 standing in when there is no voice.
void COggAudio::ResumeChannel(int32_t channel, CNoise* voice) {
    SOggThread* thread = ThreadOf(channel);
    SOggChannel* record = thread != nullptr ? thread->ChannelOf(channel, threadCount) : nullptr;
    if (record == nullptr) return;
    const int32_t state = Ogg_SourceState(record->alSource);
    if (state == AL_PAUSED) {
        alPlayListenerMask(static_cast<uint32_t>(voice != nullptr ? voice->listenerMask : 1));
        alSourcePlay(record->alSource);
    } else if (state != AL_PLAYING) {
        MutexGuard hold(&thread->lock);
        if ((record->command & OGG_COMMAND_PLAY) != 0)
            record->command = static_cast<uint8_t>(record->command & ~OGG_COMMAND_START_PAUSED);
    }
}

void COggAudio::SetChannelPosition(int32_t channel, float seconds) {
    SOggThread* thread = ThreadOf(channel);
    if (thread == nullptr) return;
    MutexGuard hold(&thread->lock);
    if (SOggChannel* record = thread->ChannelOf(channel, threadCount)) {
        // Added to the command, so a waiting play keeps its other flags: PLAY with LOOP becomes
        // PLAY with LOOP and SEEK.
        record->command |= OGG_COMMAND_SEEK;
        record->pendingSeek = seconds;
    }
}

SOggChannel* COggAudio::FindChannel(int32_t channel, int32_t group) {
    if (group == -1) {
        if (threadCount <= 0 || channel < 0 || channel >= channelCount) return nullptr;
        // Looks the worker up directly because ThreadOf would start it, and a mere query must not.
        SOggThread* thread = threads[static_cast<size_t>(channel % threadCount)];
        return thread->started ? thread->ChannelOf(channel, threadCount) : nullptr;
    }
    SOggSyncGroup* record = SyncGroup(group);
    if (record == nullptr) return nullptr;
    for (int32_t j = 0; j < record->capacity; ++j)
        if (record->members[j].boundChannel == channel) return &record->members[j];
    return nullptr;
}

// Null covers a negative number, one never handed out and a destroyed group's empty slot, so the
// group calls need only this one test.
SOggSyncGroup* COggAudio::SyncGroup(int32_t group) {
    if (group < 0 || group >= usedGroups || group >= static_cast<int32_t>(groups.size())) return nullptr;
    return groups[static_cast<size_t>(group)];
}

int32_t COggAudio::CreateSyncGroup(bool loop) {
    auto* group = new SOggSyncGroup();
    group->loop = loop;
    // The lowest free slot is reused: with groups 0 to 2 made and 1 destroyed, the next is 1 and
    // usedGroups stays 3.
    int32_t slot = 0;
    while (slot < usedGroups && groups[static_cast<size_t>(slot)] != nullptr) ++slot;
    if (slot >= static_cast<int32_t>(groups.size())) groups.resize(groups.size() + kGroupGrowth, nullptr);
    groups[static_cast<size_t>(slot)] = group;
    usedGroups = std::max(usedGroups, slot + 1);
    group->index = slot;
    // The group gets the size of one worker's share, 32 for 128 channels over 4 workers, or 0
    // before Init, where dividing would fail.
    group->Start(threadCount > 0 ? channelCount / threadCount : 0);
    return slot;
}

void COggAudio::DestroySyncGroup(int32_t group) {
    SOggSyncGroup* record = SyncGroup(group);
    if (record == nullptr) return;
    record->Stop();
    delete record;
    // The slot is emptied, not removed, since the numbers of the other groups are their positions
    // in the table.
    groups[static_cast<size_t>(group)] = nullptr;
}

void COggAudio::PlaySyncGroup(int32_t group) {
    SOggSyncGroup* record = SyncGroup(group);
    if (record == nullptr || record->memberCount <= 0) return;
    MutexGuard hold(&record->lock);
    record->playRequest = true;
    // Set together with the request, so IsSyncGroupPlaying answers true right after the call,
    // before the worker has acted.
    record->playing = true;
}

void COggAudio::StopSyncGroup(int32_t group) {
    SOggSyncGroup* record = SyncGroup(group);
    if (record == nullptr) return;
    MutexGuard hold(&record->lock);
    record->stopRequest = true;
    record->playing = false;
}

// Only posts the request; `playing` is not changed here, unlike in StopSyncGroup.
void COggAudio::PauseSyncGroup(int32_t group) { AskGroup(SyncGroup(group), &SOggSyncGroup::pauseRequest); }

void COggAudio::ResumeSyncGroup(int32_t group) { AskGroup(SyncGroup(group), &SOggSyncGroup::resumeRequest); }

bool COggAudio::IsSyncGroupPlaying(int32_t group) {
    SOggSyncGroup* record = SyncGroup(group);
    if (record == nullptr) return false;
    MutexGuard hold(&record->lock);
    return record->playing;
}

double COggAudio::GetSyncGroupTrackPos(int32_t group) {
    SOggSyncGroup* record = SyncGroup(group);
    if (record == nullptr) return -1.0;
    cAudio_Sound* first = nullptr;
    int64_t position = 0;
    {
        // Only copies are taken under the lock. GetStreamInfo below may open a file, which would
        // hold up the worker.
        MutexGuard hold(&record->lock);
        if (record->capacity > 0) first = record->members[0].pendingSound;
        position = record->position;
    }
    // Used when the group has no first sound or its rate cannot be found; it also keeps the
    // division from meeting zero.
    int32_t rate = 44100;
    if (first != nullptr) {
        if (first->sampleRate <= 0) GetStreamInfo(first);
        if (first->sampleRate > 0) rate = first->sampleRate;
    }
    int32_t offset = 0;
    if (record->alSource != 0) alGetSourcei(record->alSource, AL_SAMPLE_OFFSET, &offset);
    // Both parts count sample frames: position 88200 plus offset 4410 at 44100 Hz gives 2.1
    // seconds.
    return static_cast<double>(position + offset) / rate;
}

bool COggAudio::ChannelPlays(const cAudio_Sound* sound) {
    for (SOggThread* thread : threads) {
        if (!thread->started) continue;
        MutexGuard hold(&thread->lock);
        for (int32_t i = 0; i < thread->channelCount; ++i) {
            const SOggChannel& channel = thread->channels[i];
            // A posted play the worker has not taken yet shows only in pendingSound, so both
            // fields must be compared.
            if (channel.active && (channel.sound == sound || channel.pendingSound == sound)) return true;
        }
    }
    // A group plays its members again at its next play.
    for (int32_t g = 0; g < usedGroups; ++g) {
        SOggSyncGroup* group = groups[static_cast<size_t>(g)];
        if (group == nullptr) continue;
        MutexGuard hold(&group->lock);
        for (int32_t j = 0; j < group->memberCount; ++j)
            if (group->members[j].pendingSound == sound) return true;
    }
    return false;
}

void COggAudio::UpdateVoices(std::vector<CNoise*>& voices) {
    for (SOggThread* thread : threads) {
        if (!thread->started) continue;
        thread->PollErrors();
        for (int32_t i = 0; i < thread->channelCount; ++i) {
            SOggChannel& channel = thread->channels[i];
            // Leaving the loop here relies on boundChannel rising along a worker's channels: once
            // one lies past the voices, so do the rest.
            if (channel.boundChannel >= static_cast<int32_t>(voices.size())) break;
            CNoise* voice = voices[static_cast<size_t>(channel.boundChannel)];
            if (!voice->active || !voice->ogg) continue;
            bool active = false;
            {
                // The lock covers only the read of the flag, so Audio_ResetVoice runs without
                // holding up the worker.
                MutexGuard hold(&thread->lock);
                active = channel.active;
            }
            if (!active) Audio_ResetVoice(voice);
        }
    }
    // Comes after the release of idle voices, so a stream that has just finished no longer counts
    // as in use by them.
    Audio_FreeDestroyedStreams();
    for (int32_t g = 0; g < usedGroups; ++g) {
        SOggSyncGroup* group = groups[static_cast<size_t>(g)];
        if (group == nullptr) continue;
        // A true answer means the group failed. Destroying it deletes the record, so the loop must
        // move on without touching it.
        if (group->PollErrors()) {
            DestroySyncGroup(g);
            continue;
        }
        // The worker reads the members' volumes from its own copies, taken under the group's lock.
        MutexGuard hold(&group->lock);
        for (int32_t j = 0; j < group->memberCount; ++j)
            if (cAudio_Sound* sound = group->members[j].pendingSound) group->members[j].pendingVolume = sound->gain;
    }
}

void COggAudio::GetStreamInfo(cAudio_Sound* sound) {
    char path[1024] = {};
    if (sound->streamed && sound->resolvedPath == nullptr) {
        ResolveBundlePath(path, sizeof path, sound->fileName);
        if (BundleFileExists(sound->fileName)) sound->resolvedPath = String_Duplicate(path);
    }
    // A local channel that never gets AL buffers; its destructor closes the decoder on whichever
    // return is taken. No error text or lock is passed, as no worker shares it.
    SOggChannel probe;
    probe.sound = sound;
    if (sound->streamed) {
        if (sound->resolvedPath == nullptr) {
            OutputConsole->Output("can't find file for %s at %s\n", sound->fileName != nullptr ? sound->fileName : "",
                                  path);
            return;
        }
        if (!Ogg_OpenFile(sound->resolvedPath, &probe, nullptr, nullptr)) return;
    } else if (!probe.Open(nullptr, nullptr)) {
        return;
    }
    const vorbis_info* info = ov_info(&probe.decoder, -1);
    if (info == nullptr || info->rate <= 0) return;
    const ogg_int64_t total = ov_pcm_total(&probe.decoder, -1);
    // Frames over rate gives seconds: 441000 frames at 44100 Hz are 10. A stream whose total
    // cannot be told gets length 0. The earlier returns leave the sound's old values in place.
    sound->length = total == OV_EINVAL ? 0.0F : static_cast<float>(static_cast<double>(total) / info->rate);
    sound->sampleRate = static_cast<int32_t>(info->rate);
    sound->channels = info->channels;
}

void COggAudio::Shutdown() {
    for (SOggThread* thread : threads) delete thread;
    threads.clear();
    // With a count of 0, ThreadOf and FindChannel refuse every channel before they index the
    // emptied list.
    threadCount = 0;
    for (SOggSyncGroup*& group : groups) {
        delete group;
        group = nullptr;
    }
}

// Blocks the caller until each running worker has acknowledged. Workers that never started or no
// longer run are skipped, since they could not answer and the wait would not end.
void COggAudio::Suspend() {
    suspended.store(true);
    for (SOggThread* thread : threads) {
        if (!thread->started || !thread->workerRunning) continue;
        while (!thread->suspendAcknowledged.load()) Thread_Sleep(1);
        OutputConsole->Output("Ogg thread %d suspended\n", thread->index);
    }
}

void COggAudio::Resume() { suspended.store(false); }
