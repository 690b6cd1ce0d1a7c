#pragma once

#include <cstdint>
#include <vector>

// A test form of the device's state layer: while it lives, every state the GPU state record hands
// down is recorded here instead of reaching the device.
class RecordingGpuState {
public:
    struct Handed {
        int32_t stage; // -1 for a render state
        int32_t id;
        uint32_t value;
        bool operator==(const Handed&) const = default;
    };

    RecordingGpuState();
    ~RecordingGpuState();
    RecordingGpuState(const RecordingGpuState&) = delete;
    RecordingGpuState& operator=(const RecordingGpuState&) = delete;

    // What was handed down since the last take, in order, taken away.
    std::vector<Handed> Take();
    int32_t RenderCount() const;
    int32_t SamplerCount() const;
};
