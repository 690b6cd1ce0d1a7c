#pragma once

#include <cstdint>

#include "rollback/core/game_input.h"

// The frame-advantage averaging of one network endpoint: how far ahead of its peer the local side
// runs, over the last 40 frames, and the recommendation to wait that follows from it. Only the
// side that is ahead waits, and never more than 9 frames.
class TimeSync {
public:
    static constexpr int32_t kFrameWindow = 40;
    static constexpr int32_t kMinFrameAdvantage = 3;
    static constexpr int32_t kMaxFrameAdvantage = 9;

    TimeSync();
    void AdvanceFrame(const GameInput& input, int32_t advantage, int32_t remote_advantage);
    // Frames to wait: 0 unless the peer is ahead by at least 5 frames on average (half the
    // difference, rounded, is 3 or more); with `require_idle_input`, 0 too while the last ten
    // inputs differ.
    int32_t RecommendFrameWaitDuration(bool require_idle_input);

private:
    int32_t local[kFrameWindow];
    int32_t remote[kFrameWindow];
    GameInput last_inputs[10];
};
