#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

// What the kernel shows of one of this process's threads, found by the start of its name (names
// are cut to 15 characters): its run state letter ('S' while it sleeps) and the times it gave up
// the processor of its own accord. `found` is false when no thread has such a name.
struct ThreadStatus {
    bool found = false;
    char state = '?';
    int64_t voluntarySwitches = 0;
};
ThreadStatus ThreadStatus_Named(const std::string& namePrefix);

// Waits up to five seconds of real time for `done` (asked every millisecond), for what another
// thread brings about; false when it never came.
template <typename Done>
bool Within5Seconds(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
