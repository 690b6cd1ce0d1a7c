#pragma once

#include <cstdint>
#include <deque>

#include "foundation/profiler.h"

// The profiler started for a test on a clock the test drives: each read of the clock takes the
// next of the times the test queued (the last one stays once they run out). The session ends with
// the profiler shut down, the engine's clock and report back, and the package format as it was.
class ProfilerSession {
public:
    // `file` and `seconds` as "-profiledump" gives them; `newerFormat` is the package format the
    // profiler starts under (the history is kept only for the older one, without a file).
    explicit ProfilerSession(const ProfilerPackageFacts& facts = {}, const char* file = nullptr, int32_t seconds = 0,
                             bool newerFormat = false);
    ~ProfilerSession();
    ProfilerSession(const ProfilerSession&) = delete;
    ProfilerSession& operator=(const ProfilerSession&) = delete;

    // Queues clock readings, in the order the profiler will take them.
    void Times(std::initializer_list<int64_t> times);
    // The readings not taken yet.
    size_t Pending() const;
    // Sets the clock to one time that every read answers until more are queued.
    void At(int64_t time);

private:
    bool m_savedFormat;
};
