/*
 * Loads and unloads audio groups in the background, moving each through unloaded, loading, loaded
 * and unloading. AudioGroup_LoadFile checks the file and starts a thread that prepares the sounds
 * and counts progress; AudioGroup_Unload merely asks the voices to stop. AudioGroup_Update must be
 * called repeatedly, because it completes both: it marks finished loads as loaded and queues their
 * event, and frees a group's data once no voice uses it. Group 0 has no file of its own here and
 * always counts as loaded.
 */
#include "audio/audio_groups.h"

#include <cstdio>
#include <cstring>

#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "audio/sound_assets.h"
#include "data/ds/text/async_maps.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/thread.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"
#include "script/package/package_bytes.h"

namespace {

// Indexed by the group's state number, so the names must stay in the order of the state constants.
const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

CAudioGroup* Group(int32_t group) {
    AudioEngine& engine = Audio_Engine();
    if (group < 0 || group >= static_cast<int32_t>(engine.groups.size())) return nullptr;
    return engine.groups[static_cast<size_t>(group)];
}

void SetState(CAudioGroup* group, int32_t state) {
    group->state = state;
    OutputConsole->Output("Audio group %d -> %s\n", group->id, kStateNames[state]);
}

// Whole-number percentage, rounded down: three sounds give 33, 66 and 100. A group without sounds
// counts as 100, which also avoids dividing by zero.
void AddProgress(CAudioGroup* group) {
    if (group == nullptr) return;
    ++group->loadedCount;
    const int32_t percent = group->soundCount > 0 ? group->loadedCount * 100 / group->soundCount : 100;
    if (group->loadThread != nullptr) {
        // The load thread writes the percentage while AudioGroup_GetProgress may read it from
        // another thread, so both take this lock.
        MutexGuard hold(group->loadThread->lock);
        group->percent = percent;
    } else {
        group->percent = percent;
    }
}

// The thread works on the group record itself, which must outlive it; AudioGroup_FreeTable joins
// before deleting.
int ThreadMain(Thread* thread) {
    AudioGroup_LoadSounds(static_cast<CAudioGroup*>(thread->userData)->id);
    return 0;
}

} // namespace

// Runs on the load thread, or on the caller's when no thread could be started. It walks the
// engine's whole sound table, so that table must not change while a load is running.
void AudioGroup_LoadSounds(int32_t group) {
    AudioEngine& engine = Audio_Engine();
    CAudioGroup* record = Group(group);
    for (cAudio_Sound* sound : engine.sounds) {
        if (sound == nullptr || sound->group != group) continue;
        Audio_PrepareSound(sound, group);
        AddProgress(record);
    }
}

void AudioGroup_AddProgress(int32_t group) { AddProgress(Group(group)); }

// True means the load has begun, not that it is complete. A group that is not unloaded is refused,
// so a second call during a load changes nothing.
bool AudioGroup_LoadFile(int32_t group) {
    CAudioGroup* record = group >= 1 ? Group(group) : nullptr;
    if (record == nullptr || record->soundCount <= 0 || record->state != AUDIO_GROUP_UNLOADED) return false;
    char name[128];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", group);
    int32_t size = 0;
    uint8_t* data = LoadBundleFile(name, &size);
    if (data == nullptr) {
        OutputConsole->Output("Failed to load %s\n", name);
        return false;
    }
    // The chunk's tag sits at byte 8, its length at byte 12 and its data from byte 16, so nothing
    // is read from a file shorter than 16 bytes.
    const uint32_t chunkLength = size >= 16 ? Package_ReadU32(data + 12) : 0;
    // The size test comes first to guard the tag comparison. The sum is done in 64 bits: a length
    // of 0xfffffff0 plus 16 would wrap to 0 in 32 bits and pass.
    if (size < 16 || chunkLength == 0 || std::memcmp(data + 8, "AUDO", 4) != 0 ||
        16ull + chunkLength > static_cast<uint64_t>(size) ||
        !Audio_WAVs(data + 16, chunkLength, data, static_cast<uint64_t>(size), group)) {
        OutputConsole->Output("Format error loading %s\n", name);
        MemoryManager_Free(data);
        return false;
    }
    // The group owns the file's bytes from here until AudioGroup_Update or AudioGroup_FreeTable
    // frees them.
    record->fileData = data;
    // State and counters are set before the thread starts; resetting them later could wipe out
    // progress it had already made.
    if (record->state != AUDIO_GROUP_LOADING) SetState(record, AUDIO_GROUP_LOADING);
    record->loadedCount = 0;
    record->percent = 0;
    if (record->loadThread == nullptr) record->loadThread = Thread_New();
    record->threadStarted =
        Thread_Start(record->loadThread, ThreadMain, record, "Audio group load thread", THREAD_PRIORITY_NORMAL);
    // Without a thread the sounds are prepared here and the call blocks. The group still turns
    // loaded in AudioGroup_Update, so the event is queued the same way.
    if (!record->threadStarted) AudioGroup_LoadSounds(group);
    return true;
}

// Accepts just a loaded group, so a running load cannot be unloaded. The memory stays until
// AudioGroup_Update finds the group idle.
bool AudioGroup_Unload(int32_t group) {
    CAudioGroup* record = group >= 1 ? Group(group) : nullptr;
    if (record == nullptr || record->state != AUDIO_GROUP_LOADED) return false;
    SetState(record, AUDIO_GROUP_UNLOADING);
    AudioGroup_StopAll(group);
    return true;
}

bool AudioGroup_IsLoaded(int32_t group) {
    if (group == 0) return true;
    CAudioGroup* record = Group(group);
    return record != nullptr && record->state == AUDIO_GROUP_LOADED;
}

bool AudioGroup_IsLoading(int32_t group) {
    const CAudioGroup* record = group >= 1 ? Group(group) : nullptr;
    return record != nullptr && record->state == AUDIO_GROUP_LOADING;
}

// Can return 100 while the group is still loading, since the state changes at a later
// AudioGroup_Update. Wait for the event or AudioGroup_IsLoaded before relying on the sounds.
double AudioGroup_GetProgress(int32_t group) {
    if (group == 0) return 100.0;
    CAudioGroup* record = Group(group);
    if (record == nullptr) return 0.0;
    if (record->state == AUDIO_GROUP_LOADED) return 100.0;
    if (record->state != AUDIO_GROUP_LOADING || record->loadThread == nullptr) return 0.0;
    MutexGuard hold(record->loadThread->lock);
    return record->percent;
}

const char* AudioGroup_GetName(int32_t group) {
    CAudioGroup* record = Group(group);
    return record != nullptr && record->name != nullptr ? record->name : "<undefined>";
}

void AudioGroup_StopAll(int32_t group) {
    AudioEngine& engine = Audio_Engine();
    if (g_CommandLine.noAudio || !engine.on) return;
    for (CNoise* voice : engine.voices) {
        if (!voice->active) continue;
        cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (sound != nullptr && sound->group == group) Audio_StopVoice(voice, false);
    }
}

void AudioGroup_SetGain(int32_t group, float gain, int32_t milliseconds) {
    for (int32_t id = 0; id < Audio_SoundCount(); ++id) {
        cAudio_Sound* sound = Audio_GetSound(id);
        if (sound != nullptr && sound->group == group) Audio_SetSoundGain(id, gain, milliseconds);
    }
}

// A voice told to stop counts as busy until its active flag drops, which keeps AudioGroup_Update
// from freeing buffers it may still be playing.
bool AudioGroup_IsIdle(int32_t group) {
    for (CNoise* voice : Audio_Engine().voices) {
        if (!voice->active) continue;
        cAudio_Sound* sound = Audio_GetSound(voice->soundId);
        if (sound != nullptr && sound->group == group) return false;
    }
    return true;
}

void AudioGroup_Update() {
    AudioEngine& engine = Audio_Engine();
    // Starts at 1 because group 0 is neither loaded nor unloaded through this path.
    for (size_t i = 1; i < engine.groups.size(); ++i) {
        CAudioGroup* group = engine.groups[i];
        if (group->state == AUDIO_GROUP_UNLOADING) {
            if (!AudioGroup_IsIdle(group->id)) continue;
            // The AL buffers go first and the sounds' encoded pointers are cleared next, so that
            // no sound is left pointing into the file data freed below.
            for (cAudio_Sound* sound : group->sounds) Audio_FreeSoundBuffer(sound);
            for (cAudio_Sound* sound : group->sounds) sound->encoded = nullptr;
            MemoryManager_Free(group->fileData);
            group->fileData = nullptr;
            SetState(group, AUDIO_GROUP_UNLOADED);
        } else if (group->state == AUDIO_GROUP_LOADING && group->loadThread != nullptr &&
                   !group->loadThread->running.load()) {
            SetState(group, AUDIO_GROUP_LOADED);
            // The thread is no longer running, so the join just collects it. It is skipped when
            // the sounds were prepared on the caller's thread.
            if (group->threadStarted) Thread_Join(group->loadThread);
            const int32_t map = CreateDsMap(2, "type", 0.0, "audiogroup_load", "group_id",
                                            static_cast<double>(group->id), nullptr);
            QueueAsyncEvent(map, ASYNC_SAVE_LOAD);
        }
    }
}

void AudioGroup_FreeTable() {
    AudioEngine& engine = Audio_Engine();
    for (CAudioGroup* group : engine.groups) {
        if (group->loadThread != nullptr) {
            // A load still running prepares sounds of the tables about to go: it ends first.
            if (group->threadStarted) Thread_Join(group->loadThread);
            Thread_StopAndDelete(group->loadThread);
        }
        MemoryManager_Free(group->fileData);
        MemoryManager_Free(group->name);
        delete group;
    }
    engine.groups.clear();
}
