#pragma once

#include <cstdint>

// The whole GPU state (gpu_state.h) copied to and from a script's ds_map: a key per render state
// scripts may reach ("blendenable", "fogstart", ...) and a key per sampler state and stage
// ("magfilter0" to "mipenable7"). Float states are stored as numbers, the others as their unsigned
// values.

constexpr int32_t kGpuMapRenderKeys = 18;
constexpr int32_t kGpuMapSamplerKeys = 10;

// A new map of every key, under "DsMutex"; its index.
int32_t GPUState_ToDsMap();
// Every entry of the map whose key names a state sets that state: a render key exactly, a sampler
// key followed by the stage number (none: stage 0; a stage outside 0 to 7 sets nothing). Entries
// with other keys, or keys that are not strings, are skipped. False, changing nothing, when the
// index names no map.
bool GPUState_FromDsMap(int32_t index);
