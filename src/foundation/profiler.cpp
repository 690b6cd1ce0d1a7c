#include "foundation/profiler.h"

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

bool g_ProfilerActive = false;

namespace {

constexpr int32_t kFirstNodeCapacity = 128;
constexpr int32_t kFirstStackCapacity = 10;
constexpr int32_t kStackGrowth = 10;
constexpr int32_t kFirstHistoryCapacity = 32768;
constexpr int32_t kResolvedDumpPathBytes = 1024;

ProfilerState g_state;

// The profiler reads its clock three times a record, so the engine's clock (a system call's worth
// each time) would be most of what a record costs. Where the CPU has an invariant time-stamp
// counter, the profiler reads that instead, scaled to the engine's clock's microseconds when
// capture first goes on.
inline ProfilerCounterClock& Counter() { return g_state.counter; }

#if defined(__x86_64__)
bool InvariantCounter() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0x80000000u, nullptr) < 0x80000007u) return false;
    __cpuid(0x80000007u, a, b, c, d);
    return (d & (1u << 8)) != 0;
}

// Ticks against the engine's clock over a few milliseconds of spinning.
void CalibrateCounter() {
    Counter().calibrated = true;
    Counter().on = false;
    if (!InvariantCounter()) return;
    const int64_t t0 = Timing_Time();
    const uint64_t c0 = __rdtsc();
    int64_t t1 = t0;
    while (t1 - t0 < 4000) t1 = Timing_Time();
    const uint64_t c1 = __rdtsc();
    if (c1 <= c0) return;
    Counter().microsecondsPerTick32 =
        static_cast<uint64_t>((static_cast<unsigned __int128>(t1 - t0) << 32) / (c1 - c0));
    Counter().counterStart = c1;
    Counter().microsecondsStart = t1;
    Counter().on = Counter().microsecondsPerTick32 != 0;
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
    if (g_state.clock != nullptr) return g_state.clock();
    return Counter().on ? CounterNow() : Timing_Time();
}

char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(bytes));
    std::memcpy(copy, text, bytes);
    return copy;
}

void FreeBlock(void* block) {
    if (block != nullptr) MemoryManager_Free(block);
}

void FreeCodeNames() {
    FreeBlock(static_cast<void*>(g_state.codeNames));
    g_state.codeNames = nullptr;
}

// The tree back to the root alone, at its first capacity when it has none yet.
void StartTree() {
    if (g_state.nodes == nullptr) {
        g_state.nodes = static_cast<ProfileNode*>(MEMORY_ALLOC(sizeof(ProfileNode) * kFirstNodeCapacity));
        g_state.nodeCapacity = kFirstNodeCapacity;
    }
    g_state.nodes[0] = ProfileNode{0, 0, 0, -1, -1, 0};
    g_state.nodeCount = 1;
    g_state.currentNode = 0;
}

// The table doubles as its count reaches one below its capacity.
int32_t AddNode(uint32_t key) {
    const int32_t index = g_state.nodeCount++;
    g_state.nodes[index] = ProfileNode{key, 0, 0, -1, -1, 0};
    if (g_state.nodeCount >= g_state.nodeCapacity - 1) {
        g_state.nodeCapacity *= 2;
        g_state.nodes = static_cast<ProfileNode*>(
            MEMORY_REALLOC(g_state.nodes, sizeof(ProfileNode) * static_cast<size_t>(g_state.nodeCapacity)));
    }
    return index;
}

// The child of the current node with the key, added as its last child when it has none: one node
// per distinct calling path.
int32_t FindOrAddChild(uint32_t key) {
    const int32_t parent = g_state.currentNode;
    int32_t last = -1;
    for (int32_t child = g_state.nodes[parent].firstChild; child >= 0; child = g_state.nodes[child].nextSibling) {
        if (g_state.nodes[child].key == key) return child;
        last = child;
    }
    const int32_t added = AddNode(key);
    if (last >= 0) {
        g_state.nodes[last].nextSibling = added;
    } else {
        g_state.nodes[parent].firstChild = added;
    }
    return added;
}

void Push(const OpenRecord& record) {
    if (g_state.stackCount >= g_state.stackCapacity) {
        const int32_t capacity = g_state.stackCapacity + kStackGrowth;
        auto* grown = static_cast<OpenRecord*>(MEMORY_ALLOC(sizeof(OpenRecord) * static_cast<size_t>(capacity)));
        if (g_state.stackCount > 0)
            std::memcpy(grown, g_state.stack, sizeof(OpenRecord) * static_cast<size_t>(g_state.stackCount));
        FreeBlock(g_state.stack);
        g_state.stack = grown;
        g_state.stackCapacity = capacity;
    }
    g_state.stack[g_state.stackCount++] = record;
}

void AppendHistory(int32_t frameMicroseconds) {
    const int32_t nodes = g_state.nodeCount;
    const int32_t wanted = 3 + (nodes >= 2 ? 3 * nodes : 0);
    while (g_state.historyCount + wanted > g_state.historyCapacity) {
        g_state.historyCapacity *= 2;
        g_state.historyValues = static_cast<int32_t*>(
            MEMORY_REALLOC(g_state.historyValues, sizeof(int32_t) * static_cast<size_t>(g_state.historyCapacity)));
    }
    int32_t* out = g_state.historyValues + g_state.historyCount;
    *out++ = frameMicroseconds;
    *out++ = static_cast<int32_t>(g_state.lastStepMicroseconds);
    *out++ = nodes;
    if (nodes >= 2) {
        for (int32_t i = 0; i < nodes; ++i) {
            ProfileNode& node = g_state.nodes[i];
            *out++ = static_cast<int32_t>(Profile_IdOf(node.key) + Profile_KindOf(node.key) * 100000u);
            *out++ = node.frameMicroseconds;
            node.frameMicroseconds = 0;
            *out++ = static_cast<int32_t>(static_cast<uint32_t>(node.nextSibling & 0xFFFF) << 16 |
                                          static_cast<uint32_t>(node.firstChild & 0xFFFF));
        }
    }
    g_state.historyCount += wanted;
}

} // namespace

void CProfiler::Init(const char* file, int32_t intervalSeconds, const ProfilerPackageFacts& facts) {
    Shutdown();
    const ProfilerClock clock = g_state.clock;
    const ProfilerCounterClock counter = g_state.counter;
    g_state = ProfilerState{};
    g_state.clock = clock;
    g_state.counter = counter;
    g_state.initialised = true;
    g_state.dumpToFile = file != nullptr;
    g_state.history = file == nullptr && !RunSettings_NewPackageFormat();
    g_state.dumpInterval = intervalSeconds;
    g_state.builtinCount = facts.builtinCount;
    g_state.codeCount = facts.codeCount;
    g_state.packagePath = CopyText(facts.packagePath);
    g_state.stack = static_cast<OpenRecord*>(MEMORY_ALLOC(sizeof(OpenRecord) * kFirstStackCapacity));
    g_state.stackCapacity = kFirstStackCapacity;
    StartTree();
    g_ProfilerActive = false;
    if (g_state.history) {
        g_state.historyValues = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * kFirstHistoryCapacity));
        g_state.historyCapacity = kFirstHistoryCapacity;
    }
    if (file != nullptr) {
        SetCapture(true);
        if (std::strchr(file, '/') != nullptr || std::strchr(file, '\\') != nullptr) {
            g_state.dumpFile = CopyText(file);
        } else {
            char resolved[kResolvedDumpPathBytes];
            ResolveSavePath(resolved, sizeof resolved, file);
            g_state.dumpFile = CopyText(resolved);
        }
    }
}

void CProfiler::Shutdown() {
    if (!g_state.initialised) return;
    g_state.initialised = false;
    g_state.capture = false;
    g_ProfilerActive = false;
    FreeBlock(g_state.stack);
    FreeBlock(g_state.nodes);
    FreeBlock(g_state.historyValues);
    FreeCodeNames();
    FreeBlock(g_state.dumpFile);
    FreeBlock(g_state.packagePath);
    g_state.stack = nullptr;
    g_state.nodes = nullptr;
    g_state.historyValues = nullptr;
    g_state.dumpFile = nullptr;
    g_state.packagePath = nullptr;
    g_state.stackCount = g_state.stackCapacity = 0;
    g_state.nodeCount = g_state.nodeCapacity = 0;
    g_state.historyCount = g_state.historyCapacity = 0;
    g_state.frameOpen = false;
}

void CProfiler::Begin(uint32_t kind, uint32_t id) {
    const int64_t t0 = Now();
    const int32_t node = FindOrAddChild(Profile_Key(kind, id));
    g_state.currentNode = node;
    Push(OpenRecord{kind, id, node, 0});
    const int64_t t1 = Now();
    g_state.overhead += static_cast<uint64_t>(t1 - t0);
    g_state.stack[g_state.stackCount - 1].start = static_cast<uint64_t>(t1) - g_state.overhead;
}

void CProfiler::End() {
    // Callers always close what they opened; an End with nothing open (a record opened before
    // the frame began, or a caller's slip) must not close a record it does not own.
    if (g_state.stackCount <= 0) return;
    const OpenRecord& record = g_state.stack[--g_state.stackCount];
    const auto elapsed = static_cast<uint32_t>(static_cast<uint64_t>(Now()) - g_state.overhead - record.start);
    ProfileNode& node = g_state.nodes[record.node];
    node.calls += 1;
    node.totalMicroseconds += elapsed;
    node.frameMicroseconds += static_cast<int32_t>(elapsed);
    g_state.currentNode = g_state.stackCount > 0 ? g_state.stack[g_state.stackCount - 1].node : 0;
}

void CProfiler::AddSample(uint32_t kind, uint32_t id, uint32_t microseconds) {
    if (!g_ProfilerActive) return;
    ProfileNode& node = g_state.nodes[FindOrAddChild(Profile_Key(kind, id))];
    node.calls += 1;
    node.totalMicroseconds += microseconds;
    node.frameMicroseconds += static_cast<int32_t>(microseconds);
}

void CProfiler::BeginFrame() {
    if (!g_state.initialised || !g_state.capture || g_state.suspended) {
        g_ProfilerActive = false;
        g_state.frameStart = 0;
        return;
    }
    g_ProfilerActive = true;
    g_state.lastFrameOverhead = g_state.overhead;
    g_state.frameOpen = true;
    g_state.overhead = 0;
    g_state.stackCount = 0;
    g_state.currentNode = 0;
    const int64_t now = Now();
    if (g_state.frameStart != 0) g_state.totalWallMicroseconds += static_cast<uint64_t>(now - g_state.frameStart);
    g_state.frameStart = now;
}

void CProfiler::EndFrame() {
    g_state.frameOpen = false;
    if (!g_ProfilerActive) return;
    g_state.frameCount += 1;
    const int64_t now = Now();
    const int64_t frame = now - static_cast<int64_t>(g_state.overhead) - g_state.frameStart;
    g_state.totalFrameMicroseconds += static_cast<uint64_t>(frame);
    if (g_state.history) AppendHistory(static_cast<int32_t>(frame));
    if (!g_state.dumpToFile || g_state.dumpInterval <= 0) return;
    if (g_state.lastDumpTime == 0) {
        g_state.lastDumpTime = now;
    } else if (now - g_state.lastDumpTime > int64_t{g_state.dumpInterval} * 1'000'000) {
        if (const ProfilerReport report = FoundationHooks_Get().profilerReport; report != nullptr) report();
        g_state.lastDumpTime = now;
    }
}

void CProfiler::BeginStep() {
    if (!g_ProfilerActive) return;
    g_state.stepStart = Now() - static_cast<int64_t>(g_state.overhead);
    g_state.lastStepMicroseconds = 0;
    Begin(PROFILE_ENGINE, PROFILE_DO_A_STEP);
}

void CProfiler::EndStep() {
    if (!g_ProfilerActive) return;
    End();
    g_state.lastStepMicroseconds = Now() - static_cast<int64_t>(g_state.overhead) - g_state.stepStart;
    g_state.totalStepMicroseconds += static_cast<uint64_t>(g_state.lastStepMicroseconds);
}

void CProfiler::SetCapture(bool on) {
    g_state.capture = on;
    if (!on) g_ProfilerActive = false;
    // The counter is scaled once, when capture first goes on (a run nobody profiles pays nothing).
    if (on && g_state.clock == nullptr && !Counter().calibrated) CalibrateCounter();
}

void CProfiler::SetSuspended(bool on) {
    g_state.suspended = on;
    if (on) g_ProfilerActive = false;
}

void CProfiler::ResetData() {
    g_state.frameCount = 0;
    g_state.totalFrameMicroseconds = 0;
    g_state.totalStepMicroseconds = 0;
    g_state.totalWallMicroseconds = 0;
    g_state.stackCount = 0;
    if (g_state.initialised) StartTree();
}

void CProfiler::ClearHistory() { g_state.historyCount = 0; }

void CProfiler::SetCodeNames(const char** names) {
    FreeCodeNames();
    g_state.codeNames = names;
}

const ProfilerState& CProfiler::State() { return g_state; }

void CProfiler::SetClock(ProfilerClock clock) { g_state.clock = clock; }

int64_t CProfiler::Now() { return ::Now(); }

uint64_t CProfiler::LastFrameOverhead() { return g_state.lastFrameOverhead; }
