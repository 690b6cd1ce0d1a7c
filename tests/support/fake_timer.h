#pragma once

#include <cstdint>
#include <vector>

// A clock of the test's own behind the timer layer (platform/timer/timer_wait.h), which the
// engine's clock and its waits go through: every reading moves it on `readStep` nanoseconds (as a
// spin's readings do), and a kernel wait ends `lateness` nanoseconds after its deadline, as the
// kernel's wake-ups do, each wait recorded with the time it began. Installed from the real clock's
// time; the real clock comes back when it goes.
class FakeTimer {
public:
    struct Wait {
        int64_t asked; // when the wait began
        int64_t deadline;
    };
    FakeTimer(int64_t lateness, int64_t readStep);
    ~FakeTimer();
    FakeTimer(const FakeTimer&) = delete;
    FakeTimer& operator=(const FakeTimer&) = delete;

    int64_t now = 0;
    int64_t lateness;
    int64_t readStep;
    // When given, the waits' lateness in turn (from the first wait after it is set), in place of
    // `lateness`.
    std::vector<int64_t> latenessInTurn;
    std::vector<Wait> waits;
};
