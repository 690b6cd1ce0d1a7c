#pragma once

#include <cstdint>

// The frame profiler: where each frame's time goes, as a call tree of engine phases, code entries
// and built-in functions with call counts and microseconds. The remote debugger switches it on
// (and reads it through its status reply); "-profiledump FILE SECONDS" switches it on without one
// and writes a report every so many seconds and at game end (src/debugger/reports/profiler_report.cpp
// writes the packet and the report, which need the floors above; the debugger installs the report
// as the foundation's `profilerReport` hook, which the frame end calls).
//
// Code of every floor opens records around measured work: it tests `g_Profiler.active` first and
// closes with `Profiler_LeaveIfActive`, through the macros below, so that an inactive profiler
// costs one flag test. A build configured with KESTLE_PROFILER_HOOKS off (which defines
// KESTLE_NO_PROFILER_HOOKS) compiles every record site to nothing. The interpreter's fast calls
// and returns test nothing: each change of the flag is told to the foundation hook
// `profilerSwitched`, and the interpreter's call handler makes every call while it is on.

// Record kinds: the top 4 bits of a node's key; the id is the low 28.
enum ProfileKind : uint32_t {
    PROFILE_BUILTIN = 0, // a built-in function's index, around each built-in call
    PROFILE_CODE = 1,    // a code entry's index, around each code execution and script call
    PROFILE_ENGINE = 6,  // an engine category, below
};

// Engine categories (kind 6); the report names them (those without a user are never opened).
enum ProfileCategory : uint32_t {
    PROFILE_HANDLE_COLLISION = 0,
    PROFILE_COLLISION_INSTANCE = 1,
    PROFILE_COMPUTE_BOUNDING_BOX = 2,
    PROFILE_PRECISE_COLLISION = 3,
    PROFILE_HANDLE_STEP = 4,
    PROFILE_HANDLE_INSTANCE_MOVEMENT = 5,
    PROFILE_PHYSICS_WORLD_UPDATE = 6,
    PROFILE_UPDATE_ACTIVE_LISTS = 7,
    PROFILE_HANDLE_ALARM = 8,
    PROFILE_HANDLE_MOUSE = 9,
    PROFILE_HANDLE_OTHER = 10,
    PROFILE_PARTICLE_UPDATE_ALL = 11,
    PROFILE_DRAW_ROOM = 12,
    PROFILE_DRAW_THE_ROOM = 13,
    PROFILE_GRAPHICS_FLUSH = 14,
    PROFILE_SPRITE_DRAW = 15,
    PROFILE_SPRITE_DRAW_SIMPLE = 16,
    PROFILE_SOUND_TICK = 17,
    PROFILE_PROCESS_MESSAGES = 18,
    PROFILE_MAINLOOP_PROCESS = 19,
    PROFILE_ROOM_SPEED_SYNC = 20,
    PROFILE_DO_A_STEP = 21,
    PROFILE_ROUND_TRIP = 22,
    PROFILE_PROFILE_CODE = 23,
    PROFILE_TICK_DEBUGGER = 24,
    PROFILE_START_FRAME = 25,
    PROFILE_END_FRAME = 26,
    PROFILE_CATEGORY_COUNT = 27,
};

// One node of the call tree (index 0 is the root, key 0): one per distinct calling path of a key.
struct ProfileNode {
    uint32_t key;
    uint64_t calls;
    uint64_t totalMicroseconds;
    int32_t firstChild;  // -1: none
    int32_t nextSibling; // -1: none
    int32_t frameMicroseconds; // in the current frame; the history takes (and clears) it
};

// Where a record site that opens one key over and over (a script call's site) found its node last:
// the node's parent then and the tree it was found in (ProfilerState::treeStamp; 0: never), so
// that the next record there opens under the same parent without walking the parent's children.
struct ProfileNodeCache {
    uint32_t tree = 0;
    int32_t parent = -1;
    int32_t node = 0;
};

// An open record: what `End` closes. Its start is in profiler-adjusted time (the clock less the
// profiler's own time so far in the frame).
struct OpenRecord {
    int32_t node;
    int32_t parent; // the current node as it opened, which its close makes current again
    uint64_t start;
};

// What start-up hands over that lives on floors above: the counts the report checks indexes
// against, taken as the profiler starts, and the package's path for the report's first line.
struct ProfilerPackageFacts {
    int32_t builtinCount = 0;
    int32_t codeCount = 0;
    const char* packagePath = nullptr; // copied
};

// The microsecond clock the profiler reads, when a test drives its own (else the CPU's invariant
// time-stamp counter scaled at `Init` to the engine's clock, or the engine's clock itself).
using ProfilerClock = int64_t (*)();

class IBuffer;

// The CPU's invariant time-stamp counter as a microsecond clock, scaled once against the engine's.
struct ProfilerCounterClock {
    bool calibrated = false;
    bool on = false; // there is such a counter and it was scaled
    uint64_t counterStart = 0;
    int64_t microsecondsStart = 0;
    uint64_t microsecondsPerTick32 = 0; // microseconds per tick, times 2^32
};

// The profiler's one record, reset by `Init` and freed by `Shutdown`. Its tables (the open stack,
// the tree and the history) are made when the first profiled frame begins; null until then.
struct ProfilerState {
    // True only from a frame begin with capture on and not suspended, until capture goes off or
    // the profiler is suspended. The one flag the record sites test.
    bool active = false;
    uint64_t overhead = 0;          // microseconds inside the profiler in the current frame
    uint64_t lastFrameOverhead = 0; // the previous frame's, published at each frame begin
    OpenRecord* stack = nullptr;
    int32_t stackCount = 0;
    int32_t stackCapacity = 0;
    ProfileNode* nodes = nullptr;
    int32_t nodeCount = 0;
    int32_t nodeCapacity = 0;
    bool initialised = false;
    bool capture = false;
    bool suspended = false;
    bool frameOpen = false;
    bool history = false;
    bool dumpToFile = false;
    char* dumpFile = nullptr;
    char* packagePath = nullptr;
    int64_t lastDumpTime = 0;
    const char** codeNames = nullptr; // by code index, built on the first dump
    int32_t dumpInterval = 0;        // seconds
    int32_t frameCount = 0;
    int32_t builtinCount = 0;
    int32_t codeCount = 0;
    int64_t frameStart = 0; // 0: not known
    uint64_t totalFrameMicroseconds = 0;
    uint64_t totalWallMicroseconds = 0; // between frame starts
    int64_t stepStart = 0;
    uint64_t totalStepMicroseconds = 0;
    int64_t lastStepMicroseconds = 0;
    int32_t currentNode = 0;
    // Moved on whenever the tree starts again (its node indexes mean other paths then); never
    // reset, so that a node cache of an earlier tree never matches a later one.
    uint32_t treeStamp = 0;
    int32_t* historyValues = nullptr;
    int32_t historyCount = 0;
    int32_t historyCapacity = 0;
    ProfilerClock clock = nullptr;
    ProfilerCounterClock counter; // kept by Init: the hardware does not change
    bool counterClock = false;    // the counter is the clock: it is on and no test set a clock
};

extern ProfilerState g_Profiler;

class CProfiler {
public:
    // `file` (or null) and `intervalSeconds` are the "-profiledump" values. A file switches capture
    // on and is taken as given when it has a folder part, else resolved into the save area. The
    // history is kept only without a file and for the older package format.
    static void Init(const char* file, int32_t intervalSeconds, const ProfilerPackageFacts& facts);
    static void Shutdown();

    static void Begin(uint32_t kind, uint32_t id);
    // Closes the innermost open record; nothing when none is open.
    static void End();
    static void AddSample(uint32_t kind, uint32_t id, uint32_t microseconds);

    static void BeginFrame();
    static void EndFrame();
    static void BeginStep();
    static void EndStep();

    static void SetCapture(bool on);
    static void SetSuspended(bool on);

    // The profile packet and the report (src/debugger/reports/profiler_report.cpp).
    static void WritePacket(IBuffer* buffer);
    static void Dump();
    static void DumpAtEnd();

    // What the packet does once written: counts, totals, the open records and the tree start
    // again from the root alone.
    static void ResetData();
    // The history's values are taken.
    static void ClearHistory();
    // The code-name table (by code index, `codeCount` entries, owned by the profiler from here);
    // null frees it (the package went).
    static void SetCodeNames(const char** names);

    // The child of the current node with the key, added as its last child when it has none (what
    // Begin opens its record on).
    static int32_t ChildOfCurrent(uint32_t key);
    // The open stack grown by one record's room.
    static void GrowStack();

    static const ProfilerState& State();
    // The clock (null: the profiler's own).
    static void SetClock(ProfilerClock clock);
    // A reading of the clock the profiler uses, in the engine clock's microseconds.
    static int64_t Now();
    static uint64_t LastFrameOverhead();
};

inline constexpr uint32_t Profile_Key(uint32_t kind, uint32_t id) { return kind << 28 | (id & 0x0FFFFFFFu); }
inline constexpr uint32_t Profile_KindOf(uint32_t key) { return key >> 28; }
inline constexpr uint32_t Profile_IdOf(uint32_t key) { return key & 0x0FFFFFFFu; }
// A key as the history and the profile packet carry it: the id plus the kind times 100000.
inline constexpr uint32_t Profile_PacketKey(uint32_t key) { return Profile_IdOf(key) + Profile_KindOf(key) * 100000u; }

// The record's pieces, inline for the interpreter's own calls and returns, which open and close
// records themselves (src/script/vm/register/register_loop.h); CProfiler::Begin and End are made of
// them, so that every record reads the clock alike.

// The profiler's clock: the test's where one is set, else the counter scaled to the engine's clock
// where there is one (ProfilerCounterClock), else the engine's clock (CProfiler::Now).
[[gnu::always_inline]] inline int64_t Profiler_Now() {
#if defined(__x86_64__)
    const ProfilerCounterClock& counter = g_Profiler.counter;
    if (g_Profiler.counterClock) [[likely]] {
        const uint64_t ticks = __builtin_ia32_rdtsc() - counter.counterStart;
        return counter.microsecondsStart +
               static_cast<int64_t>((static_cast<unsigned __int128>(ticks) * counter.microsecondsPerTick32) >> 32);
    }
#endif
    return CProfiler::Now();
}

// A record opened on `node` (the clock first read at `t0`, before the node was found): the finding
// and the push are the profiler's own time, which no record counts.
[[gnu::always_inline]] inline void Profiler_Open(int32_t node, int64_t t0) {
    if (g_Profiler.stackCount >= g_Profiler.stackCapacity) [[unlikely]]
        CProfiler::GrowStack();
    OpenRecord& record = g_Profiler.stack[g_Profiler.stackCount++];
    record.node = node;
    record.parent = g_Profiler.currentNode;
    g_Profiler.currentNode = node;
    const int64_t t1 = Profiler_Now();
    g_Profiler.overhead += static_cast<uint64_t>(t1 - t0);
    record.start = static_cast<uint64_t>(t1) - g_Profiler.overhead;
}

// A record of `key` (Profile_Key) opened as CProfiler::Begin opens it, its node the current node's
// first child where that has the key, else taken from `cache` where the cache found it under the
// current node of this tree, else found as Begin finds it and kept in the cache. (A recursive
// call's parent is another node at each depth, where the first child has the key.)
[[gnu::always_inline]] inline void Profiler_BeginCached(uint32_t key, ProfileNodeCache* cache) {
    const int64_t t0 = Profiler_Now();
    const int32_t parent = g_Profiler.currentNode;
    int32_t node = g_Profiler.nodes[parent].firstChild;
    if (node < 0 || g_Profiler.nodes[node].key != key) [[unlikely]] {
        node = cache->node;
        if (cache->tree != g_Profiler.treeStamp || cache->parent != parent) {
            node = CProfiler::ChildOfCurrent(key);
            *cache = ProfileNodeCache{g_Profiler.treeStamp, parent, node};
        }
    }
    Profiler_Open(node, t0);
}

// Closes the innermost open record (CProfiler::End).
[[gnu::always_inline]] inline void Profiler_Close() {
    // Callers always close what they opened; a close with nothing open (a record opened before
    // the frame began, or a caller's slip) must not close a record it does not own.
    if (g_Profiler.stackCount <= 0) return;
    const OpenRecord& record = g_Profiler.stack[--g_Profiler.stackCount];
    const auto elapsed = static_cast<uint32_t>(static_cast<uint64_t>(Profiler_Now()) - g_Profiler.overhead - record.start);
    ProfileNode& node = g_Profiler.nodes[record.node];
    node.calls += 1;
    node.totalMicroseconds += elapsed;
    node.frameMicroseconds += static_cast<int32_t>(elapsed);
    g_Profiler.currentNode = record.parent;
}

[[gnu::always_inline]] inline void Profiler_LeaveIfActive() {
    if (g_Profiler.active) [[unlikely]]
        CProfiler::End();
}

// A record around a scope that may be left by a runtime error: closed as the scope ends, when it
// was opened (the macros open it only while the profiler is active, so that the id is worked out
// only then).
class ProfileScope {
public:
    ProfileScope() = default;
    [[gnu::always_inline]] ~ProfileScope() {
        if (m_open) [[unlikely]]
            Profiler_LeaveIfActive();
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

    void Open(uint32_t kind, uint32_t id) {
        m_open = true;
        CProfiler::Begin(kind, id);
    }

private:
    bool m_open = false;
};

#if defined(KESTLE_NO_PROFILER_HOOKS)
#define KESTLE_PROFILE_BEGIN(kind, id) ((void)0)
#define KESTLE_PROFILE_END() ((void)0)
#define KESTLE_PROFILE_RECORD(kind, id) ((void)0)
#define KESTLE_PROFILE_SCOPE(category) ((void)0)
#else
#define KESTLE_PROFILE_BEGIN(kind, id)                                                                                 \
    do {                                                                                                               \
        if (g_Profiler.active) [[unlikely]]                                                                             \
            CProfiler::Begin((kind), (id));                                                                            \
    } while (0)
#define KESTLE_PROFILE_END() Profiler_LeaveIfActive()
#define KESTLE_PROFILE_CONCAT_(a, b) a##b
#define KESTLE_PROFILE_CONCAT(a, b) KESTLE_PROFILE_CONCAT_(a, b)
// A record of the kind and id around the rest of the enclosing scope.
#define KESTLE_PROFILE_RECORD(kind, id)                                                                                \
    ProfileScope KESTLE_PROFILE_CONCAT(profileScope_, __LINE__);                                                       \
    if (g_Profiler.active) [[unlikely]]                                                                                 \
    KESTLE_PROFILE_CONCAT(profileScope_, __LINE__).Open((kind), (id))
// An engine category's record around the rest of the enclosing scope.
#define KESTLE_PROFILE_SCOPE(category) KESTLE_PROFILE_RECORD(PROFILE_ENGINE, (category))
#endif
