#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/profiler.h"
#include "foundation/run/timing.h"
#include "support/profiler_session.h"
#include "support/saved_floor_hooks.h"

namespace {

const ProfileNode& Node(int32_t index) { return CProfiler::State().nodes[index]; }

std::vector<int32_t> History() {
    const ProfilerState& state = CProfiler::State();
    return std::vector<int32_t>(state.historyValues, state.historyValues + state.historyCount);
}

// One record opened and closed with the clock reading `begin` (twice: Begin reads it before and
// after its work) and `end`.
void RecordSpan(ProfilerSession& session, uint32_t kind, uint32_t id, int64_t begin, int64_t end) {
    session.Times({begin, begin});
    CProfiler::Begin(kind, id);
    session.Times({end});
    CProfiler::End();
}

// A node's links as a history entry packs them: the next sibling's low 16 bits over the first
// child's.
constexpr int32_t Links(int32_t next, int32_t first) {
    return static_cast<int32_t>(static_cast<uint32_t>(next & 0xFFFF) << 16 | static_cast<uint32_t>(first & 0xFFFF));
}

int g_dumps = 0;
void CountDump() { ++g_dumps; }

} // namespace

// The same script under two engine phases is two nodes, one under each; a second frame along the
// same paths adds no node and counts a second call on each.
TEST(Profiler, OneKeyUnderTwoPathsIsTwoNodesAndAPathTakenAgainAddsNone) {
    ProfilerSession session;
    CProfiler::SetCapture(true);
    for (int frame = 0; frame < 2; ++frame) {
        const int64_t base = 1000 + frame * 1000;
        session.Times({base});
        CProfiler::BeginFrame();
        ASSERT_TRUE(g_Profiler.active);
        session.Times({base, base});
        CProfiler::Begin(PROFILE_ENGINE, PROFILE_HANDLE_STEP);
        RecordSpan(session, PROFILE_CODE, 7, base + 10, base + 30);
        session.Times({base + 40});
        CProfiler::End();
        session.Times({base + 100, base + 100});
        CProfiler::Begin(PROFILE_ENGINE, PROFILE_HANDLE_ALARM);
        RecordSpan(session, PROFILE_CODE, 7, base + 100, base + 105);
        session.Times({base + 110});
        CProfiler::End();
        session.Times({base + 200});
        CProfiler::EndFrame();
    }
    const ProfilerState& state = CProfiler::State();
    ASSERT_EQ(state.nodeCount, 5);
    EXPECT_EQ(Node(0).firstChild, 1);
    EXPECT_EQ(Node(1).key, Profile_Key(PROFILE_ENGINE, PROFILE_HANDLE_STEP));
    EXPECT_EQ(Node(1).firstChild, 2);
    EXPECT_EQ(Node(1).nextSibling, 3);
    EXPECT_EQ(Node(3).key, Profile_Key(PROFILE_ENGINE, PROFILE_HANDLE_ALARM));
    EXPECT_EQ(Node(3).firstChild, 4);
    EXPECT_EQ(Node(3).nextSibling, -1);
    for (int32_t script : {2, 4}) {
        EXPECT_EQ(Node(script).key, Profile_Key(PROFILE_CODE, 7));
        EXPECT_EQ(Node(script).calls, 2u);
        EXPECT_EQ(Node(script).firstChild, -1);
    }
    EXPECT_EQ(Node(2).totalMicroseconds, 40u);
    EXPECT_EQ(Node(4).totalMicroseconds, 10u);
    EXPECT_EQ(Node(1).totalMicroseconds, 80u);
    EXPECT_EQ(state.frameCount, 2);
    EXPECT_EQ(state.totalFrameMicroseconds, 400u);
    EXPECT_EQ(state.totalWallMicroseconds, 1000u) << "from the first frame's start to the second's";
    EXPECT_EQ(state.stackCount, 0);
    EXPECT_EQ(session.Pending(), 0u) << "every reading the test queued was taken";
}

// Time inside Begin is the profiler's: a Begin that takes 30 us adds nothing to its parent, the
// frame or the step, and that overhead is published as the frame after it begins.
TEST(Profiler, TimeInsideBeginIsLeftOutOfEveryFigure) {
    ProfilerSession session;
    CProfiler::SetCapture(true);
    session.Times({1000});
    CProfiler::BeginFrame();
    session.Times({1000, 1000, 1000}); // BeginStep's reading, then its Begin's two
    CProfiler::BeginStep();
    session.Times({1100, 1130}); // this Begin takes 30 us
    CProfiler::Begin(PROFILE_BUILTIN, 3);
    session.Times({1150});
    CProfiler::End();
    session.Times({1200, 1200}); // EndStep's End, then its own reading
    CProfiler::EndStep();
    session.Times({1200});
    CProfiler::EndFrame();

    const ProfilerState& state = CProfiler::State();
    ASSERT_EQ(state.nodeCount, 3);
    EXPECT_EQ(Node(1).key, Profile_Key(PROFILE_ENGINE, PROFILE_DO_A_STEP));
    EXPECT_EQ(Node(2).totalMicroseconds, 20u) << "from the end of its Begin";
    EXPECT_EQ(Node(1).totalMicroseconds, 170u) << "200 us less the 30 inside the child's Begin";
    EXPECT_EQ(state.lastStepMicroseconds, 170);
    EXPECT_EQ(state.totalStepMicroseconds, 170u);
    EXPECT_EQ(state.totalFrameMicroseconds, 170u);
    EXPECT_EQ(state.overhead, 30u);

    session.Times({2000});
    CProfiler::BeginFrame();
    EXPECT_EQ(CProfiler::LastFrameOverhead(), 30u);
    EXPECT_EQ(state.overhead, 0u);
}

// A frame with nothing profiled leaves the root alone; its history entry is the frame's time, the
// step's and a node count of 1 with no node values. Once there are nodes, each gets its key, its
// time in the frame (taken, so the next entry starts from 0) and its links.
TEST(Profiler, HistoryEntriesOfAnEmptyFrameAndOfATree) {
    ProfilerSession session;
    ASSERT_TRUE(CProfiler::State().history) << "no file and the older package format";
    CProfiler::SetCapture(true);
    session.Times({1000});
    CProfiler::BeginFrame();
    session.Times({1300});
    CProfiler::EndFrame();
    EXPECT_EQ(CProfiler::State().nodeCount, 1);
    EXPECT_EQ(History(), (std::vector<int32_t>{300, 0, 1}));

    CProfiler::ClearHistory();
    session.Times({2000});
    CProfiler::BeginFrame();
    session.Times({2000, 2000});
    CProfiler::Begin(PROFILE_ENGINE, PROFILE_DRAW_ROOM);
    RecordSpan(session, PROFILE_BUILTIN, 42, 2010, 2015);
    RecordSpan(session, PROFILE_CODE, 9, 2020, 2030);
    session.Times({2050});
    CProfiler::End();
    session.Times({2060});
    CProfiler::EndFrame();
    EXPECT_EQ(History(), (std::vector<int32_t>{
                             60, 0, 4,                 // frame, step, nodes
                             0, 0, Links(-1, 1),       // the root
                             600012, 50, Links(-1, 2), // DrawRoom: 12 + 6 x 100000
                             42, 5, Links(3, -1),      // the built-in
                             100009, 10, Links(-1, -1), // the code entry
                         }));
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Node(i).frameMicroseconds, 0) << "taken by the entry";
}

// The history array starts at 32768 values and doubles before an entry that would not fit.
TEST(Profiler, TheHistoryDoublesBeforeAnEntryThatWouldNotFit) {
    ProfilerSession session;
    CProfiler::SetCapture(true);
    session.At(5000);
    for (int frame = 0; frame < 32768 / 3; ++frame) {
        CProfiler::BeginFrame();
        CProfiler::EndFrame();
    }
    EXPECT_EQ(CProfiler::State().historyCapacity, 32768);
    EXPECT_EQ(CProfiler::State().historyCount, 32766);
    CProfiler::BeginFrame();
    CProfiler::EndFrame();
    EXPECT_EQ(CProfiler::State().historyCapacity, 65536);
    EXPECT_EQ(CProfiler::State().historyCount, 32769);
}

// Who keeps a history: only a run without a dump file, of the older package format.
TEST(Profiler, OnlyARunWithoutAFileOfTheOlderFormatKeepsAHistory) {
    struct Case {
        const char* file;
        bool newer;
        bool history;
        bool capture;
    };
    for (const Case& c : {Case{nullptr, false, true, false}, Case{nullptr, true, false, false},
                          Case{"logs/dump.txt", false, false, true}}) {
        ProfilerSession session({}, c.file, 5, c.newer);
        const ProfilerState& state = CProfiler::State();
        EXPECT_EQ(state.history, c.history) << (c.file != nullptr ? c.file : "no file") << " newer " << c.newer;
        EXPECT_EQ(state.capture, c.capture) << "a file switches capture on";
        EXPECT_EQ(state.dumpToFile, c.file != nullptr);
        if (c.file != nullptr) {
            EXPECT_STREQ(state.dumpFile, c.file) << "a name with a folder is taken as given";
        }
        CProfiler::SetCapture(true);
        session.At(100);
        CProfiler::BeginFrame();
        CProfiler::EndFrame();
        EXPECT_EQ(state.historyCapacity, c.history ? 32768 : 0);
        EXPECT_EQ(state.historyCount, c.history ? 3 : 0);
    }
}

// The tables are made when the first profiled frame begins, not as the profiler starts: a run
// with debugging that nobody profiles holds none. Until then a packet's reset finds no tree.
TEST(Profiler, TheTablesAreMadeAtTheFirstProfiledFrame) {
    ProfilerSession session;
    const ProfilerState& state = CProfiler::State();
    const auto none = [&state] {
        return state.stack == nullptr && state.nodes == nullptr && state.historyValues == nullptr &&
               state.stackCapacity == 0 && state.nodeCapacity == 0 && state.historyCapacity == 0 && state.nodeCount == 0;
    };
    EXPECT_TRUE(none()) << "started";
    CProfiler::ResetData();
    EXPECT_TRUE(none()) << "a packet's reset";
    session.At(100);
    CProfiler::BeginFrame();
    CProfiler::EndFrame();
    EXPECT_TRUE(none()) << "a frame without capture";
    CProfiler::SetCapture(true);
    CProfiler::SetSuspended(true);
    CProfiler::BeginFrame();
    CProfiler::EndFrame();
    EXPECT_TRUE(none()) << "a suspended frame";

    CProfiler::SetSuspended(false);
    CProfiler::BeginFrame();
    ASSERT_TRUE(g_Profiler.active);
    EXPECT_EQ(state.stackCapacity, 10);
    EXPECT_EQ(state.nodeCapacity, 128);
    EXPECT_EQ(state.historyCapacity, 32768);
    EXPECT_EQ(state.nodeCount, 1) << "the root";
    RecordSpan(session, PROFILE_CODE, 4, 100, 130);
    session.At(150);
    CProfiler::EndFrame();
    EXPECT_EQ(state.frameCount, 1);
    ASSERT_EQ(state.nodeCount, 2);
    EXPECT_EQ(Node(1).totalMicroseconds, 30u);
    EXPECT_EQ(History(), (std::vector<int32_t>{50, 0, 2, 0, 0, Links(-1, 1), 100004, 30, Links(-1, -1)}));

    const ProfileNode* tree = state.nodes;
    CProfiler::ResetData();
    EXPECT_EQ(state.nodes, tree) << "a reset keeps the table";
    EXPECT_EQ(state.nodeCount, 1);
}

// Suspending mid-frame stops the recording at once: the frame is not counted and its open
// records are dropped; the first frame after resuming starts from the root with nothing open.
TEST(Profiler, SuspendingMidFrameRecordsNothingMoreAndResumingStartsAFreshFrame) {
    ProfilerSession session;
    CProfiler::SetCapture(true);
    session.Times({1000});
    CProfiler::BeginFrame();
    session.Times({1000, 1000});
    CProfiler::Begin(PROFILE_ENGINE, PROFILE_HANDLE_STEP);
    CProfiler::SetSuspended(true);
    EXPECT_FALSE(g_Profiler.active);
    Profiler_LeaveIfActive();
    CProfiler::AddSample(PROFILE_BUILTIN, 1, 50);
    CProfiler::EndFrame();
    EXPECT_EQ(CProfiler::State().frameCount, 0);
    EXPECT_EQ(CProfiler::State().stackCount, 1) << "nothing closed it";
    EXPECT_EQ(CProfiler::State().nodeCount, 2) << "the sample added nothing";

    CProfiler::BeginFrame();
    EXPECT_FALSE(g_Profiler.active) << "still suspended";
    EXPECT_EQ(CProfiler::State().frameStart, 0);

    CProfiler::SetSuspended(false);
    EXPECT_FALSE(g_Profiler.active) << "only a frame begin makes it active";
    session.Times({2000});
    CProfiler::BeginFrame();
    ASSERT_TRUE(g_Profiler.active);
    EXPECT_EQ(CProfiler::State().stackCount, 0);
    RecordSpan(session, PROFILE_ENGINE, PROFILE_HANDLE_ALARM, 2000, 2010);
    session.Times({2020});
    CProfiler::EndFrame();
    EXPECT_EQ(Node(1).nextSibling, 2) << "the new record stands under the root, not under the dropped one";
    EXPECT_EQ(CProfiler::State().frameCount, 1);
    EXPECT_EQ(CProfiler::State().totalWallMicroseconds, 0u) << "no frame start was known";

    CProfiler::SetCapture(false);
    EXPECT_FALSE(g_Profiler.active);
}

// An End with nothing open changes nothing; the open stack grows by 10 and the node table doubles
// as its count reaches one below its capacity.
TEST(Profiler, AnEndWithNothingOpenAndTheTablesGrowth) {
    ProfilerSession session;
    CProfiler::SetCapture(true);
    session.At(100);
    CProfiler::BeginFrame();
    CProfiler::End();
    EXPECT_EQ(CProfiler::State().nodeCount, 1);
    EXPECT_EQ(CProfiler::State().currentNode, 0);
    EXPECT_EQ(CProfiler::State().stackCapacity, 10);

    for (uint32_t depth = 0; depth < 25; ++depth) CProfiler::Begin(PROFILE_CODE, depth);
    EXPECT_EQ(CProfiler::State().stackCapacity, 30);
    for (int depth = 0; depth < 25; ++depth) CProfiler::End();
    EXPECT_EQ(CProfiler::State().stackCount, 0);
    for (int32_t i = 1; i <= 25; ++i) EXPECT_EQ(Node(i).calls, 1u) << i;
    EXPECT_EQ(Node(24).firstChild, 25) << "a chain, each under the one before";

    for (uint32_t id = 100; CProfiler::State().nodeCount < 126; ++id) RecordSpan(session, PROFILE_BUILTIN, id, 100, 100);
    EXPECT_EQ(CProfiler::State().nodeCapacity, 128);
    RecordSpan(session, PROFILE_BUILTIN, 1000, 100, 100);
    EXPECT_EQ(CProfiler::State().nodeCount, 127);
    EXPECT_EQ(CProfiler::State().nodeCapacity, 256);
}

// A sample adds a call and its time to the current node's child without opening a record.
TEST(Profiler, ASampleAddsToTheChildWithoutOpeningARecord) {
    ProfilerSession session;
    CProfiler::SetCapture(true);
    session.At(100);
    CProfiler::BeginFrame();
    CProfiler::Begin(PROFILE_ENGINE, PROFILE_HANDLE_STEP);
    CProfiler::AddSample(PROFILE_BUILTIN, 5, 70);
    CProfiler::AddSample(PROFILE_BUILTIN, 5, 30);
    EXPECT_EQ(CProfiler::State().stackCount, 1);
    EXPECT_EQ(CProfiler::State().currentNode, 1);
    ASSERT_EQ(CProfiler::State().nodeCount, 3);
    EXPECT_EQ(Node(2).calls, 2u);
    EXPECT_EQ(Node(2).totalMicroseconds, 100u);
    EXPECT_EQ(Node(1).firstChild, 2);
}

// With a dump file and an interval, the first counted frame sets the time of the last dump; a
// frame that ends more than the interval after it dumps, and the wait starts again from there.
TEST(Profiler, TheDumpComesAtTheFirstFrameEndingPastTheInterval) {
    ProfilerSession session({}, "logs/dump.txt", 5);
    SavedFloorHooks hooks;
    g_dumps = 0;
    FoundationHooks_SetProfilerReport(CountDump);
    const auto frame = [&](int64_t begin, int64_t end) {
        session.Times({begin});
        CProfiler::BeginFrame();
        session.Times({end});
        CProfiler::EndFrame();
    };
    frame(1'000'000, 1'000'100);
    frame(6'000'000, 6'000'100);
    EXPECT_EQ(g_dumps, 0) << "exactly 5 s after the first frame's end";
    frame(6'000'101, 6'000'101);
    EXPECT_EQ(g_dumps, 1);
    frame(6'000'200, 11'000'101);
    EXPECT_EQ(g_dumps, 1) << "the wait began again at the dump";
    frame(11'000'200, 11'000'200);
    EXPECT_EQ(g_dumps, 2);
}

// Before the profiler starts and after it stops, nothing is active and a frame does nothing.
TEST(Profiler, NothingIsRecordedOutsideInitAndShutdown) {
    {
        ProfilerSession session;
        CProfiler::SetCapture(true);
        session.At(10);
        CProfiler::BeginFrame();
        EXPECT_TRUE(g_Profiler.active);
    }
    EXPECT_FALSE(g_Profiler.active);
    EXPECT_FALSE(CProfiler::State().initialised);
    EXPECT_EQ(CProfiler::State().nodes, nullptr);
    CProfiler::BeginFrame();
    EXPECT_FALSE(g_Profiler.active);
    CProfiler::End();
    CProfiler::EndFrame();
    EXPECT_EQ(CProfiler::State().frameCount, 0);
}

// Without a test's clock the profiler reads its own (the scaled time-stamp counter where the CPU
// has an invariant one): it keeps to the engine's clock.
TEST(Profiler, ItsOwnClockKeepsToTheEngines) {
    CProfiler::SetClock(nullptr);
    CProfiler::Init(nullptr, 0, ProfilerPackageFacts{});
    CProfiler::SetCapture(true); // scales the counter, the first time
    for (int round = 0; round < 3; ++round) {
        Timing_Sleep(20'000, false);
        const int64_t before = Timing_Time();
        const int64_t reading = CProfiler::Now();
        const int64_t after = Timing_Time();
        // Scaled over a few milliseconds at Init, so a small drift is allowed over this test's time.
        EXPECT_GE(reading, before - 500) << round;
        EXPECT_LE(reading, after + 500) << round;
    }
    CProfiler::Shutdown();
}

// On its own clock the profiler times each call to the microsecond: a call of some 20 us of work
// counts about that in its own record, every time, as a record read off the engine's microsecond
// clock would (a coarser clock would count most such calls as nothing and a few as a whole tick).
TEST(Profiler, OnItsOwnClockEachShortCallCountsItsOwnMicroseconds) {
    CProfiler::SetClock(nullptr);
    CProfiler::Init(nullptr, 0, ProfilerPackageFacts{});
    CProfiler::SetCapture(true);
    CProfiler::BeginFrame();
    ASSERT_TRUE(g_Profiler.active);
    constexpr int64_t kWork = 20;
    for (int call = 0; call < 10; ++call) {
        const int64_t before = Timing_Time();
        CProfiler::Begin(PROFILE_CODE, 3);
        const ProfileNode& node = Node(CProfiler::State().currentNode);
        const uint64_t counted = node.totalMicroseconds;
        const int64_t workStart = Timing_Time();
        while (Timing_Time() < workStart + kWork) {
        }
        CProfiler::End();
        const int64_t after = Timing_Time();
        const auto own = static_cast<int64_t>(node.totalMicroseconds - counted);
        // The counter is scaled to the engine's clock over a few milliseconds: a microsecond or
        // two of drift over the record is allowed.
        EXPECT_GE(own, kWork - 2) << "call " << call;
        EXPECT_LE(own, after - before + 2) << "call " << call;
    }
    CProfiler::EndFrame();
    CProfiler::Shutdown();
}
