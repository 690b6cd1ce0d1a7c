#include "audio/al/alc_null_device.h"

#include <algorithm>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/thread.h"
#include "foundation/run/timing.h"

ALCdevice_null::ALCdevice_null() : m_thread(Thread_New()) {}

ALCdevice_null::ALCdevice_null(int32_t format, int32_t updateFrames) : ALCdevice_null() {
    Format = format;
    UpdateSize = updateFrames;
}

ALCdevice_null::~ALCdevice_null() {
    // The owner stops playback first; a device deleted without it stops here.
    StopPlayback();
    Thread_StopAndDelete(m_thread);
    MemoryManager_Free(m_mixBlock);
}

void ALCdevice_null::StartPlayback() {
    if (m_thread->handle != 0) return;
    Thread_Start(m_thread, Loop, this, "ALCdevice_null thread", THREAD_PRIORITY_NORMAL);
}

void ALCdevice_null::StopPlayback() {
    Thread_RequestStop(m_thread);
    AL_RingBell();
}

int ALCdevice_null::Loop(Thread* thread) {
    // The updates' rhythm counts from the thread's start.
    int64_t base = Timing_Time();
    auto* device = static_cast<ALCdevice_null*>(thread->userData);
    const int64_t update = device->UpdateSize;
    const int64_t frequency = device->Frequency;
    const int64_t period = update * 1000000 / frequency;
    if (device->m_mixBlock == nullptr)
        device->m_mixBlock = MEMORY_ALLOC_ZERO(static_cast<size_t>(device->FrameBytes() * update));
    for (;;) {
        // Read before the stop flag and the sources, so a ring after them is not slept through.
        const uint32_t rung = AL_BellRings();
        if (Thread_StopRequested(thread)) break;
        if (!AL_SourcesMove()) {
            AL_WaitBell(rung, -1);
            const int64_t now = Timing_Time();
            if (now - base >= period) {
                base += (now - base) / period * period;
                AL_State().LastMixTime.store(base);
            }
            continue;
        }
        int64_t elapsed = (Timing_Time() - base) * frequency / 1000000;
        if (elapsed < update) {
            // At most one period at a time: the clock may be a test's own.
            AL_WaitBell(rung, std::clamp<int64_t>(base + period - Timing_Time(), 1, period));
            continue;
        }
        while (elapsed >= update) {
            device->MixBlock(device->m_mixBlock, static_cast<int32_t>(update));
            base += period;
            elapsed -= update;
        }
    }
    return 0;
}
