#include "foundation/profiler.h"

#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/timing.h"

ProfilerState g_Profiler;

namespace {

constexpr int32_t kFirstNodeCapacity = 128;
constexpr int32_t kFirstStackCapacity = 10;
constexpr int32_t kStackGrowth = 10;
constexpr int32_t kFirstHistoryCapacity = 32768;
constexpr int32_t kResolvedDumpPathBytes = 1024;

// The profiler reads its clock three times a record, so the engine's clock (a system call's worth
// each time) would be most of what a record costs. Where the CPU has an invariant time-stamp
// counter, the profiler reads that instead, scaled to the engine's clock's microseconds when
// capture first goes on.
inline ProfilerCounterClock& Counter() { return g_Profiler.counter; }

// Whether the counter is the clock (ProfilerState::counterClock), after either changed.
void ChooseClock() { g_Profiler.counterClock = g_Profiler.clock == nullptr && Counter().on; }

#if defined(__x86_64__)
bool InvariantCounter() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (static_cast<unsigned>(__get_cpuid_max(0x80000000u, nullptr)) < 0x80000007u) return false;
    __cpuid(0x80000007u, a, b, c, d);
    return (d & (1u << 8)) != 0;
}

// One reading of the engine's clock with the counter on both sides of it, the tightest of a few:
// a thread preempted between the two clocks would otherwise skew the scale by the time it lost.
struct ClockPair {
    int64_t microseconds;
    uint64_t ticks;
};

ClockPair ReadClockPair() {
    ClockPair best{0, 0};
    uint64_t bestSpread = UINT64_MAX;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint64_t before = __rdtsc();
        const int64_t microseconds = Timing_Time();
        const uint64_t after = __rdtsc();
        if (after < before || after - before >= bestSpread) continue;
        bestSpread = after - before;
        best = {microseconds, before + (after - before) / 2};
    }
    return best;
}

// Ticks against the engine's clock over a few milliseconds of spinning.
void CalibrateCounter() {
    Counter().calibrated = true;
    Counter().on = false;
    if (!InvariantCounter()) return;
    const ClockPair start = ReadClockPair();
    int64_t now = start.microseconds;
    while (now - start.microseconds < 4000) now = Timing_Time();
    const ClockPair end = ReadClockPair();
    if (end.ticks <= start.ticks || end.microseconds <= start.microseconds) return;
    Counter().microsecondsPerTick32 = static_cast<uint64_t>(
        (static_cast<unsigned __int128>(end.microseconds - start.microseconds) << 32) / (end.ticks - start.ticks));
    Counter().counterStart = end.ticks;
    Counter().microsecondsStart = end.microseconds;
    Counter().on = Counter().microsecondsPerTick32 != 0;
    ChooseClock();
}

int64_t CounterNow() {
    const uint64_t ticks = __rdtsc() - Counter().counterStart;
    return Counter().microsecondsStart +
           static_cast<int64_t>((static_cast<unsigned __int128>(ticks) * Counter().microsecondsPerTick32) >> 32);
}
#else
void CalibrateCounter() { Counter().calibrated = true; }
int64_t CounterNow() { return Timing_Time(); }
#endif

int64_t Now() {
    if (g_Profiler.clock != nullptr) return g_Profiler.clock();
    return Counter().on ? CounterNow() : Timing_Time();
}

char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(bytes));
    std::memcpy(copy, text, bytes);
    return copy;
}

// Every change of the one flag the record sites test goes through here: the interpreter's fast
// calls open no record and are told, so that the handler makes each call while it is on.
void SetActive(bool on) {
    if (g_Profiler.active == on) return;
    g_Profiler.active = on;
    if (const ProfilerSwitch switched = FoundationHooks_Get().profilerSwitched; switched != nullptr) switched();
}

void FreeBlock(void* block) {
    if (block != nullptr) MemoryManager_Free(block);
}

void FreeCodeNames() {
    FreeBlock(static_cast<void*>(g_Profiler.codeNames));
    g_Profiler.codeNames = nullptr;
}

// The tree back to the root alone, at its first capacity when it has none yet.
void StartTree() {
    if (g_Profiler.nodes == nullptr) {
        g_Profiler.nodes = static_cast<ProfileNode*>(MEMORY_ALLOC(sizeof(ProfileNode) * kFirstNodeCapacity));
        g_Profiler.nodeCapacity = kFirstNodeCapacity;
    }
    g_Profiler.nodes[0] = ProfileNode{0, 0, 0, -1, -1, 0};
    g_Profiler.nodeCount = 1;
    g_Profiler.currentNode = 0;
    if (++g_Profiler.treeStamp == 0) g_Profiler.treeStamp = 1;
}

// The table doubles as its count reaches one below its capacity.
int32_t AddNode(uint32_t key) {
    const int32_t index = g_Profiler.nodeCount++;
    g_Profiler.nodes[index] = ProfileNode{key, 0, 0, -1, -1, 0};
    if (g_Profiler.nodeCount >= g_Profiler.nodeCapacity - 1) {
        g_Profiler.nodeCapacity *= 2;
        g_Profiler.nodes = static_cast<ProfileNode*>(
            MEMORY_REALLOC(g_Profiler.nodes, sizeof(ProfileNode) * static_cast<size_t>(g_Profiler.nodeCapacity)));
    }
    return index;
}

// The child of the current node with the key, added as its last child when it has none: one node
// per distinct calling path.
int32_t FindOrAddChild(uint32_t key) {
    const int32_t parent = g_Profiler.currentNode;
    int32_t last = -1;
    for (int32_t child = g_Profiler.nodes[parent].firstChild; child >= 0; child = g_Profiler.nodes[child].nextSibling) {
        if (g_Profiler.nodes[child].key == key) return child;
        last = child;
    }
    const int32_t added = AddNode(key);
    if (last >= 0) {
        g_Profiler.nodes[last].nextSibling = added;
    } else {
        g_Profiler.nodes[parent].firstChild = added;
    }
    return added;
}

// The open stack, the tree and the history, made when the first profiled frame begins: every
// run with debugging starts the profiler, and most are never profiled.
void MakeTables() {
    g_Profiler.stack = static_cast<OpenRecord*>(MEMORY_ALLOC(sizeof(OpenRecord) * kFirstStackCapacity));
    g_Profiler.stackCapacity = kFirstStackCapacity;
    StartTree();
    if (g_Profiler.history) {
        g_Profiler.historyValues = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * kFirstHistoryCapacity));
        g_Profiler.historyCapacity = kFirstHistoryCapacity;
    }
}

void AppendHistory(int32_t frameMicroseconds) {
    const int32_t nodes = g_Profiler.nodeCount;
    const int32_t wanted = 3 + (nodes >= 2 ? 3 * nodes : 0);
    while (g_Profiler.historyCount + wanted > g_Profiler.historyCapacity) {
        g_Profiler.historyCapacity *= 2;
        g_Profiler.historyValues = static_cast<int32_t*>(
            MEMORY_REALLOC(g_Profiler.historyValues, sizeof(int32_t) * static_cast<size_t>(g_Profiler.historyCapacity)));
    }
    int32_t* out = g_Profiler.historyValues + g_Profiler.historyCount;
    *out++ = frameMicroseconds;
    *out++ = static_cast<int32_t>(g_Profiler.lastStepMicroseconds);
    *out++ = nodes;
    if (nodes >= 2) {
        for (int32_t i = 0; i < nodes; ++i) {
            ProfileNode& node = g_Profiler.nodes[i];
            *out++ = static_cast<int32_t>(Profile_PacketKey(node.key));
            *out++ = node.frameMicroseconds;
            node.frameMicroseconds = 0;
            *out++ = static_cast<int32_t>(static_cast<uint32_t>(node.nextSibling & 0xFFFF) << 16 |
                                          static_cast<uint32_t>(node.firstChild & 0xFFFF));
        }
    }
    g_Profiler.historyCount += wanted;
}

} // namespace

void CProfiler::Init(const char* file, int32_t intervalSeconds, const ProfilerPackageFacts& facts) {
    Shutdown();
    g_Profiler.initialised = true;
    g_Profiler.dumpToFile = file != nullptr;
    g_Profiler.history = file == nullptr && !RunSettings_NewPackageFormat();
    g_Profiler.dumpInterval = intervalSeconds;
    g_Profiler.builtinCount = facts.builtinCount;
    g_Profiler.codeCount = facts.codeCount;
    g_Profiler.packagePath = CopyText(facts.packagePath);
    if (file != nullptr) {
        SetCapture(true);
        if (std::strchr(file, '/') != nullptr || std::strchr(file, '\\') != nullptr) {
            g_Profiler.dumpFile = CopyText(file);
        } else {
            char resolved[kResolvedDumpPathBytes];
            ResolveSavePath(resolved, sizeof resolved, file);
            g_Profiler.dumpFile = CopyText(resolved);
        }
    }
}

void CProfiler::Shutdown() {
    if (!g_Profiler.initialised) return;
    FreeBlock(g_Profiler.stack);
    FreeBlock(g_Profiler.nodes);
    FreeBlock(g_Profiler.historyValues);
    FreeCodeNames();
    FreeBlock(g_Profiler.dumpFile);
    FreeBlock(g_Profiler.packagePath);
    // Everything starts again but the clock a test set and the hardware counter's scale.
    SetActive(false);
    const ProfilerClock clock = g_Profiler.clock;
    const ProfilerCounterClock counter = g_Profiler.counter;
    const uint32_t treeStamp = g_Profiler.treeStamp;
    g_Profiler = ProfilerState{};
    g_Profiler.clock = clock;
    g_Profiler.counter = counter;
    g_Profiler.treeStamp = treeStamp;
    ChooseClock();
}

void CProfiler::Begin(uint32_t kind, uint32_t id) {
    const int64_t t0 = Profiler_Now();
    Profiler_Open(FindOrAddChild(Profile_Key(kind, id)), t0);
}

int32_t CProfiler::ChildOfCurrent(uint32_t key) { return FindOrAddChild(key); }

void CProfiler::GrowStack() {
    g_Profiler.stackCapacity += kStackGrowth;
    g_Profiler.stack = static_cast<OpenRecord*>(
        MEMORY_REALLOC(g_Profiler.stack, sizeof(OpenRecord) * static_cast<size_t>(g_Profiler.stackCapacity)));
}

void CProfiler::End() { Profiler_Close(); }

void CProfiler::AddSample(uint32_t kind, uint32_t id, uint32_t microseconds) {
    if (!g_Profiler.active) return;
    ProfileNode& node = g_Profiler.nodes[FindOrAddChild(Profile_Key(kind, id))];
    node.calls += 1;
    node.totalMicroseconds += microseconds;
    node.frameMicroseconds += static_cast<int32_t>(microseconds);
}

void CProfiler::BeginFrame() {
    if (!g_Profiler.initialised || !g_Profiler.capture || g_Profiler.suspended) {
        SetActive(false);
        g_Profiler.frameStart = 0;
        return;
    }
    if (g_Profiler.nodes == nullptr) MakeTables();
    SetActive(true);
    g_Profiler.lastFrameOverhead = g_Profiler.overhead;
    g_Profiler.frameOpen = true;
    g_Profiler.overhead = 0;
    g_Profiler.stackCount = 0;
    g_Profiler.currentNode = 0;
    const int64_t now = Now();
    if (g_Profiler.frameStart != 0) g_Profiler.totalWallMicroseconds += static_cast<uint64_t>(now - g_Profiler.frameStart);
    g_Profiler.frameStart = now;
}

void CProfiler::EndFrame() {
    g_Profiler.frameOpen = false;
    if (!g_Profiler.active) return;
    g_Profiler.frameCount += 1;
    const int64_t now = Now();
    const int64_t frame = now - static_cast<int64_t>(g_Profiler.overhead) - g_Profiler.frameStart;
    g_Profiler.totalFrameMicroseconds += static_cast<uint64_t>(frame);
    if (g_Profiler.history) AppendHistory(static_cast<int32_t>(frame));
    if (!g_Profiler.dumpToFile || g_Profiler.dumpInterval <= 0) return;
    if (g_Profiler.lastDumpTime == 0) {
        g_Profiler.lastDumpTime = now;
    } else if (now - g_Profiler.lastDumpTime > int64_t{g_Profiler.dumpInterval} * 1'000'000) {
        if (const ProfilerReport report = FoundationHooks_Get().profilerReport; report != nullptr) report();
        g_Profiler.lastDumpTime = now;
    }
}

void CProfiler::BeginStep() {
    if (!g_Profiler.active) return;
    g_Profiler.stepStart = Now() - static_cast<int64_t>(g_Profiler.overhead);
    g_Profiler.lastStepMicroseconds = 0;
    Begin(PROFILE_ENGINE, PROFILE_DO_A_STEP);
}

void CProfiler::EndStep() {
    if (!g_Profiler.active) return;
    End();
    g_Profiler.lastStepMicroseconds = Now() - static_cast<int64_t>(g_Profiler.overhead) - g_Profiler.stepStart;
    g_Profiler.totalStepMicroseconds += static_cast<uint64_t>(g_Profiler.lastStepMicroseconds);
}

void CProfiler::SetCapture(bool on) {
    g_Profiler.capture = on;
    if (!on) SetActive(false);
    // The counter is scaled once, when capture first goes on (a run nobody profiles pays nothing).
    if (on && g_Profiler.clock == nullptr && !Counter().calibrated) CalibrateCounter();
}

void CProfiler::SetSuspended(bool on) {
    g_Profiler.suspended = on;
    if (on) SetActive(false);
}

void CProfiler::ResetData() {
    g_Profiler.frameCount = 0;
    g_Profiler.totalFrameMicroseconds = 0;
    g_Profiler.totalStepMicroseconds = 0;
    g_Profiler.totalWallMicroseconds = 0;
    g_Profiler.stackCount = 0;
    if (g_Profiler.nodes != nullptr) StartTree();
}

void CProfiler::ClearHistory() { g_Profiler.historyCount = 0; }

void CProfiler::SetCodeNames(const char** names) {
    FreeCodeNames();
    g_Profiler.codeNames = names;
}

const ProfilerState& CProfiler::State() { return g_Profiler; }

void CProfiler::SetClock(ProfilerClock clock) {
    g_Profiler.clock = clock;
    ChooseClock();
}

int64_t CProfiler::Now() { return ::Now(); }

uint64_t CProfiler::LastFrameOverhead() { return g_Profiler.lastFrameOverhead; }
