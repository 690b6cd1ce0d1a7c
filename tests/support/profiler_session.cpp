/*
 * Drives the profiler from a list of times a test sets. Times adds readings and At drops them for
 * one fixed time, both in file-wide state that the clock function reads. Sessions share that state
 * and each clears the queue as it starts and ends, so only one may live at a time.
 */
#include "profiler_session.h"

#include "foundation/run/run_settings.h"

namespace {

std::deque<int64_t> g_times;
int64_t g_last = 0;

// With 5 and 9 queued, four reads give 5, 9, 9, 9; before anything is queued they give 0.
int64_t ScriptedClock() {
    if (!g_times.empty()) {
        g_last = g_times.front();
        g_times.pop_front();
    }
    return g_last;
}

} // namespace

ProfilerSession::ProfilerSession(const ProfilerPackageFacts& facts, const char* file, int32_t seconds, bool newerFormat)
    : m_savedFormat(RunSettings_NewPackageFormat()) {
    g_times.clear();
    g_last = 0;
    // The format and the clock are set before Init, so that it already starts under the test's
    // values.
    RunSettings_SetNewPackageFormat(newerFormat);
    CProfiler::SetClock(ScriptedClock);
    CProfiler::Init(file, seconds, facts);
    // (A debugger's pause in an earlier test suspends capture; the session starts from none.)
    CProfiler::SetSuspended(false);
}

ProfilerSession::~ProfilerSession() {
    CProfiler::Shutdown();
    CProfiler::SetClock(nullptr);
    RunSettings_SetNewPackageFormat(m_savedFormat);
    g_times.clear();
}

void ProfilerSession::Times(std::initializer_list<int64_t> times) { g_times.insert(g_times.end(), times); }

size_t ProfilerSession::Pending() const { return g_times.size(); }

void ProfilerSession::At(int64_t time) {
    g_times.clear();
    g_last = time;
}
