/*
 * Holds the layer's single shared state, with its error word, its bell and its scoped context
 * lock. Threads ring the bell by raising a count and wait for that count to change, so a ring is
 * not lost when it comes before the wait. The reset takes everything down in dependency order.
 */
#include "audio/al/al_state.h"

#include <chrono>
#include <cstring>

#include "audio/al/al_calls.h"
#include "audio/al/al_records.h"
#include "foundation/memory/memory_manager.h"

// Never destroyed: its bell is a condition variable the mixing thread may be waiting on when the
// process exits, and destroying one that a thread waits on waits for that thread, for ever.
ALState& AL_State() {
    static ALState& state = *new ALState;
    return state;
}

void AL_SetError(int32_t code) { AL_State().LastError.store(code); }

void AL_RingBell() {
    ALState& state = AL_State();
    {
        std::lock_guard<std::mutex> guard(state.bellLock);
        ++state.bellRings;
    }
    state.bell.notify_all();
}

uint32_t AL_BellRings() {
    ALState& state = AL_State();
    std::lock_guard<std::mutex> guard(state.bellLock);
    return state.bellRings;
}

// Read the count with AL_BellRings before checking whether there is work, then pass it as seen: a
// ring that came in between makes this return at once.
void AL_WaitBell(uint32_t seen, int64_t timeoutMicroseconds) {
    ALState& state = AL_State();
    std::unique_lock<std::mutex> lock(state.bellLock);
    const auto rung = [&] { return state.bellRings != seen; };
    if (timeoutMicroseconds < 0) state.bell.wait(lock, rung);
    else state.bell.wait_for(lock, std::chrono::microseconds(timeoutMicroseconds), rung);
}

void AL_ResetState() {
    ALState& state = AL_State();
    alcMakeContextCurrent(nullptr);
    // Devices go before contexts and blocks, because a running device thread mixes from both.
    for (ALCdevice_struct*& device : state.devices) {
        if (device == nullptr) continue;
        ALCdevice_struct* closing = device;
        device = nullptr;
        closing->StopPlayback();
        closing->CloseCapture();
        closing->ClosePlayback();
        delete closing;
    }
    for (ALCcontext*& context : state.contexts) {
        if (context == nullptr) continue;
        ALCcontext* destroying = context;
        context = nullptr;
        alcDestroyContext(destroying);
    }
    MemoryManager_Free(state.mixBlock);
    MemoryManager_Free(state.sourceBlock);
    state.mixBlock = nullptr;
    state.sourceBlock = nullptr;
    state.mixBlockFloats = 0;
    state.sourceBlockFloats = 0;
    state.LastError.store(0);
    state.LastMixTime.store(0);
    state.AudioTickTime.store(0);
    state.configSource = nullptr;
    std::memset(state.captureList, 0, sizeof state.captureList);
}

// The pointer is kept for the whole scope, so the destructor unlocks the mutex locked here even if
// another context becomes current.
ContextLock::ContextLock() : context(AL_State().current.load()) {
    if (context != nullptr) Mutex_Lock(&context->lock);
}

ContextLock::~ContextLock() {
    if (context != nullptr) Mutex_Unlock(&context->lock);
}
