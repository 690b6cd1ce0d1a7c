/*
 * Installs a target whose two callbacks append each state handed down to one file-wide list, which
 * the object's methods count and take. Recorders would share that list and the installed target,
 * so only one may live at a time.
 */
#include "support/recording_gpu_state.h"

#include <utility>

#include "graphics/state/gpu_state.h"

namespace {

std::vector<RecordingGpuState::Handed> g_handed;

void RecordRender(int32_t id, uint32_t value) { g_handed.push_back({-1, id, value}); }
void RecordSampler(int32_t stage, int32_t id, uint32_t value) { g_handed.push_back({stage, id, value}); }

constexpr GpuStateTarget kRecorder = {RecordRender, RecordSampler};

} // namespace

RecordingGpuState::RecordingGpuState() {
    g_handed.clear();
    GPUState_SetTarget(&kRecorder);
}

RecordingGpuState::~RecordingGpuState() {
    GPUState_SetTarget(nullptr);
    g_handed.clear();
}

// Leaves the list empty, so both counts start again from 0.
std::vector<RecordingGpuState::Handed> RecordingGpuState::Take() { return std::exchange(g_handed, {}); }

int32_t RecordingGpuState::RenderCount() const {
    int32_t count = 0;
    for (const Handed& handed : g_handed) count += handed.stage < 0 ? 1 : 0;
    return count;
}

// Everything that is not a render state counts: 5 entries with 2 at stage -1 give 3.
int32_t RecordingGpuState::SamplerCount() const { return static_cast<int32_t>(g_handed.size()) - RenderCount(); }
