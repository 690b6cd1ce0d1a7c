#include "audio/buffer_sounds.h"

#include <algorithm>

#include "audio/al/al_calls.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "foundation/text/console.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
constexpr int32_t kTableGrowth = 16;

// The first free slot, the table grown by 16 when none is.
size_t FreeSlot(std::vector<cAudio_Sound*>& table) {
    auto free = std::find(table.begin(), table.end(), nullptr);
    if (free != table.end()) return static_cast<size_t>(free - table.begin());
    const size_t slot = table.size();
    table.resize(slot + kTableGrowth, nullptr);
    return slot;
}

// Frees a slot whose sound was never handed out (no reference taken yet).
void DropSlot(size_t slot) {
    std::vector<cAudio_Sound*>& table = Audio_Engine().bufferSounds;
    delete table[slot];
    table[slot] = nullptr;
}

} // namespace

int32_t Audio_BufferSoundFormat(int32_t format, int32_t channels) {
    const bool stereo = channels == 1;
    if (format == kFormatU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    if (format == kFormatS16) return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    return 0;
}

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (format != kFormatU8 && format != kFormatS16) {
        ReportRuntimeError("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    IBuffer* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr) {
        OutputConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
        return -1;
    }
    if (buffer->kind == BUFFER_GROW) {
        OutputConsole->Output("audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n");
        return -1;
    }
    if (buffer->usedSize == 0) {
        OutputConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
        return -1;
    }
    rate = std::clamp(rate, 1000, 48000);
    if (channels < 0 || channels > 2) {
        ReportRuntimeError("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    offset = std::max(offset, 0);
    // In 64 bits: a large length must not wrap past the check; a negative one is never enough.
    if (length < 0 || static_cast<int64_t>(buffer->usedSize) < static_cast<int64_t>(offset) + length) {
        OutputConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d "
                              "length %d",
                              offset, length);
        return -1;
    }
    if (length == 0) length = buffer->usedSize - offset;

    AudioEngine& engine = Audio_Engine();
    const size_t slot = FreeSlot(engine.bufferSounds);
    auto* sound = new cAudio_Sound();
    engine.bufferSounds[slot] = sound;
    uint32_t name = 0;
    alGenBuffers(1, &name);
    if (Audio_CheckError("Audio_CreateBufferSound(1)") != AL_NO_ERROR || name == 0) {
        DropSlot(slot);
        return -1;
    }
    sound->alBuffer = static_cast<int32_t>(name);
    const int32_t alFormat = Audio_BufferSoundFormat(format, channels);
    alBufferData(name, alFormat, buffer->data + offset, length, rate);
    if (Audio_CheckError("Audio_CreateBufferSound(2)") != AL_NO_ERROR) {
        DropSlot(slot);
        OutputConsole->Output(
            "audio_create_buffer_sound: can't create buffer from this data - please check the parameters");
        return -1;
    }
    sound->channels = channels == 1 ? 2 : 1;
    sound->sampleRate = rate;
    const int32_t bytesPerSample = format == kFormatU8 ? 1 : 2;
    sound->length = static_cast<float>(length / (bytesPerSample * sound->channels)) / static_cast<float>(rate);
    sound->bufferIndex = bufferId;
    buffer->IncRef();
    return AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
}

int32_t Audio_FreeBufferSound(int32_t id) {
    std::vector<cAudio_Sound*>& table = Audio_Engine().bufferSounds;
    const int64_t slot = static_cast<int64_t>(id) - AUDIO_BUFFER_SOUND_BASE;
    if (slot < 0 || slot >= static_cast<int64_t>(table.size()) || table[static_cast<size_t>(slot)] == nullptr) return 0;
    cAudio_Sound* sound = table[static_cast<size_t>(slot)];
    // Stopped first: the sources let go of the AL buffer, which can then be deleted. A voice that
    // finished on an emitter was let go of without its source's buffer being cleared.
    for (CNoise* voice : Audio_Engine().voices) {
        if (voice->soundId != id) continue;
        if (voice->active) Audio_StopVoice(voice, true);
        else if (uint32_t source = Audio_VoiceSource(voice)) alSourcei(source, AL_BUFFER, 0);
    }
    const uint32_t name = sound->alBuffer > 0 ? static_cast<uint32_t>(sound->alBuffer) : 0;
    const int32_t bufferIndex = sound->bufferIndex;
    table[static_cast<size_t>(slot)] = nullptr;
    delete sound;
    // An AL buffer still waiting in a play queue outlives its sound and goes on reading the game
    // buffer from the mixer thread: the reference stays, so that the bytes are neither deleted nor
    // resized under it.
    if (name != 0 && alIsBuffer(name)) {
        alGetError();
        return 1;
    }
    if (IBuffer* buffer = Buffer_Get(bufferIndex)) buffer->DecRef();
    return 1;
}

int32_t Audio_FindBufferSound(uint32_t alBuffer) {
    const std::vector<cAudio_Sound*>& table = Audio_Engine().bufferSounds;
    for (size_t slot = 0; slot < table.size(); ++slot)
        if (table[slot] != nullptr && table[slot]->alBuffer == static_cast<int32_t>(alBuffer))
            return AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
    return -1;
}

void Audio_FreeBufferSounds() {
    std::vector<cAudio_Sound*>& table = Audio_Engine().bufferSounds;
    for (size_t slot = 0; slot < table.size(); ++slot) Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot));
    table.clear();
}
