#include "audio/al/alc_null_device.h"

#include "foundation/memory/memory_manager.h"
#include "foundation/run/thread.h"
#include "foundation/run/timing.h"

ALCdevice_null::ALCdevice_null() : m_thread(Thread_New()) {}

ALCdevice_null::~ALCdevice_null() {
    // The owner stops playback first; a device deleted without it stops here.
    Thread_StopAndDelete(m_thread);
    MemoryManager_Free(m_mixBlock);
}

void ALCdevice_null::StartPlayback() {
    if (m_thread->handle != 0) return;
    Thread_Start(m_thread, Loop, this, "ALCdevice_null thread", THREAD_PRIORITY_NORMAL);
}

void ALCdevice_null::StopPlayback() {
    Mutex_Lock(m_thread->lock);
    m_thread->stop.store(true);
    Mutex_Unlock(m_thread->lock);
}

int ALCdevice_null::Loop(Thread* thread) {
    auto* device = static_cast<ALCdevice_null*>(thread->userData);
    const int64_t update = device->UpdateSize;
    const int64_t frequency = device->Frequency;
    if (device->m_mixBlock == nullptr)
        device->m_mixBlock = MEMORY_ALLOC_ZERO(static_cast<size_t>(device->FrameBytes() * update));
    int64_t base = Timing_Time();
    while (!Thread_StopRequested(thread)) {
        int64_t elapsed = (Timing_Time() - base) * frequency / 1000000;
        if (elapsed < update) {
            Thread_Sleep(1);
            continue;
        }
        while (elapsed >= update) {
            device->MixBlock(device->m_mixBlock, static_cast<int32_t>(update));
            base += update * 1000000 / frequency;
            elapsed -= update;
        }
    }
    return 0;
}
