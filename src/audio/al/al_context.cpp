/*
 * Keeps the listener settings and the life of the contexts that hold them. The al setters reach
 * the current context through ContextLock, return quietly without one, and report a bad argument
 * through the shared error word, leaving the stored value as it was. The alc functions create,
 * select and destroy contexts, and pass suspend and process on to the current context's device.
 */
#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "foundation/memory/memory_manager.h"

// Reading clears the word in the same atomic step, so an error is reported once.
int32_t alGetError() { return AL_State().LastError.exchange(0); }

void alDistanceModel(int32_t model) {
    ContextLock lock;
    if (lock.context == nullptr) return;
    if (model != AL_NONE && (model < AL_INVERSE_DISTANCE || model > AL_FALLOFF_EXPONENT_CURVE))
        return AL_SetError(AL_INVALID_VALUE);
    lock.context->DistanceModel = model;
}

void alListenerf(int32_t param, float value) {
    ContextLock lock;
    if (lock.context == nullptr) return;
    if (param != AL_GAIN) return AL_SetError(AL_INVALID_ENUM);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with negative gains.
    if (!(value >= 0.0F)) return AL_SetError(AL_INVALID_VALUE);
    lock.context->listenerGain = value;
}

void alListener3f(int32_t param, float x, float y, float z) {
    ContextLock lock;
    if (lock.context == nullptr) return;
    float* vector = param == AL_POSITION   ? lock.context->listenerPosition
                    : param == AL_VELOCITY ? lock.context->listenerVelocity
                                           : nullptr;
    if (vector == nullptr) return AL_SetError(AL_INVALID_ENUM);
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
}

void alListenerfv(int32_t param, const float* values) {
    ContextLock lock;
    ALCcontext* context = lock.context;
    if (context == nullptr || values == nullptr) return;
    switch (param) {
    case AL_POSITION:
    // The lock is already held here and alListener3f takes it again, as does alListenerf below, so
    // the context's mutex has to allow the same thread to lock it twice.
    case AL_VELOCITY: alListener3f(param, values[0], values[1], values[2]); return;
    case AL_GAIN: alListenerf(param, values[0]); return;
    case AL_ORIENTATION:
        for (int i = 0; i < 3; ++i) {
            context->listenerAt[i] = values[i];
            context->listenerUp[i] = values[3 + i];
        }
        return;
    default: AL_SetError(AL_INVALID_ENUM);
    }
}

ALCcontext* alcCreateContext(ALCdevice_struct* device) {
    auto* context = new ALCcontext();
    Mutex_Init(&context->lock, "ALC");
    context->device = device;
    // The list has four slots. A context that finds none free is still returned, but AL_ResetState
    // will not destroy it.
    for (ALCcontext*& slot : AL_State().contexts) {
        if (slot != nullptr) continue;
        slot = context;
        break;
    }
    return context;
}

void alcDestroyContext(ALCcontext* context) {
    if (context == nullptr) return;
    ALState& state = AL_State();
    for (ALCcontext*& slot : state.contexts)
        if (slot == context) slot = nullptr;
    {
        std::lock_guard<std::mutex> guard(state.currentGuard);
        // Cleared only if this context is the current one, so destroying another leaves the
        // current one in place.
        if (state.current.load() == context) state.current.store(nullptr);
    }
    // A mix that began before the context stopped being current ends first.
    Mutex_Lock(&context->lock);
    Mutex_Unlock(&context->lock);
    // The sources and buffers still listed go with their context.
    for (ALsource* source = context->sourceHead; source != nullptr;) {
        // The next link is read before the delete, because the link goes with the record.
        ALsource* next = source->next;
        delete source;
        source = next;
    }
    for (ALsource* source = context->freeSources; source != nullptr;) {
        ALsource* next = source->next;
        delete source;
        source = next;
    }
    for (ALbuffer* buffer = context->bufferHead; buffer != nullptr;) {
        ALbuffer* next = buffer->next;
        // Without the flag the samples are the caller's memory and must outlive the buffer's use;
        // the name is freed either way.
        if ((buffer->flags & AL_BUFFER_OWNS_DATA) != 0) MemoryManager_Free(buffer->data);
        MemoryManager_Free(buffer->name);
        delete buffer;
        buffer = next;
    }
    Mutex_Destroy(&context->lock);
    delete context;
}

bool alcMakeContextCurrent(ALCcontext* context) {
    AL_State().current.store(context);
    AL_RingBell(); // its sources may be playing
    return true;
}

ALCcontext* alcGetCurrentContext() { return AL_State().current.load(); }

ALCdevice_struct* alcGetContextsDevice(ALCcontext* context) { return context != nullptr ? context->device : nullptr; }

// Must be paired with ALC_UnlockContext while the same context stays current: each call reads the
// current context afresh, so a change in between would unlock a different mutex.
void ALC_LockContext() {
    if (ALCcontext* context = AL_State().current.load()) Mutex_Lock(&context->lock);
}

void ALC_UnlockContext() {
    if (ALCcontext* context = AL_State().current.load()) Mutex_Unlock(&context->lock);
}

void alcSuspendContext() {
    ALCcontext* context = AL_State().current.load();
    if (context != nullptr && context->device != nullptr) context->device->Suspend();
}

void alcProcessContext() {
    ALCcontext* context = AL_State().current.load();
    if (context != nullptr && context->device != nullptr) context->device->Process();
}
