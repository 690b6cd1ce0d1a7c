#pragma once

#include <cstdint>
#include <string>

// What the kernel shows of one of this process's threads, found by the start of its name (names
// are cut to 15 characters): its run state letter ('S' while it sleeps) and the times it gave up
// the processor of its own accord. `found` is false when no thread has such a name.
struct ThreadStatus {
    bool found = false;
    char state = '?';
    int64_t voluntarySwitches = 0;
};
ThreadStatus ThreadStatus_Named(const std::string& namePrefix);
