#pragma once

#include "platform/audio_device/alc_device.h"

struct Thread;

// The silent output the open sequence falls back to: a thread paced by the clock mixes one update
// of `UpdateSize` frames each update period and throws the result away, so sources keep moving in
// real time (1,600 frames every 33.3 ms at 48,000 Hz). After a stall it mixes the missed updates
// in a row.
class ALCdevice_null : public ALCdevice_struct {
public:
    ALCdevice_null();
    ~ALCdevice_null() override;
    void StartPlayback() override;
    void StopPlayback() override;

private:
    static int Loop(Thread* thread);
    Thread* m_thread;
    void* m_mixBlock = nullptr;
};
