/*
 * Implements the buffer calls of the audio layer and the conversion of samples to floats. Buffers
 * live in a doubly linked list on the context and are found by id with a linear search. The al
 * calls take the context lock first, then look up the buffer and change it, so the list stays
 * steady while they run. A buffer refers to the caller's sample memory without copying it, and
 * frees it on deletion only if it was marked as owner.
 */
#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"

namespace {

// alBufferData asks this before it works out the frame size, so only these formats reach its
// division.
bool BufferDataFormatAccepted(int32_t format) {
    switch (format) {
    case AL_FORMAT_MONO8:
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
    case AL_FORMAT_STEREO16:
    case AL_FORMAT_MONO_FLOAT32:
    case AL_FORMAT_STEREO_FLOAT32:
    case AL_FORMAT_MONO_DOUBLE_EXT:
    case AL_FORMAT_STEREO_DOUBLE_EXT: return true;
    default: return false;
    }
}

// Whether a source of the context still plays from the buffer or holds it in its queue.
bool BufferInUse(ALCcontext* context, const ALbuffer* buffer) {
    for (ALsource* source = context->sourceHead; source != nullptr; source = source->next) {
        // The current buffer is compared as well as the queue, since a source may hold a buffer
        // that is not in its queue.
        if (source->CurrentBuffer == buffer) return true;
        for (ALbuffer* queued = source->queueFirst; queued != nullptr; queued = queued->queueNext)
            if (queued == buffer) return true;
    }
    // Sources on the free list are tested too, but only for their current buffer.
    for (ALsource* source = context->freeSources; source != nullptr; source = source->next)
        if (source->CurrentBuffer == buffer) return true;
    return false;
}

} // namespace

ALbuffer* AL_FindBuffer(ALCcontext* context, uint32_t id) {
    // Id 0 means no buffer and never matches. A null context is accepted, so callers may pass
    // lock.context unchecked.
    if (context == nullptr || id == 0) return nullptr;
    for (ALbuffer* buffer = context->bufferHead; buffer != nullptr; buffer = buffer->next)
        if (buffer->id == id) return buffer;
    return nullptr;
}

void alGenBuffers(int32_t n, uint32_t* ids) {
    ContextLock lock;
    ALCcontext* context = lock.context;
    if (context == nullptr || ids == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        auto* buffer = new ALbuffer();
        // Ids come from a counter and deletion does not give them back, so a stale id does not
        // find a newer buffer.
        buffer->id = context->nextBufferId++;
        buffer->previous = context->bufferTail;
        if (context->bufferTail != nullptr) context->bufferTail->next = buffer;
        else context->bufferHead = buffer;
        context->bufferTail = buffer;
        ids[i] = buffer->id;
    }
}

void alDeleteBuffers(int32_t n, const uint32_t* ids) {
    ContextLock lock;
    ALCcontext* context = lock.context;
    if (context == nullptr || ids == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        ALbuffer* buffer = AL_FindBuffer(context, ids[i]);
        // Unknown ids are skipped without an error. An id listed twice is deleted the first time
        // and skipped the second.
        if (buffer == nullptr) continue;
        // The mixer would read freed memory through a source that still holds it.
        if (BufferInUse(context, buffer)) {
            AL_SetError(AL_INVALID_VALUE);
            // Only this buffer is kept; the remaining ids are still handled.
            continue;
        }
        // A missing neighbour means the buffer is at that end of the list, so the context's head
        // or tail moves instead.
        if (buffer->previous != nullptr) buffer->previous->next = buffer->next;
        else context->bufferHead = buffer->next;
        if (buffer->next != nullptr) buffer->next->previous = buffer->previous;
        else context->bufferTail = buffer->previous;
        // Without the flag the samples belong to the caller and are left alone. The name is the
        // buffer's own copy and goes in either case.
        if ((buffer->flags & AL_BUFFER_OWNS_DATA) != 0) MemoryManager_Free(buffer->data);
        MemoryManager_Free(buffer->name);
        delete buffer;
    }
}

bool alIsBuffer(uint32_t id) {
    ContextLock lock;
    if (lock.context == nullptr) return false;
    ALCcontext* context = lock.context;
    return AL_FindBuffer(context, id) != nullptr;
}

void alBufferData(uint32_t id, int32_t format, const void* data, int32_t size, int32_t frequency) {
    ContextLock lock;
    ALCcontext* context = lock.context;
    ALbuffer* buffer = AL_FindBuffer(context, id);
    if (buffer == nullptr) return AL_SetError(AL_INVALID_NAME);
    if (size <= 0) return AL_SetError(AL_INVALID_VALUE);
    if (!BufferDataFormatAccepted(format)) return AL_SetError(AL_INVALID_ENUM);
    const int32_t frameBytes = AL_FormatBytes(format) * AL_FormatChannels(format);
    // Only whole frames are taken: 16-bit stereo has 2 * 2 = 4 bytes a frame, so 4096 bytes pass
    // and 4098 are refused.
    if (size % frameBytes != 0) return AL_SetError(AL_INVALID_VALUE);
    // Only the pointer is stored, so the samples must stay in place for as long as the buffer uses
    // them.
    buffer->data = static_cast<uint8_t*>(const_cast<void*>(data));
    buffer->size = size;
    buffer->format = format;
    buffer->frequency = frequency;
    buffer->LoopStart = 0;
    // The loop points count frames, not bytes, and span the whole buffer at first: 4096 bytes of
    // 16-bit stereo end at 1024.
    buffer->LoopEnd = static_cast<uint32_t>(size / frameBytes);
}

void alGetBufferi(uint32_t id, int32_t param, int32_t* out) {
    ContextLock lock;
    ALCcontext* context = lock.context;
    if (out == nullptr) return AL_SetError(AL_INVALID_VALUE);
    ALbuffer* buffer = AL_FindBuffer(context, id);
    if (buffer == nullptr) return AL_SetError(AL_INVALID_NAME);
    switch (param) {
    case AL_FREQUENCY: *out = buffer->frequency; break;
    case AL_BITS: *out = AL_FormatBytes(buffer->format) * 8; break;
    case AL_CHANNELS: *out = AL_FormatChannels(buffer->format); break;
    case AL_SIZE: *out = buffer->size; break;
    // An unknown parameter leaves *out as it was.
    default: AL_SetError(AL_INVALID_ENUM);
    }
}

void alBufferOwnData(uint32_t id) {
    ContextLock lock;
    ALCcontext* context = lock.context;
    // Makes alDeleteBuffers release the samples with MemoryManager_Free, so they must come from
    // that allocator. An unknown id is ignored without an error.
    if (ALbuffer* buffer = AL_FindBuffer(context, id)) buffer->flags |= AL_BUFFER_OWNS_DATA;
}

void alBufferName(uint32_t id, const char* text) {
    ContextLock lock;
    ALCcontext* context = lock.context;
    ALbuffer* buffer = AL_FindBuffer(context, id);
    if (buffer == nullptr) return;
    MemoryManager_Free(buffer->name);
    buffer->name = String_Duplicate(text);
}

void AL_ConvertToFloat(const void* samples, int32_t bytesPerSample, int32_t n, float* out) {
    const auto* bytes = static_cast<const uint8_t*>(samples);
    for (int32_t i = 0; i < n; ++i) {
        switch (bytesPerSample) {
        case 1: {
            const int32_t v = bytes[i];
            // Unsigned samples are centred on 128, and each side has its own divisor so that both
            // ends are exact: 0 gives -1, 128 gives 0 and 255 gives 1.
            out[i] = v >= 128 ? static_cast<float>(v - 128) / 127.0F : static_cast<float>(v - 128) / 128.0F;
            break;
        }
        case 2: {
            const int16_t v = reinterpret_cast<const int16_t*>(bytes)[i];
            // Split by sign in the same way: -32768 gives -1 and 32767 gives 1.
            out[i] = v >= 0 ? static_cast<float>(v) / 32767.0F : static_cast<float>(v) / 32768.0F;
            break;
        }
        case 4: out[i] = reinterpret_cast<const float*>(bytes)[i]; break;
        case 8: out[i] = static_cast<float>(reinterpret_cast<const double*>(bytes)[i]); break;
        // Any other sample size yields silence, so out is still filled.
        default: out[i] = 0.0F;
        }
    }
}
