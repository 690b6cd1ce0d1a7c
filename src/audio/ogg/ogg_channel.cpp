/*
 * Decodes one Ogg Vorbis stream chunk by chunk, either into two AL buffers queued on a source or
 * into a mix shared with other streams. CreateBuffers comes first, then Open, then Start, which
 * fills both buffers and sets the source playing. FillBuffer and FillMix draw on the same decoder
 * and take turns with the two halves of one PCM block. Stop empties the source and closes the
 * decoder, after which the channel can be opened again.
 */
#include "audio/ogg/ogg_channel.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "audio/al/al_calls.h"
#include "audio/audio_voices.h"
#include "audio/ogg/ogg_error_text.h"
#include "audio/sound_records.h"

namespace {

constexpr int kHostBigEndian = std::endian::native == std::endian::big ? 1 : 0;

// Every count but 1 is taken for stereo, which is why Start turns away other layouts.
int32_t FormatOf(int32_t channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

} // namespace

int32_t Ogg_SourceState(uint32_t source) {
    // Source 0 reads as neither playing nor paused.
    int32_t state = AL_INITIAL;
    if (source != 0) alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

SOggChannel::~SOggChannel() {
    ClearDecoder();
    // A channel used only to probe a sound has no buffers to delete.
    if (buffersCreated) alDeleteBuffers(2, alBuffers);
    std::free(pcm);
}

void SOggChannel::CreateBuffers(uint32_t source, int32_t bound) {
    alSource = source;
    boundChannel = bound;
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, alBuffers);
    Audio_CheckError("SOggChannel alGenBuffers");
    buffersCreated = true;
    pcm = static_cast<uint8_t*>(std::calloc(2, OGG_CHUNK_BYTES));
    half[0] = pcm;
    half[1] = pcm + OGG_CHUNK_BYTES;
}

// Closes an earlier stream first, so a channel can be reopened. `errors` may be null here, though
// Start and Decode need it.
bool SOggChannel::Open(OggErrorText* errors, Mutex* lock) {
    ClearDecoder();
    if (sound == nullptr) return false;
    if (sound->streamed) return Ogg_OpenFile(sound->resolvedPath, this, errors, lock);
    readPosition = 0;
    const int result = ov_open_callbacks(this, &decoder, nullptr, 0, kOggMemoryCallbacks);
    if (result != 0) {
        if (errors != nullptr) errors->Append(lock, "ov_open_callbacks error %d\n", result);
        return false;
    }
    decoderOpen = true;
    state = OGG_OPENED;
    return true;
}

// The flag makes a second call do nothing, so Stop and the destructor can both close the decoder.
void SOggChannel::ClearDecoder() {
    if (!decoderOpen) return;
    ov_clear(&decoder);
    decoderOpen = false;
}

void SOggChannel::TakeStreamInfo() {
    const vorbis_info* info = decoderOpen ? ov_info(&decoder, -1) : nullptr;
    streamChannels = info != nullptr ? info->channels : 0;
    streamRate = info != nullptr ? static_cast<int32_t>(info->rate) : 0;
}

bool SOggChannel::Start(OggErrorText* errors, Mutex* lock) {
    state = loop ? OGG_PLAYING_LOOPED : OGG_PLAYING;
    TakeStreamInfo();
    buffersCompleted = 0;
    // Other layouts would be queued as if they were stereo: such a stream ends where it starts.
    if (streamChannels < 1 || streamChannels > 2) {
        errors->Append(lock, "Ogg stream %s has %d channels: only mono and stereo streams play\n",
                       sound != nullptr && sound->fileName != nullptr ? sound->fileName : "", streamChannels);
        Stop();
        return false;
    }
    // Discards an older AL error, which the checks below would otherwise report as their own.
    alGetError();
    alSourcei(alSource, AL_BUFFER, 0);
    if (int32_t error = alGetError(); error != AL_NO_ERROR) errors->Append(lock, "AL Error %x detaching buffer", error);
    // Looping is done by the decoder in Decode; a looping source would repeat the queued chunks
    // instead.
    alSourcei(alSource, AL_LOOPING, 0);
    if (int32_t error = alGetError(); error != AL_NO_ERROR)
        errors->Append(lock, "AL Error %x set looping to false", error);
    // The offset is in milliseconds: 1500 seeks to 1.5 seconds.
    if (startOffset > 0) ov_time_seek(&decoder, startOffset / 1000.0);
    currentHalf = 0;
    if (FillBuffer(alBuffers[0], loop, errors, lock) == 0) {
        Stop();
        return false;
    }
    QueueAndPlay(FillBuffer(alBuffers[1], loop, errors, lock));
    // Pausing after the start leaves the source in AL_PAUSED, the state from which ResumeChannel
    // continues it.
    if (startPaused) alSourcePause(alSource);
    return true;
}

void SOggChannel::QueueAndPlay(int32_t secondBytes) {
    // A stream that ends within the first chunk queues one buffer, as the second received no data.
    alSourceQueueBuffers(alSource, secondBytes > 0 ? 2 : 1, alBuffers);
    alPlayListenerMask(static_cast<uint32_t>(listenerMask));
    alSourcePlay(alSource);
}

int32_t SOggChannel::Decode(uint8_t* out, bool looped, bool rawSeek, OggErrorText* errors, Mutex* lock) {
    int32_t filled = 0;
    // A wrap that brings no samples would wrap for ever: a stream without samples ends instead.
    bool wrappedEmpty = false;
    // ov_read may give fewer bytes than asked for, so it is called until the chunk is full or the
    // stream ends. A read error returns -1 and drops what this call had decoded.
    while (filled < OGG_CHUNK_BYTES) {
        int link = 0;
        const long got =
            ov_read(&decoder, reinterpret_cast<char*>(out + filled), OGG_CHUNK_BYTES - filled, kHostBigEndian, 2, 1, &link);
        if (got < 0) {
            errors->Append(lock, "ov_read error: %d\n", static_cast<int>(got));
            return -1;
        }
        if (got > 0) {
            filled += static_cast<int32_t>(got);
            wrappedEmpty = false;
            continue;
        }
        if (!looped || wrappedEmpty) break;
        wrappedEmpty = true;
        if (rawSeek) {
            if (int result = ov_raw_seek(&decoder, 0); result != 0) {
                errors->Append(lock, "ov_raw_seek error %d\n", result);
                break;
            }
        } else {
            const ogg_int64_t total = ov_pcm_total(&decoder, -1);
            const ogg_int64_t at = ov_pcm_tell(&decoder);
            // At the end the position equals the total, so the remainder is 0 and decoding
            // restarts at the beginning.
            if (int result = ov_pcm_seek(&decoder, total > 0 ? at % total : 0); result != 0) {
                errors->Append(lock, "ov_pcm_seek error %d\n", result);
                break;
            }
        }
    }
    return filled;
}

int32_t SOggChannel::FillBuffer(uint32_t buffer, bool looped, OggErrorText* errors, Mutex* lock) {
    uint8_t* out = half[currentHalf];
    currentHalf ^= 1;
    const int32_t bytes = Decode(out, looped, true, errors, lock);
    // An error and the end of the stream both give 0, and the AL buffer keeps its old contents.
    if (bytes <= 0) return 0;
    alBufferData(buffer, FormatOf(streamChannels), out, bytes, streamRate);
    return bytes;
}

int32_t SOggChannel::FillMix(int16_t* mix, bool looped, OggErrorText* errors, Mutex* lock) {
    uint8_t* out = half[currentHalf];
    currentHalf ^= 1;
    const int32_t bytes = Decode(out, looped, false, errors, lock);
    if (bytes <= 0) return 0;
    const auto* in = reinterpret_cast<const int16_t*>(out);
    const int32_t n = bytes / 2;
    const float from = previousGain;
    const float to = volume;
    for (int32_t i = 0; i < n; ++i) {
        // Slides the gain across the chunk to avoid a jump: from 0 to 1 over 4 samples gives 0,
        // 0.25, 0.5 and 0.75, and the next chunk begins at 1.
        const float gain = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
        const int32_t sum = static_cast<int32_t>(gain * static_cast<float>(in[i]) + static_cast<float>(mix[i]));
        mix[i] = static_cast<int16_t>(std::clamp(sum, -32767, 32767));
    }
    previousGain = to;
    // Two bytes per sample and channel: 4096 bytes of stereo are 1024 frames.
    playedFrames += bytes / (2 * std::max(streamChannels, 1));
    if (looped && length > 0) playedFrames %= length;
    return bytes;
}

void Ogg_StopAndUnqueue(uint32_t source) {
    if (source == 0) return;
    // Stopping comes first because AL lets only processed buffers be unqueued, and a stop marks
    // the queued ones as processed.
    alSourceStop(source);
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (int32_t i = 0; i < queued; ++i) {
        uint32_t id = 0;
        alSourceUnqueueBuffers(source, 1, &id);
    }
}

void SOggChannel::StopSourceAndUnqueue() { Ogg_StopAndUnqueue(alSource); }

void SOggChannel::Stop() {
    // Repeated calls end here, so failure paths may call Stop freely.
    if (state == OGG_IDLE) return;
    StopSourceAndUnqueue();
    ClearDecoder();
    state = OGG_IDLE;
    buffersCompleted = 0;
}
