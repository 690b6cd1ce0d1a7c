/*
 * Keeps one log file in a single state record: the first recorded frame opens it, later frames
 * append a line, and closing puts the record back to its initial values.
 */
#include "game/frame/frame_log.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "script/gc/collector.h"

namespace {

struct FrameLogState {
    bool opened = false; // the environment was read
    std::FILE* file = nullptr;
    int64_t frame = 0;
};

FrameLogState g_frameLog;

// The kernel's own count of resident pages, in kilobytes.
int64_t ResidentKilobytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    long long size = 0;
    long long resident = 0;
    int read = std::fscanf(statm, "%lld %lld", &size, &resident);
    std::fclose(statm);
    // Pages become kilobytes: with 4096-byte pages, 250 pages give 250 * 4 = 1000. A failed read
    // gives -1, which is logged as it is.
    return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

} // namespace

void FrameLog_Record(int64_t workMicros) {
    FrameLogState& log = g_frameLog;
    if (!log.opened) {
        // Set before the attempt, so a missing variable or a failed open is not tried again each
        // frame.
        log.opened = true;
        const char* path = std::getenv("KESTLE_FRAME_LOG");
        if (path != nullptr && *path != '\0') log.file = std::fopen(path, "w");
    }
    if (log.file == nullptr) return;
    ++log.frame;
    std::fprintf(log.file, "%lld %lld %lld %lld\n", static_cast<long long>(log.frame),
                 static_cast<long long>(workMicros), static_cast<long long>(GC_TakeStepTime()),
                 static_cast<long long>(ResidentKilobytes()));
}

void FrameLog_Close() {
    if (g_frameLog.file != nullptr) std::fclose(g_frameLog.file);
    // Frame numbers start over at 1 and the environment is read anew if recording resumes.
    g_frameLog = FrameLogState{};
}
