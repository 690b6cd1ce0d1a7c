/*
 * Keeps per-frame advantages of both sides in rings indexed by frame number, written by
 * AdvanceFrame, and turns the gap between their averages into a number of frames to wait.
 */
#include "rollback/core/time_sync.h"

#include <cmath>
#include <cstring>

#include "rollback/core/rollback_log.h"

namespace {

// The remainder of a negative number is negative in C++, so the length is added back: frame -1 of
// 40 gives slot 39, and frame 85 gives 5.
int32_t WindowSlot(int32_t frame, int32_t length) {
    return ((frame % length) + length) % length;
}

} // namespace

TimeSync::TimeSync() {
    std::memset(local, 0, sizeof local);
    std::memset(remote, 0, sizeof remote);
    std::memset(last_inputs, 0, sizeof last_inputs);
}

void TimeSync::AdvanceFrame(const GameInput& input, int32_t advantage, int32_t remote_advantage) {
    last_inputs[WindowSlot(input.frame, 10)] = input;
    local[WindowSlot(input.frame, kFrameWindow)] = advantage;
    remote[WindowSlot(input.frame, kFrameWindow)] = remote_advantage;
}

int32_t TimeSync::RecommendFrameWaitDuration(bool require_idle_input) {
    int64_t sum = 0;
    int64_t remote_sum = 0;
    for (int32_t i = 0; i < kFrameWindow; i++) {
        sum += local[i];
        remote_sum += remote[i];
    }
    // The divisor is the full window even before 40 frames have come in, so the zeros from the
    // constructor hold early averages down.
    const float advantage = sum / static_cast<float>(kFrameWindow);
    const float remote_adv = remote_sum / static_cast<float>(kFrameWindow);
    const int32_t count = ++g_Rollback.timeSyncIterations;
    if (advantage >= remote_adv) return 0;
    // Averages of -8 and 12 differ by 20, giving 10, which the cap turns into 9.
    const auto sleep_frames = static_cast<int32_t>(std::lround((remote_adv - advantage) * 0.5f));
    Log("iteration %d:  sleep frames is %d\n", count, sleep_frames);
    if (sleep_frames < kMinFrameAdvantage) return 0;
    if (require_idle_input) {
        // Slot 0 is not necessarily the newest input, but order does not matter when all ten must
        // match.
        for (int32_t i = 1; i < 10; i++) {
            if (!last_inputs[i].Equal(last_inputs[0], true)) {
                Log("iteration %d:  rejecting due to input stuff at position %d...!!!\n", count, i);
                return 0;
            }
        }
    }
    return sleep_frames < kMaxFrameAdvantage ? sleep_frames : kMaxFrameAdvantage;
}
