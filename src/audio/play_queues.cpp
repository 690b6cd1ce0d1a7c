/*
 * Feeds buffer sounds to one voice per play queue and reports each one once it has been played.
 * Audio_QueueSound wraps the bytes in a buffer sound and queues it on the voice's source, taking a
 * voice if the queue has none. Audio_ProcessQueues then unqueues what was played, frees those
 * sounds and posts their events. Freeing a queue makes the source count all its buffers as
 * processed, so they leave by the same path. A queue's voice can move on to another sound, so
 * queueVoice is used just while the voice's soundId is still the queue's id.
 */
#include "audio/play_queues.h"

#include <algorithm>

#include "audio/al/al_calls.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "audio/buffer_sounds.h"
#include "audio/sound_assets.h"
#include "data/ds/text/async_maps.h"
#include "foundation/run/game_settings.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr float kQueuePriority = 10.0F;

cAudio_Sound* Queue(int32_t id) {
    const std::vector<cAudio_Sound*>& table = Audio_Engine().playQueues;
    // Widened to 64 bits so that a very low id can't overflow in the subtraction. Id 200003 gives
    // slot 3; the result is also null for a slot whose queue was freed.
    const int64_t slot = static_cast<int64_t>(id) - AUDIO_QUEUE_BASE;
    if (slot < 0 || slot >= static_cast<int64_t>(table.size())) return nullptr;
    return table[static_cast<size_t>(slot)];
}

bool PlaysAQueue(int32_t id) { return id >= AUDIO_QUEUE_BASE && id < AUDIO_STREAM_BASE; }

// The queue's voice as the first queued buffer finds it: a new id, the queue's sound, full gain, no
// fade or loop, at the queue priority, on a source relative to the listener at its origin.
void TakeQueueVoice(CNoise* voice, int32_t queueId, const cAudio_Sound& queue) {
    AudioEngine& engine = Audio_Engine();
    voice->voiceId = engine.nextVoiceId++;
    voice->soundId = queueId;
    voice->gain = 1.0F;
    voice->pitch = 1.0F;
    voice->fadeEndTime = 0;
    voice->listenerMask = engine.defaultListenerMask;
    voice->loop = false;
    voice->priority = kQueuePriority;
    voice->softStop = 0;
    const uint32_t source = Audio_VoiceSource(voice);
    alSourcef(source, AL_MAX_DISTANCE, 100000.0F);
    // The queue's own gain and pitch go to the source, while the voice's fields stay at 1.
    alSourcef(source, AL_GAIN, queue.gain);
    alSourcef(source, AL_PITCH, queue.pitch);
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0.0F, 0.0F, 0.0F);
    alSource3f(source, AL_VELOCITY, 0.0F, 0.0F, 0.0F);
    alSourcei(source, AL_SOURCE_DISTANCE_MODEL, 0);
}

// Unqueues what the source has processed, frees each buffer's sound and, when `post`, posts its
// event.
void FlushProcessed(CNoise* voice, int32_t queueId, int32_t shutdown, bool post) {
    const uint32_t source = Audio_VoiceSource(voice);
    if (source == 0) return;
    int32_t processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        uint32_t played = 0;
        alSourceUnqueueBuffers(source, 1, &played);
        const int32_t soundId = Audio_FindBufferSound(played);
        int32_t gameBuffer = -1;
        // The game buffer's index has to be read before the sound is freed on the next line. If no
        // sound is found for the AL buffer, the event carries -1.
        if (cAudio_Sound* sound = Audio_GetSound(soundId)) gameBuffer = sound->bufferIndex;
        Audio_FreeBufferSound(soundId);
        // The buffers are unqueued and freed in either case; just the event is left out, for a
        // silent flush or a voice that no longer plays a queue.
        if (!post || !PlaysAQueue(voice->soundId)) continue;
        const int32_t map = CreateDsMap(3, "queue_id", static_cast<double>(queueId), nullptr, "buffer_id",
                                        static_cast<double>(gameBuffer), nullptr, "queue_shutdown",
                                        static_cast<double>(shutdown), nullptr);
        QueueAsyncEvent(map, ASYNC_AUDIO_PLAYBACK);
    }
}

// Every buffer still queued counts as processed once the source has played and stopped.
void StopAndFlush(CNoise* voice, int32_t queueId, bool post) {
    const uint32_t source = Audio_VoiceSource(voice);
    // The play call matters for a queue whose voice was never started: OpenAL ignores a stop on a
    // source in its initial state, and its buffers would not count as processed.
    alSourcePlay(source);
    alSourceStop(source);
    FlushProcessed(voice, queueId, 1, post);
}

} // namespace

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
    if (channels < 0 || channels > 2) {
        ReportRuntimeError("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d");
        return -1;
    }
    // Together with the upper bound below, this keeps the rate within 1000 to 48000: 500 becomes
    // 1000 and 96000 becomes 48000.
    rate = std::max(rate, 1000);
    if (Audio_BufferSoundFormat(format, channels) == 0) {
        ReportRuntimeError("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)");
        return -1;
    }
    std::vector<cAudio_Sound*>& table = Audio_Engine().playQueues;
    auto free = std::find(table.begin(), table.end(), nullptr);
    // Takes the first freed slot, so with a table of queue, null, queue the new id is 200001, and
    // ids of freed queues come back into use. The index is worked out before push_back, which may
    // invalidate the iterator; with no free slot it equals the old size, the place push_back then
    // makes.
    const size_t slot = static_cast<size_t>(free - table.begin());
    if (free == table.end()) table.push_back(nullptr);
    auto* queue = new cAudio_Sound();
    queue->isPlayQueue = true;
    // A queue has no AL buffer of its own, and the destructor of cAudio_Sound deletes just names
    // above 0.
    queue->alBuffer = -1;
    queue->channels = 1;
    queue->length = 0.0F;
    queue->sampleRate = std::min(rate, 48000);
    queue->queueFormat = format;
    queue->queueChannels = channels;
    table[slot] = queue;
    const int32_t id = AUDIO_QUEUE_BASE + static_cast<int32_t>(slot);
    OutputConsole->Output("create queue %d\n", id);
    return id;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length) {
    if (!GameSettings_Get().audioEngine) return -1;
    cAudio_Sound* queue = Queue(queueId);
    if (queue == nullptr) {
        OutputConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    // The buffer sound is made before a voice is sought, so the path that finds no voice has to
    // free it again.
    const int32_t soundId =
        Audio_CreateBufferSound(buffer, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound == nullptr) {
        OutputConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    // A voice that went to another sound once the queue ran dry is the queue's no longer.
    if (queue->queueVoice != nullptr && queue->queueVoice->soundId != queueId) queue->queueVoice = nullptr;
    if (queue->queueVoice == nullptr) {
        CNoise* voice = Audio_AllocVoice(queueId, kQueuePriority);
        // Every voice is taken by something of a higher priority: the new sound has nowhere to go.
        if (voice == nullptr) {
            Audio_FreeBufferSound(soundId);
            return -1;
        }
        TakeQueueVoice(voice, queueId, *queue);
        queue->queueVoice = voice;
    }
    const uint32_t source = Audio_VoiceSource(queue->queueVoice);
    if (sound->alBuffer != 0) {
        const uint32_t name = static_cast<uint32_t>(sound->alBuffer);
        alSourceQueueBuffers(source, 1, &name);
        if (alGetError() != AL_NO_ERROR)
            OutputConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer %d\n", sound->alBuffer);
        // OpenAL reports no processed buffers for a looping source, so with looping on,
        // FlushProcessed would never free a buffer or post an event.
        alSourcei(source, AL_LOOPING, 0);
    }
    if (alGetError() != AL_NO_ERROR)
        OutputConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound %d\n", queueId);
    // The same id comes back for later buffers as long as the queue keeps its voice.
    return queue->queueVoice->voiceId;
}

void Audio_ProcessQueue(CNoise* voice, int32_t queueId, int32_t shutdown) {
    if (voice != nullptr) FlushProcessed(voice, queueId, shutdown, true);
}

int32_t Audio_FreePlayQueue(int32_t id) {
    cAudio_Sound* queue = Queue(id);
    if (queue == nullptr) return 0;
    if (CNoise* voice = queue->queueVoice; voice != nullptr && voice->soundId == id) {
        // The flush comes before the voice is stopped and while it still names the queue, since
        // the events are posted just for a voice that plays one.
        StopAndFlush(voice, id, true);
        Audio_StopVoice(voice, true);
    }
    // The slot is emptied, not erased, so the ids of the queues behind it stay the same.
    Audio_Engine().playQueues[static_cast<size_t>(id - AUDIO_QUEUE_BASE)] = nullptr;
    delete queue;
    return 1;
}

void Audio_ProcessQueues() {
    const AudioEngine& engine = Audio_Engine();
    for (size_t slot = 0; slot < engine.playQueues.size(); ++slot) {
        if (engine.playQueues[slot] == nullptr) continue;
        const int32_t queueId = AUDIO_QUEUE_BASE + static_cast<int32_t>(slot);
        // Finds the voice by its sound id, not through queueVoice, so a voice that has moved on to
        // another sound isn't flushed as the queue's. Voices with softStop set are passed over,
        // and a queue without a voice has nothing to do.
        auto voice = std::find_if(engine.voices.begin(), engine.voices.end(),
                                  [&](const CNoise* v) { return v->softStop == 0 && v->soundId == queueId; });
        Audio_ProcessQueue(voice != engine.voices.end() ? *voice : nullptr, queueId, 0);
    }
}

void Audio_FreePlayQueues() {
    std::vector<cAudio_Sound*>& table = Audio_Engine().playQueues;
    for (size_t slot = 0; slot < table.size(); ++slot) {
        cAudio_Sound* queue = table[slot];
        if (queue == nullptr) continue;
        const int32_t id = AUDIO_QUEUE_BASE + static_cast<int32_t>(slot);
        if (CNoise* voice = queue->queueVoice; voice != nullptr && voice->soundId == id) {
            StopAndFlush(voice, id, false);
            // Its sound is about to go: the voice no longer names it.
            voice->soundId = -1;
            Audio_StopVoice(voice, true);
        }
        // The table keeps the deleted pointer until it is cleared after the loop, so nothing in
        // between may look this queue up by its id.
        delete queue;
    }
    table.clear();
}

// Just the pointers are dropped. The queues and their ids stay, and the next Audio_QueueSound on
// each takes a new voice.
void Audio_ForgetQueueVoices() {
    for (cAudio_Sound* queue : Audio_Engine().playQueues)
        if (queue != nullptr) queue->queueVoice = nullptr;
}
