#pragma once

#include <cstdint>

struct CNoise;

// Play queues: one voice fed with buffer sounds one after the other; each buffer played (or
// flushed) posts an asynchronous event (subtype 74) naming the queue and the game buffer. Ids are
// 200000 + slot.

// audio_create_play_queue: a new empty queue ("create queue %d\n"), or -1 after a runtime error for
// a bad layout or format.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// audio_queue_sound: a buffer sound of the queue's format over the bytes, queued on the queue's
// voice (made on the first call, not started); the voice id, or -1.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
// Unqueues the buffers the voice's source has played, frees their buffer sounds and, while the
// voice plays a queue, posts one event for each with "queue_shutdown" set to `shutdown`.
void Audio_ProcessQueue(CNoise* voice, int32_t queueId, int32_t shutdown);
// audio_free_play_queue: flushes every queued buffer with "queue_shutdown" 1, stops the voice and
// frees the slot; 0 when the id names no queue.
int32_t Audio_FreePlayQueue(int32_t id);
// The tick's step: each queue's played buffers.
void Audio_ProcessQueues();
// The voices are about to be deleted (a new source count): no queue keeps its voice.
void Audio_ForgetQueueVoices();
// The package goes: every queue's voice stops and its buffers are let go of, without events (the
// requests they would post to have gone already).
void Audio_FreePlayQueues();
