#pragma once

#include <cstdint>
#include <vector>

#include "rollback/core/game_input.h"

// One player's input of a frame: its generation, its frame and its bytes (1 to 30 of them).
inline GameInput FrameInput(int32_t generation, int32_t frame, std::vector<uint8_t> bytes) {
    GameInput input;
    input.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
    input.generation = generation;
    input.frame = frame;
    return input;
}
