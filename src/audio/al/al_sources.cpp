/*
 * Creates sources, changes and reads their settings, plays them and manages their buffer queues.
 * Callers hold only numeric ids; each call takes the current context's lock and looks the id up in
 * that context's linked list, so the mixer does not see a half-made change. Starting a source
 * marks its record and rings the bell, which wakes a device that sleeps while nothing moves.
 * Deleted sources go to a free list and are handed out again before new ones are made. Queued
 * buffers are chained through links inside the buffers themselves.
 */
#include <algorithm>
#include <cmath>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"

namespace {

// Adds at the tail, so the list keeps the order in which sources were handed out. Both links are
// overwritten, which matters for a source from the free list, whose next still points at another
// free source.
void AppendSource(ALCcontext* context, ALsource* source) {
    source->next = nullptr;
    source->previous = context->sourceTail;
    if (context->sourceTail != nullptr) context->sourceTail->next = source;
    else context->sourceHead = source;
    context->sourceTail = source;
}

// The source must be in this context's list, since a missing neighbour is taken to mean that it is
// the head or the tail. Its own links are left as they were; alDeleteSources resets them.
void UnlinkSource(ALCcontext* context, ALsource* source) {
    if (source->previous != nullptr) source->previous->next = source->next;
    else context->sourceHead = source->next;
    if (source->next != nullptr) source->next->previous = source->previous;
    else context->sourceTail = source->previous;
}

// Both ends are included, so a gain of exactly 1 or an angle of exactly 360 passes.
bool InRange(float value, float low, float high) { return !std::isnan(value) && value >= low && value <= high; }
bool NotNegative(float value) { return !std::isnan(value) && value >= 0.0F; }

// The common end of alSourcePlay and alSourcePlayv. The caller holds the context lock and has
// found the source, so neither pointer is null. The position is not touched here.
void Play(ALCcontext* context, ALsource* source) {
    source->state = AL_PLAYING;
    // A copy taken at this moment: a later alPlayListenerMask leaves this source alone, and a mask
    // given by alSourceListenerMask before the play is overwritten.
    source->ListenerMask = context->PlayListenerMask;
    // The stamp is the time the audio tick last published, not the time of this call, so sources
    // started between two stamps share one play time.
    source->playTime = AL_State().AudioTickTime.load();
    source->FirstMix = 1;
    source->MixCount = 0;
    AL_RingBell();
}

bool PlayingOrPaused(const ALsource* source) { return source->state == AL_PLAYING || source->state == AL_PAUSED; }

// Position divided by the current buffer's rate: sample 24000 of a 48000 Hz buffer gives 0.5. It
// is 0 when the source is neither playing nor paused, has no buffer, or the rate is 0, which also
// avoids the division by zero.
double SecondsOffset(const ALsource* source) {
    if (!PlayingOrPaused(source) || source->CurrentBuffer == nullptr || source->CurrentBuffer->frequency == 0) return 0.0;
    return static_cast<double>(source->SamplePosition) / static_cast<double>(source->CurrentBuffer->frequency);
}

uint32_t SampleOffset(const ALsource* source) { return PlayingOrPaused(source) ? source->SamplePosition : 0; }

} // namespace

// Tells whether a source in the current context is playing with a buffer attached. A playing
// source without a buffer does not count, which is why alSourceQueueBuffers rings the bell when it
// supplies the first one.
bool AL_SourcesMove() {
    // Asked from a device thread: the context is taken as the mixer takes it, under the guard that
    // keeps it from being destroyed between reading it and holding its lock.
    ALState& state = AL_State();
    ALCcontext* context;
    {
        std::lock_guard<std::mutex> guard(state.currentGuard);
        context = state.current.load();
        if (context == nullptr) return false;
        // The context lock is taken before the guard is released, so there is no gap in which
        // alcDestroyContext could free the context. The scan then runs without the guard.
        Mutex_Lock(&context->lock);
    }
    bool moves = false;
    for (const ALsource* source = context->sourceHead; source != nullptr && !moves; source = source->next)
        moves = source->state == AL_PLAYING && source->CurrentBuffer != nullptr;
    Mutex_Unlock(&context->lock);
    return moves;
}

// A linear search of the live list, so a deleted source is not found. The caller must hold the
// context lock for as long as it uses the result. A null context gives null, which lets callers
// pass lock.context unchecked.
ALsource* AL_FindSource(ALCcontext* context, uint32_t id) {
    if (context == nullptr) return nullptr;
    for (ALsource* source = context->sourceHead; source != nullptr; source = source->next)
        if (source->id == id) return source;
    return nullptr;
}

void alGenSources(int32_t n, uint32_t* ids) {
    ContextLock lock;
    ALCcontext* context = lock.context;
    if (context == nullptr || ids == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        // A source from the free list keeps the id it was first given; the counter advances only
        // when a new record is made. With sources 1 and 2 made and 2 deleted, the next call hands
        // out 2 again, and the one after it 3.
        ALsource* source = context->freeSources;
        if (source != nullptr) {
            context->freeSources = source->next;
        } else {
            source = new ALsource();
            source->id = context->nextSourceId++;
        }
        AppendSource(context, source);
        ids[i] = source->id;
    }
}

void alDeleteSources(int32_t n, const uint32_t* ids) {
    ContextLock lock;
    ALCcontext* context = lock.context;
    if (context == nullptr || ids == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        ALsource* source = AL_FindSource(context, ids[i]);
        // Unknown ids are skipped without an error, and so is a repeated id, because its first
        // appearance has already taken the source out of the list.
        if (source == nullptr) continue;
        UnlinkSource(context, source);
        source->previous = nullptr;
        // The free list is singly linked through next and works as a stack: the source deleted
        // last is reused first.
        source->next = context->freeSources;
        context->freeSources = source;
    }
}

// An unknown id is ignored without an error. Each case assigns accepted inside its condition, so a
// refused value leaves the setting as it was and ends in AL_INVALID_VALUE below, while an unknown
// parameter gives AL_INVALID_ENUM.
void alSourcef(uint32_t id, int32_t param, float value) {
    ContextLock lock;
    ALsource* source = AL_FindSource(lock.context, id);
    if (source == nullptr) return;
    bool accepted = true;
    switch (param) {
    case AL_PITCH:
        // Zero is accepted but stored as 0.001, so the stored pitch is always above zero.
        if ((accepted = NotNegative(value))) source->pitch = std::max(value, 0.001F);
        break;
    case AL_GAIN:
        if ((accepted = NotNegative(value))) source->Gain = value;
        break;
    case AL_MIN_GAIN:
        if ((accepted = InRange(value, 0.0F, 1.0F))) source->minGain = value;
        break;
    case AL_MAX_GAIN:
        if ((accepted = InRange(value, 0.0F, 1.0F))) source->maxGain = value;
        break;
    case AL_CONE_OUTER_GAIN:
        if ((accepted = InRange(value, 0.0F, 1.0F))) source->coneOuterGain = value;
        break;
    case AL_CONE_INNER_ANGLE:
        if ((accepted = InRange(value, 0.0F, 360.0F))) source->coneInnerAngle = value;
        break;
    case AL_CONE_OUTER_ANGLE:
        if ((accepted = InRange(value, 0.0F, 360.0F))) source->coneOuterAngle = value;
        break;
    case AL_REFERENCE_DISTANCE:
        if ((accepted = NotNegative(value))) source->referenceDistance = value;
        break;
    case AL_MAX_DISTANCE:
        if ((accepted = NotNegative(value))) source->maxDistance = value;
        break;
    case AL_ROLLOFF_FACTOR:
        if ((accepted = NotNegative(value))) source->rolloffFactor = value;
        break;
    case AL_SEC_OFFSET:
        // Seconds need the current buffer's rate; without a buffer the offset means nothing.
        accepted = NotNegative(value) && source->CurrentBuffer != nullptr;
        // The product is cut to a whole sample: 0.5 seconds at 48000 Hz gives position 24000.
        if (accepted)
            source->SamplePosition =
                static_cast<uint32_t>(value * static_cast<float>(source->CurrentBuffer->frequency));
        break;
    case AL_SAMPLE_OFFSET:
        if ((accepted = NotNegative(value))) source->SamplePosition = static_cast<uint32_t>(value);
        break;
    case AL_BYTE_OFFSET: accepted = NotNegative(value); break;
    case AL_SOURCE_DOPPLER_FACTOR:
        if ((accepted = InRange(value, 0.0F, 1.0F))) source->dopplerFactor = value;
        break;
    default: return AL_SetError(AL_INVALID_ENUM);
    }
    if (!accepted) AL_SetError(AL_INVALID_VALUE);
}

void alSourcei(uint32_t id, int32_t param, int32_t value) {
    ContextLock lock;
    ALsource* source = AL_FindSource(lock.context, id);
    if (source == nullptr) return;
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        // The flags are strict: a value other than 0 or 1 is an error. AL_SOURCE_NON_SPATIAL below
        // takes any nonzero value as 1.
        if (value != 0 && value != 1) return AL_SetError(AL_INVALID_VALUE);
        (param == AL_LOOPING ? source->looping : source->relative) = static_cast<uint8_t>(value);
        return;
    case AL_BUFFER: {
        // The buffer can be changed only before the first play or after a stop; a playing or
        // paused source refuses it and keeps the one it has.
        if (source->state != AL_STOPPED && source->state != AL_INITIAL) return AL_SetError(AL_INVALID_VALUE);
        ALbuffer* buffer = AL_FindBuffer(lock.context, static_cast<uint32_t>(value));
        if (buffer != nullptr) {
            source->CurrentBuffer = buffer;
            // Playback begins at the loop start rather than at sample 0. An id that finds no
            // buffer takes the other branch and detaches the current one.
            source->SamplePosition = buffer->LoopStart;
        } else {
            source->CurrentBuffer = nullptr;
            source->BuffersProcessed = 0;
            source->SamplePosition = 0;
        }
        return;
    }
    case AL_SOURCE_DISTANCE_MODEL: source->distanceModel = value; return;
    case AL_SOURCE_NON_SPATIAL: source->NonSpatial = value != 0 ? 1 : 0; return;
    default: AL_SetError(AL_INVALID_ENUM);
    }
}

void alSource3f(uint32_t id, int32_t param, float x, float y, float z) {
    ContextLock lock;
    ALsource* source = AL_FindSource(lock.context, id);
    if (source == nullptr) return;
    // The parameter picks the array, and null stands for an unknown parameter. The three
    // components are written under one lock, so the mixer does not read a vector made of old and
    // new parts.
    float* vector = param == AL_POSITION    ? source->position
                    : param == AL_DIRECTION ? source->direction
                    : param == AL_VELOCITY  ? source->velocity
                                            : nullptr;
    if (vector == nullptr) return AL_SetError(AL_INVALID_ENUM);
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
}

void alGetSourcef(uint32_t id, int32_t param, float* out) {
    ContextLock lock;
    // The output pointer is checked before the id, so a null pointer with an unknown id reports
    // AL_INVALID_VALUE. Without a current context the lookup fails and the error is
    // AL_INVALID_NAME. On every error the output is left unwritten.
    if (out == nullptr) return AL_SetError(AL_INVALID_VALUE);
    ALsource* source = AL_FindSource(lock.context, id);
    if (source == nullptr) return AL_SetError(AL_INVALID_NAME);
    switch (param) {
    case AL_CONE_INNER_ANGLE: *out = source->coneInnerAngle; break;
    case AL_CONE_OUTER_ANGLE: *out = source->coneOuterAngle; break;
    case AL_PITCH: *out = source->pitch; break;
    // Reads AppliedGain, while alSourcef stores Gain, so a gain just set need not be the one read
    // back here.
    case AL_GAIN: *out = source->AppliedGain; break;
    case AL_MIN_GAIN: *out = source->minGain; break;
    case AL_MAX_GAIN: *out = source->maxGain; break;
    case AL_REFERENCE_DISTANCE: *out = source->referenceDistance; break;
    case AL_ROLLOFF_FACTOR: *out = source->rolloffFactor; break;
    case AL_CONE_OUTER_GAIN: *out = source->coneOuterGain; break;
    case AL_MAX_DISTANCE: *out = source->maxDistance; break;
    case AL_SOURCE_DOPPLER_FACTOR: *out = source->dopplerFactor; break;
    case AL_SEC_OFFSET: *out = static_cast<float>(SecondsOffset(source)); break;
    case AL_SAMPLE_OFFSET: *out = static_cast<float>(SampleOffset(source)); break;
    case AL_BYTE_OFFSET: *out = 0.0F; break;
    default: AL_SetError(AL_INVALID_ENUM);
    }
}

void alGetSourcei(uint32_t id, int32_t param, int32_t* out) {
    ContextLock lock;
    if (out == nullptr) return AL_SetError(AL_INVALID_VALUE);
    ALsource* source = AL_FindSource(lock.context, id);
    if (source == nullptr) return AL_SetError(AL_INVALID_NAME);
    switch (param) {
    case AL_SOURCE_RELATIVE: *out = source->relative; break;
    case AL_LOOPING: *out = source->looping; break;
    // Float settings are cut toward zero on this path: a rolloff of 0.75 reads as 0. Use
    // alGetSourcef where the fraction matters.
    case AL_CONE_INNER_ANGLE: *out = static_cast<int32_t>(source->coneInnerAngle); break;
    case AL_CONE_OUTER_ANGLE: *out = static_cast<int32_t>(source->coneOuterAngle); break;
    case AL_REFERENCE_DISTANCE: *out = static_cast<int32_t>(source->referenceDistance); break;
    case AL_ROLLOFF_FACTOR: *out = static_cast<int32_t>(source->rolloffFactor); break;
    // As a float, 2147483647 rounds up to 2147483648, so every value below the limit fits the
    // integer and the cast is defined.
    case AL_MAX_DISTANCE:
        // The default, the largest float, does not fit: it saturates.
        *out = source->maxDistance >= 2147483647.0F ? 2147483647 : static_cast<int32_t>(source->maxDistance);
        break;
    case AL_SOURCE_DOPPLER_FACTOR: *out = static_cast<int32_t>(source->dopplerFactor); break;
    // Answers only whether a buffer is attached, as 1 or 0, not which one.
    case AL_BUFFER: *out = source->CurrentBuffer != nullptr ? 1 : 0; break;
    case AL_SOURCE_STATE: *out = source->state; break;
    case AL_BUFFERS_QUEUED: *out = source->BuffersQueued; break;
    case AL_BUFFERS_PROCESSED: *out = source->BuffersProcessed; break;
    case AL_SOURCE_TYPE: *out = source->sourceType; break;
    case AL_SOURCE_DISTANCE_MODEL: *out = source->distanceModel; break;
    case AL_SEC_OFFSET: *out = static_cast<int32_t>(SecondsOffset(source)); break;
    case AL_SAMPLE_OFFSET: *out = static_cast<int32_t>(SampleOffset(source)); break;
    case AL_BYTE_OFFSET: *out = 0; break;
    default: AL_SetError(AL_INVALID_ENUM);
    }
}

// Starts from the position the source already has, so an offset set beforehand is kept.
// alSourcePlayv differs: it rewinds a source that is not paused.
void alSourcePlay(uint32_t id) {
    ContextLock lock;
    if (ALsource* source = AL_FindSource(lock.context, id)) Play(lock.context, source);
}

void alSourcePlayv(int32_t n, const uint32_t* ids) {
    ContextLock lock;
    if (ids == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        ALsource* source = AL_FindSource(lock.context, ids[i]);
        if (source == nullptr) continue;
        // A paused source resumes where it stood; one in another state, even one already playing,
        // starts again from sample 0 with no fraction left over.
        if (source->state != AL_PAUSED) {
            source->SamplePosition = 0;
            source->PositionFraction = 0;
        }
        Play(lock.context, source);
    }
}

void alSourcePause(uint32_t id) {
    ContextLock lock;
    if (ALsource* source = AL_FindSource(lock.context, id)) source->state = AL_PAUSED;
}

void alSourceStop(uint32_t id) {
    ContextLock lock;
    ALsource* source = AL_FindSource(lock.context, id);
    if (source == nullptr) return;
    // Counts the whole queue as processed, so alSourceUnqueueBuffers will hand all of it back:
    // with 3 queued and 1 processed, a stop makes 3 processed and a request for 3 passes.
    source->BuffersProcessed = source->BuffersQueued;
    source->state = AL_STOPPED;
}

void alSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* ids) {
    ContextLock lock;
    ALsource* source = AL_FindSource(lock.context, id);
    if (source == nullptr || ids == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* buffer = AL_FindBuffer(lock.context, ids[i]);
        if (buffer == nullptr) continue;
        // The links live in the buffer, so it can stand in one queue at a time; it must be
        // unqueued before it is queued again, or the older chain is overwritten.
        buffer->queueNext = nullptr;
        buffer->queuePrevious = source->queueLast;
        if (source->queueLast != nullptr) source->queueLast->queueNext = buffer;
        else source->queueFirst = buffer;
        source->queueLast = buffer;
        ++source->BuffersQueued;
    }
    // Only a source without a current buffer takes the queue's head. If it was already playing it
    // had nothing to play until now, hence the bell.
    if (source->CurrentBuffer == nullptr && source->queueFirst != nullptr) {
        source->CurrentBuffer = source->queueFirst;
        AL_RingBell();
    }
}

void alSourceUnqueueBuffers(uint32_t id, int32_t n, uint32_t* ids) {
    ContextLock lock;
    ALsource* source = AL_FindSource(lock.context, id);
    if (source == nullptr) return;
    // A request for more than has been processed fails as a whole and removes nothing. With 3
    // queued and 2 processed, asking for 3 is an error, while asking for 2 leaves 1 queued and 0
    // processed.
    if (source->BuffersProcessed < n || n < 0) return AL_SetError(AL_INVALID_VALUE);
    for (int32_t i = 0; i < n && source->queueFirst != nullptr; ++i) {
        // Buffers leave from the front, in the order they were queued, and ids receives them in
        // that order. A null ids still removes them.
        ALbuffer* buffer = source->queueFirst;
        source->queueFirst = buffer->queueNext;
        if (source->queueFirst != nullptr) source->queueFirst->queuePrevious = nullptr;
        else source->queueLast = nullptr;
        buffer->queueNext = nullptr;
        buffer->queuePrevious = nullptr;
        // The source must not go on pointing at a buffer that its owner may now refill or delete.
        if (source->CurrentBuffer == buffer) source->CurrentBuffer = nullptr;
        if (ids != nullptr) ids[i] = buffer->id;
        --source->BuffersProcessed;
        --source->BuffersQueued;
    }
}

void alSourceListenerMask(uint32_t id, uint32_t mask) {
    ContextLock lock;
    // Holds until the next play, which replaces it with the context's mask.
    if (ALsource* source = AL_FindSource(lock.context, id)) source->ListenerMask = mask;
}

// The Ogg workers play sources too, so the mask is written under the lock the play reads it in.
void alPlayListenerMask(uint32_t mask) {
    ContextLock lock;
    // Affects later plays only, since each play copies the mask into its source.
    if (lock.context != nullptr) lock.context->PlayListenerMask = mask;
}
