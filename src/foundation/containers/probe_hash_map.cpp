/*
 * Computes the power-of-two sizes the map's slot mask relies on, and their growth thresholds.
 */
#include "foundation/containers/probe_hash_map.h"

#include <bit>

int32_t ProbeMap_GrowThreshold(int32_t size) { return static_cast<int32_t>(static_cast<float>(size) * 0.6f); }

int32_t ProbeMap_RoundSize(int32_t size) {
    // Stops a negative size before the unsigned cast would make it huge.
    if (size <= 1) return 1;
    return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(size)));
}
