// The sound-asset and name tables, the SOND, AGRP and AUDO readers and the preparation of sounds.
#include "audio/sound_assets.h"

#include <cstdio>
#include <cstring>

#include "audio/al/al_calls.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_streams.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/sound_hardware.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/text/console.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

// The last field read is the four bytes at offset 32, which end at 36.
constexpr uint32_t kSondEntryBytes = 36;

// The three kind flags: streamed, compressed, decompress at load.
void SetKind(cAudio_Sound* sound, int32_t kind) {
    // Kinds 1 to 100 set both streamed and compressed, 102 sets compressed alone and 103 sets
    // decompressAtLoad alone. Other kinds, such as 0 or 101, leave all three off, and
    // Audio_PrepareSound then loads the data as a WAV.
    sound->streamed = kind >= 1 && kind <= 100;
    sound->compressed = (kind >= 1 && kind <= 100) || kind == 102;
    sound->decompressAtLoad = kind == 103;
}

// The record and both of its texts are checked before the sound is made, so an entry that fails
// leaves its slot null and nothing to free.
bool ReadSound(const uint8_t* body, uint32_t length, uint32_t offset, int32_t slot) {
    AudioEngine& engine = Audio_Engine();
    char what[96];
    std::snprintf(what, sizeof what, "entry of sound %d", slot);
    const uint8_t* entry = Chunk_CheckRecord("SOND", body, length, offset, kSondEntryBytes, what);
    if (entry == nullptr) return false;
    const char* name = nullptr;
    std::snprintf(what, sizeof what, "the SOND chunk's name of sound %d", slot);
    if (!Package_CheckText(Package_ReadU32(entry), what, &name)) return false;
    const char* fileName = nullptr;
    std::snprintf(what, sizeof what, "the SOND chunk's file name of sound %d", slot);
    if (!Package_CheckText(Package_ReadU32(entry + 12), what, &fileName)) return false;
    auto* sound = new cAudio_Sound();
    // Has to be the sound's own copy, because the destructor frees it.
    sound->fileName = String_Duplicate(fileName);
    sound->gain = Package_ReadF32(entry + 20);
    sound->pitch = 1.0F;
    sound->group = static_cast<int32_t>(Package_ReadU32(entry + 28));
    sound->audoIndex = static_cast<int32_t>(Package_ReadU32(entry + 32));
    sound->alBuffer = 0;
    sound->length = -1.0F;
    SetKind(sound, static_cast<int32_t>(Package_ReadU32(entry + 4)));
    engine.sounds[static_cast<size_t>(slot)] = sound;
    MemoryManager_Free(engine.names[static_cast<size_t>(slot)]);
    engine.names[static_cast<size_t>(slot)] = String_Duplicate(name);
    return true;
}

} // namespace

cAudio_Sound::~cAudio_Sound() {
    MemoryManager_Free(fileName);
    MemoryManager_Free(resolvedPath);
    // The test for a name above 0 covers both 0, no buffer made yet, and -1, the mark left by
    // Audio_FreeSoundBuffer. alIsBuffer then keeps a name that OpenAL no longer knows from being
    // deleted.
    if (alBuffer > 0 && alIsBuffer(static_cast<uint32_t>(alBuffer))) {
        const uint32_t id = static_cast<uint32_t>(alBuffer);
        alDeleteBuffers(1, &id);
    }
    alBuffer = -1;
}

bool Audio_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    DebugConsole->Output("Audio_Load()\n");
    if (!Chunk_CheckSize("SOND", length, 4, "the slot count")) return false;
    const uint32_t slots = Package_ReadU32(body);
    char what[64];
    std::snprintf(what, sizeof what, "the slot list of %u sounds", slots);
    // The product is taken in 64 bits. A count of 0x40000000 asks for 4294967300 bytes and fails,
    // where 32 bits would wrap to 4 and pass.
    if (!Chunk_CheckSize("SOND", length, 4 + 4ull * slots, what)) return false;
    AudioEngine& engine = Audio_Engine();
    // All former sounds go here, so no voice, group list or other holder may still use a pointer
    // to one of them when the package is loaded again.
    for (cAudio_Sound* sound : engine.sounds) delete sound;
    engine.sounds.assign(slots, nullptr);
    for (char* name : engine.names) MemoryManager_Free(name);
    engine.names.assign(slots, nullptr);
    for (uint32_t i = 0; i < slots; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        // An offset of 0 is an empty slot and stays null, which keeps each sound's id equal to its
        // place in the list. When an entry fails, the sounds read before it remain in the table.
        if (offset != 0 && !ReadSound(body, length, offset, static_cast<int32_t>(i))) return false;
    }
    return true;
}

void AudioGroup_CreateTable(int32_t count) {
    AudioEngine& engine = Audio_Engine();
    for (int32_t i = 0; i < count; ++i) {
        auto* group = new CAudioGroup();
        group->id = i;
        engine.groups.push_back(group);
    }
}

void AudioGroup_SetName(int32_t group, const char* name) {
    AudioEngine& engine = Audio_Engine();
    if (group < 0 || group >= static_cast<int32_t>(engine.groups.size())) return;
    CAudioGroup* record = engine.groups[static_cast<size_t>(group)];
    MemoryManager_Free(record->name);
    record->name = String_Duplicate(name);
}

bool AudioGroup_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    DebugConsole->Output("AudioGroup_Load()\n");
    // Groups exist only for the audio engine; without it every sound is of group 0.
    if (!GameSettings_Get().audioEngine) return true;
    if (!Chunk_CheckSize("AGRP", length, 4, "the group count")) return false;
    const uint32_t count = Package_ReadU32(body);
    char what[96];
    std::snprintf(what, sizeof what, "the entry list of %u audio groups", count);
    if (!Chunk_CheckSize("AGRP", length, 4 + 4ull * count, what)) return false;
    // Names are checked before the table is made, so a damaged chunk leaves no half table.
    std::vector<const char*> names(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        if (offset == 0) continue;
        std::snprintf(what, sizeof what, "entry of audio group %u", i);
        const uint8_t* entry = Chunk_CheckRecord("AGRP", body, length, offset, 4, what);
        if (entry == nullptr) return false;
        std::snprintf(what, sizeof what, "the AGRP chunk's name of audio group %u", i);
        if (!Package_CheckText(Package_ReadU32(entry), what, &names[i])) return false;
    }
    if (count == 0) return true;
    // Taken before the table grows, because AudioGroup_CreateTable appends: with 2 groups present,
    // entry 0 names the group at place 2.
    const int32_t first = static_cast<int32_t>(Audio_Engine().groups.size());
    AudioGroup_CreateTable(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) AudioGroup_SetName(first + static_cast<int32_t>(i), names[i]);
    return true;
}

// Points each sound of one group at its data. The body holds a count and a list of offsets, and
// the offsets are counted from base, not from the body. All of them are checked before a sound is
// changed, so a false return leaves the sounds as they were.
bool Audio_WAVs(const uint8_t* body, uint32_t length, const uint8_t* base, uint64_t fileLength, int32_t group) {
    DebugConsole->Output("Audio_WAVs()\n");
    if (length < 4) return false;
    const uint32_t count = Package_ReadU32(body);
    if (4 + 4ull * count > length) return false;
    // Every entry the table names must lie in the file, its length word and its bytes.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        if (offset == 0) continue;
        if (offset + 4ull > fileLength) return false;
        // The length word may be read because the test above has shown that its four bytes lie in
        // the file. The sum is 64 bits wide, so a huge length can't wrap past the test.
        if (offset + 4ull + Package_ReadU32(base + offset) > fileLength) return false;
    }
    AudioEngine& engine = Audio_Engine();
    for (cAudio_Sound* sound : engine.sounds) {
        if (sound == nullptr) continue;
        if (engine.groups.empty()) sound->group = 0;
        // Sounds of other groups keep the data pointer they have.
        if (sound->group != group) continue;
        // An index outside the table leaves the sound without data.
        if (sound->audoIndex < 0 || static_cast<uint32_t>(sound->audoIndex) >= count) {
            sound->encoded = nullptr;
            continue;
        }
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * static_cast<uint32_t>(sound->audoIndex));
        // Points at the length word, with the bytes 4 further on, as Audio_PrepareSound expects.
        // Nothing is copied, so the memory at base must stay in place for as long as the sounds
        // use it. For index 3 the offset is read at body + 16.
        sound->encoded = offset != 0 ? base + offset : nullptr;
    }
    return true;
}

bool Audio_AudoChunk(uint8_t* body, uint32_t length, uint8_t* image) {
    if (!Chunk_CheckSize("AUDO", length, 4, "the entry count")) return false;
    const uint32_t count = Package_ReadU32(body);
    char what[96];
    std::snprintf(what, sizeof what, "the entry list of %u sounds", count);
    if (!Chunk_CheckSize("AUDO", length, 4 + 4ull * count, what)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        if (offset == 0) continue;
        std::snprintf(what, sizeof what, "entry of sound data %u", i);
        // The length word is checked first, because the second check reads it to learn how many
        // bytes must follow.
        const uint8_t* entry = Chunk_CheckRecord("AUDO", body, length, offset, 4, what);
        if (entry == nullptr) return false;
        std::snprintf(what, sizeof what, "bytes of sound data %u", i);
        if (Chunk_CheckRecord("AUDO", body, length, offset + 4ull, Package_ReadU32(entry), what) == nullptr) return false;
    }
    // The same table is now checked against the whole image, from whose start the offsets count,
    // and is given to the sounds of group 0.
    return Audio_WAVs(body, length, image, g_PackageImage.size, 0);
}

// Turns an id of any kind of sound into its record by the range it lies in. The result is null for
// an empty slot as well as for an id outside the tables, so callers have to test it.
cAudio_Sound* Audio_GetSound(int32_t id) {
    AudioEngine& engine = Audio_Engine();
    // The asset table is asked first, so an id below its size is an asset whatever the ranges
    // below say. It must stay smaller than AUDIO_BUFFER_SOUND_BASE, or it would hide buffer
    // sounds.
    if (id >= 0 && id < static_cast<int32_t>(engine.sounds.size())) return engine.sounds[static_cast<size_t>(id)];
    const auto slotOf = [id](const std::vector<cAudio_Sound*>& table, int32_t base) -> cAudio_Sound* {
        const int64_t slot = static_cast<int64_t>(id) - base;
        return slot >= 0 && slot < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(slot)] : nullptr;
    };
    if (id >= AUDIO_BUFFER_SOUND_BASE && id < AUDIO_QUEUE_BASE) return slotOf(engine.bufferSounds, AUDIO_BUFFER_SOUND_BASE);
    // Id 200002, for example, is slot 2 of the play queues.
    if (id >= AUDIO_QUEUE_BASE && id < AUDIO_STREAM_BASE) return slotOf(engine.playQueues, AUDIO_QUEUE_BASE);
    if (id >= AUDIO_STREAM_BASE && id < AUDIO_VOICE_BASE) return Audio_GetStream(id);
    return nullptr;
}

int32_t Audio_SoundCount() { return static_cast<int32_t>(Audio_Engine().sounds.size()); }

int32_t Audio_FindSoundByName(const char* name) {
    if (name == nullptr) return -1;
    const std::vector<char*>& names = Audio_Engine().names;
    // Searches from the end, so when two sounds share a name the higher index is found. The
    // comparison is case-sensitive, and empty slots have a null name.
    for (int32_t i = static_cast<int32_t>(names.size()) - 1; i >= 0; --i) {
        const char* candidate = names[static_cast<size_t>(i)];
        if (candidate != nullptr && std::strcmp(candidate, name) == 0) return i;
    }
    return -1;
}

const char* Audio_GetSoundName(int32_t index) {
    const std::vector<char*>& names = Audio_Engine().names;
    // The text belongs to the table and is freed by the next Audio_Load, so a caller that keeps it
    // longer needs a copy.
    return index >= 0 && index < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(index)] : nullptr;
}

// Rebuilds the lists from nothing, so it can be called again after sounds or their groups change.
// The first pass counts the sounds of each group and the second adds them; soundCount and
// soundsAdded end up equal. A sound whose group is out of range is in no list. The groups hold
// plain pointers, and the sounds stay owned by the engine's table.
void AudioGroup_AssignSounds() {
    AudioEngine& engine = Audio_Engine();
    const int32_t groups = static_cast<int32_t>(engine.groups.size());
    for (CAudioGroup* group : engine.groups) {
        group->soundCount = 0;
        group->soundsAdded = 0;
        group->sounds.clear();
    }
    for (cAudio_Sound* sound : engine.sounds)
        if (sound != nullptr && sound->group >= 0 && sound->group < groups)
            ++engine.groups[static_cast<size_t>(sound->group)]->soundCount;
    for (cAudio_Sound* sound : engine.sounds) {
        if (sound == nullptr || sound->group < 0 || sound->group >= groups) continue;
        CAudioGroup* group = engine.groups[static_cast<size_t>(sound->group)];
        group->sounds.push_back(sound);
        ++group->soundsAdded;
    }
}

void Audio_PrepareSound(cAudio_Sound* sound, int32_t group) {
    if (g_CommandLine.noAudio || sound == nullptr || sound->encoded == nullptr) return;
    // Without groups the sound is moved to group 0 and prepared whatever group was asked for;
    // otherwise a sound of another group is left alone.
    if (Audio_Engine().groups.empty()) sound->group = 0;
    else if (sound->group != group) return;
    const uint32_t length = Package_ReadU32(sound->encoded);
    const uint8_t* bytes = sound->encoded + 4;
    // Must be tested before compressed, since kinds 1 to 100 set both flags. A streamed sound gets
    // no buffer here; just its resolved path is dropped.
    if (sound->streamed) {
        MemoryManager_Free(sound->resolvedPath);
        sound->resolvedPath = nullptr;
    } else if (sound->decompressAtLoad || sound->compressed) {
        // Ogg bytes: played by the Ogg player from memory, or decoded whole now into a buffer that
        // owns its samples.
        sound->compressedData = bytes;
        // The data pointer refers to the package's bytes without a copy, so they must outlive the
        // sound's playing.
        sound->compressedLength = static_cast<int32_t>(length);
        if (sound->decompressAtLoad) {
            // When decoding gives 0, alBuffer keeps its value and the compressed bytes stay set.
            if (const uint32_t buffer = DecompressOgg(sound)) {
                sound->alBuffer = static_cast<int32_t>(buffer);
                alBufferOwnData(buffer);
            }
        }
    } else {
        const uint32_t buffer = SoundHardware_LoadWAV(bytes, length);
        // alBuffer changes just when a buffer was made and OpenAL reports no error; otherwise it
        // keeps its former value, which is 0 after Audio_Load.
        if (alGetError() == AL_NO_ERROR && buffer != 0) sound->alBuffer = static_cast<int32_t>(buffer);
    }
}

void Audio_PrepareSounds() {
    AudioEngine& engine = Audio_Engine();
    if (g_CommandLine.noAudio || !engine.on) return;
    // The group lists are filled first. AUDO must have been read by then, as a sound without
    // encoded data is skipped, and with groups present the loop prepares those of group 0.
    AudioGroup_AssignSounds();
    for (cAudio_Sound* sound : engine.sounds)
        if (sound != nullptr) Audio_PrepareSound(sound, 0);
}

void Audio_FreeSoundBuffer(cAudio_Sound* sound) {
    if (sound == nullptr) return;
    if (sound->alBuffer > 0 && alIsBuffer(static_cast<uint32_t>(sound->alBuffer))) {
        const uint32_t id = static_cast<uint32_t>(sound->alBuffer);
        // OpenAL refuses to delete a buffer that is still attached to a source, so voices playing
        // this sound have to be stopped and let go of it first.
        alDeleteBuffers(1, &id);
    }
    // Set even when nothing was deleted, so a second call, or the destructor later, finds no name
    // to delete.
    sound->alBuffer = -1;
}
