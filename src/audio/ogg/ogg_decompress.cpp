// Whole decoding of a sound's Ogg bytes at load.
#include <bit>
#include <cstdint>

#include "audio/al/al_calls.h"
#include "audio/audio_voices.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_channel.h"
#include "audio/sound_records.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

// Decodes the whole stream from memory into one block and wraps it in an AL buffer; returns the
// buffer's name, or 0 on failure. On success the block is left allocated, since the buffer goes on
// using it, while the failures after the allocation free it.
uint32_t DecompressOgg(cAudio_Sound* sound) {
    if (sound == nullptr || sound->compressedData == nullptr) return 0;
    const char* name = sound->fileName != nullptr ? sound->fileName : "";
    OutputConsole->Output("Decoding ogg %s ...\n", name);
    SOggChannel source;
    // This local channel stands in for a playing one: the memory callbacks reach the bytes through
    // its sound, which must be set before the open because opening already reads the headers.
    source.sound = sound;
    if (int result = ov_open_callbacks(&source, &source.decoder, nullptr, 0, kOggMemoryCallbacks); result != 0) {
        OutputConsole->Output("Error %d opening ogg stream for %s\n", result, name);
        return 0;
    }
    source.decoderOpen = true;
    const vorbis_info* info = ov_info(&source.decoder, -1);
    const int32_t channels = info != nullptr ? info->channels : 0;
    // The block holds 16-bit mono or stereo; other layouts would be read past its end.
    if (channels < 1 || channels > 2) {
        OutputConsole->Output("Ogg %s has %d channels: only mono and stereo sounds are decoded\n", name, channels);
        return 0;
    }
    const ogg_int64_t frames = ov_pcm_total(&source.decoder, -1);
    if (frames <= 0) {
        OutputConsole->Output("Ogg %s has no known length: it is not decoded\n", name);
        return 0;
    }
    // Two bytes per sample: 44,100 stereo frames need 44,100 * 2 * 2 = 176,400 bytes.
    const int64_t size = frames * 2 * channels;
    // A size above INT32_MAX is not allocated and takes the same error path as a failed
    // allocation, because the byte count is later passed on as an int32_t.
    auto* block = size <= INT32_MAX ? static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(size))) : nullptr;
    if (block == nullptr) {
        OutputConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n",
                              static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX)), name);
        return 0;
    }
    const int bigEndian = std::endian::native == std::endian::big ? 1 : 0;
    int64_t total = 0;
    // ov_read may return far less than asked, so the loop goes on from the bytes already written.
    // The arguments 2 and 1 ask for signed 16-bit samples.
    while (total < size) {
        int link = 0;
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(size - total, 1 << 20));
        const long got = ov_read(&source.decoder, reinterpret_cast<char*>(block + total), want, bigEndian, 2, 1, &link);
        // An error ends the decoding but keeps what came before it: a shortfall is logged below
        // and the buffer is made from the `total` bytes decoded.
        if (got < 0) {
            OutputConsole->Output("ov_read error: %d\n", static_cast<int>(got));
            break;
        }
        if (got == 0) break;
        total += got;
    }
    if (total != size)
        OutputConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int32_t>(total),
                              static_cast<int32_t>(size));
    // A buffer without samples would hold a block nothing frees.
    if (total == 0) {
        MemoryManager_Free(block);
        return 0;
    }
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, static_cast<int32_t>(total),
                 static_cast<int32_t>(info->rate));
    if (Audio_CheckError("DecompressOgg: alBufferData") != AL_NO_ERROR || buffer == 0) {
        if (buffer != 0) alDeleteBuffers(1, &buffer);
        MemoryManager_Free(block);
        return 0;
    }
    return buffer;
}
