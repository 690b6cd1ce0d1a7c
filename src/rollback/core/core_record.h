#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

// Receives every line of the rollback log, formatted and without its time prefix, whatever the
// environment switches say; tests install one to read what the core reports.
using RollbackLogSink = void (*)(const char* line, void* context);

// The rollback core's record. The session itself belongs to the game side; what the core keeps
// across sessions is the log, the clock's manual source and time sync's recommendation counter.
struct RollbackCoreRecord {
    // The log's switches, its start time and its file are taken once and kept for the process:
    // reading the environment again in the middle of a run would split one session's log.
    struct Log {
        std::once_flag once;
        std::atomic<bool> decided{false};
        bool enabled = false;
        bool toFile = false;
        uint32_t start = 0;
        FILE* file = nullptr;
        // Whether a call writes anything: the enabled switch or an installed sink.
        bool writing = false;
        RollbackLogSink sink = nullptr;
        void* sinkContext = nullptr;
    } log;

    // While set, the core's millisecond clock reads `manualMilliseconds` instead of the system's.
    bool manualClock = false;
    uint32_t manualMilliseconds = 0;

    // Numbers the lines of time sync's recommendations, across every endpoint of the process.
    int32_t timeSyncIterations = 0;
};

extern RollbackCoreRecord g_Rollback;

// Puts the clock back on the system source, with no sink, and restarts the recommendation count;
// the log's switches, start time and file stay for the process. Run as each pass starts and when
// the package goes.
void Rollback_ResetCoreRecord();
