#pragma once

#include <cstdint>

#include "platform/audio_device/alc_device.h"

struct Thread;

// The silent output: the open sequence's fallback, a head-less run's output, and what stands in
// for SDL's dummy driver (which plays nothing either). A thread paced by the clock mixes one update
// of `UpdateSize` frames each update period and throws the result away, so sources keep moving in
// real time (1,600 frames every 33.3 ms at 48,000 Hz by default). After a stall it mixes the missed
// updates in a row. While no source would move it sleeps until the layer's bell rings, keeping the
// updates' rhythm: the mixes it skips would have changed nothing but the last mix's time, which it
// publishes as they would have on waking, so a source started then begins where it would have.
class ALCdevice_null : public ALCdevice_struct {
public:
    ALCdevice_null();
    // In another shape: the output format and the frames of one update.
    ALCdevice_null(int32_t format, int32_t updateFrames);
    ~ALCdevice_null() override;
    void StartPlayback() override;
    void StopPlayback() override;

private:
    static int Loop(Thread* thread);
    Thread* m_thread;
    void* m_mixBlock = nullptr;
};
