#include "game/frame/frame_rate.h"

#include <algorithm>
#include <cmath>

int32_t FrameRate_WaitBudget(int32_t rate, int64_t elapsed) {
    float period = 1000000.0f / static_cast<float>(std::max(rate, 1));
    float wait = std::max(0.0f, period - static_cast<float>(elapsed));
    int32_t budget = static_cast<int32_t>(wait);
    return std::min(budget, 1000000);
}

SwapIntervalChoice FrameRate_ChooseSwapInterval(float refreshRate, int32_t rate, bool vsyncEnabled) {
    SwapIntervalChoice choice{vsyncEnabled ? 1 : 0, false};
    float ratio = refreshRate / static_cast<float>(std::max(rate, 1));
    float whole = std::floor(ratio);
    float off = ratio - whole;
    float n = whole;
    if (off > 1.0f - off) {
        n = std::ceil(ratio);
        off = 1.0f - off;
    }
    int32_t blanks = static_cast<int32_t>(n);
    // A ratio near 0 (a game far faster than the display) has no whole number of blanks per frame
    // to wait for: the sleep paces it.
    if (off < 0.1f && blanks >= 1 && blanks < 5) {
        choice.lock = true;
        choice.swapInterval = std::max(choice.swapInterval, blanks);
    }
    return choice;
}
