/*
 * Plays a compiled package of timelines step by step and checks which moments run, in which order,
 * under which event, and where the position ends up. SetUp puts HearMoment in place of the debug
 * message routine, so a moment reports itself by printing a number, which lands in g_timelineSeen
 * together with the running event. Start places the instance on a timeline; Step runs whole game
 * updates and returns the marks of those updates alone. The tests share that list, so it has to be
 * emptied before a measurement.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "game/frame_body.h"
#include "game/start/game_start.h"
#include "objects/events/event_context.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_passes.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/timelines/timeline.h"
#include "rooms/room.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/values/ref_string.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

// What a moment saw: its mark and the running event.
struct TimelineSeen {
    int32_t mark;
    int32_t type;
    int32_t number;
    int32_t object;

    bool operator==(const TimelineSeen&) const = default;
};

// Filled by HearMoment and emptied by SetUp and Step. A test that calls the timeline functions
// directly adds to whatever the last Step left here.
std::vector<TimelineSeen> g_timelineSeen;

// In place of show_debug_message while the package plays: a mark is recorded with the running
// event; "jump P" moves self's timeline position to P.
void HearMoment(RValue*, CVObjectBase* self, CVObjectBase*, int32_t count, RValue* arguments) {
    const std::string text = count > 0 ? ArgGetString(arguments, 0) : "";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "jump 8" gives the substring "8" and moves the position to 8.
    if (text.rfind("jump ", 0) == 0) {
        // The kind has to be checked before the downcast, because self may be another kind of
        // object than an instance.
        if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE)
            static_cast<CInstance*>(self)->SetTimelinePosition(std::stof(text.substr(5)));
        return;
    }
    // std::stoi throws on text without a leading number, so what the package prints must be a
    // number or a jump.
    g_timelineSeen.push_back(TimelineSeen{std::stoi(text), CurrentEvent.type, CurrentEvent.number, CurrentEvent.object});
}


std::vector<int32_t> TimelineMarks() {
    std::vector<int32_t> marks;
    for (const TimelineSeen& seen : g_timelineSeen) marks.push_back(seen.mark);
    return marks;
}

// Indexes into the package's timeline table. Index 1 has no constant because that slot is empty.
constexpr int32_t kSteps = 0;  // moments at 5, 10, 20
constexpr int32_t kJump = 2;   // 3 (moves the position to 8), 8
constexpr int32_t kScript = 3; // 0 runs scr_moment
constexpr int32_t kClears = 4;  // 0 clears its timeline (then mark 1), 1
constexpr int32_t kDeletes = 5; // 0 deletes its timeline (then mark 2)

// tests/packages/timelines.kpk loaded, prepared and started in its room, with the one instance.
class TimelinePlayback : public ::testing::Test {
protected:
    void SetUp() override {
        m_package = std::make_unique<LoadedPackage>(ReadSource("tests/packages/timelines.kpk"));
        ASSERT_TRUE(m_package->Loaded()) << m_package->Errors();
        // The table goes with the package, and the routine with it.
        Function_Replace("show_debug_message", HearMoment);
        m_package->Prepare();
        // Moments do not run while a room change is pending, so none may be left over here.
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameStart();
        m_player = Instance_FindById(100001);
        ASSERT_NE(m_player, nullptr);
        // The routine was already replaced when the game started, so marks heard during the start
        // are dropped.
        g_timelineSeen.clear();
    }

    void TearDown() override {
        // The game ends while its package is still loaded; only then is the package released.
        Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
        m_package.reset();
    }

    // Position and previous position start out equal, otherwise the moments lying between them
    // could count as passed over. The flags are only added here: a later Start in the same test
    // keeps looping if an earlier one asked for it.
    void Start(int32_t timeline, float position, float speed, bool looping = false) {
        m_player->m_instanceFlags |= INSTANCE_TIMELINE_RUNNING;
        if (looping) m_player->m_instanceFlags |= INSTANCE_TIMELINE_LOOPING;
        m_player->SetTimelineIndex(timeline);
        m_player->SetTimelinePosition(position);
        m_player->SetTimelinePositionPrevious(position);
        m_player->SetTimelineSpeed(speed);
    }

    // Steps the game; answers the marks seen meanwhile.
    std::vector<int32_t> Step(int32_t steps = 1) {
        g_timelineSeen.clear();
        for (int32_t i = 0; i < steps; ++i) Run_Update();
        return TimelineMarks();
    }

    // Read straight through m_path without a null check; the tests call Start before they ask.
    float Position() const { return m_player->m_path->timelinePosition; }
    float Previous() const { return m_player->m_path->timelinePositionPrevious; }

    std::unique_ptr<LoadedPackage> m_package;
    CInstance* m_player = nullptr;
};

TEST_F(TimelinePlayback, ThePackagesTimelinesAreReadWithTheirNamesMomentsAndCode) {
    // Six slots, of which one is empty, hence five used.
    EXPECT_EQ(TimeLine_Count(), 6);
    EXPECT_EQ(TimeLine_CountUsed(), 5);
    EXPECT_STREQ(TimeLine_GetName(kSteps), "tl_steps");
    EXPECT_FALSE(TimeLine_Exists(1)) << "an empty slot";
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_FindByName("tl_script"), kScript);
    const CTimeLine* steps = TimeLine_Find(kSteps);
    ASSERT_NE(steps, nullptr);
    ASSERT_EQ(steps->GetMomentCount(), 3);
    EXPECT_EQ(steps->GetMomentTime(2), 20);
    // Moment indexes count from 0 over the steps 5, 10, 20, so index 1 is the moment at step 10,
    // as its code's name says.
    const TimelineMomentEvent* event = steps->GetMomentEvent(1);
    ASSERT_NE(event, nullptr);
    ASSERT_NE(event->event, nullptr);
    ASSERT_NE(event->event->m_code, nullptr);
    EXPECT_STREQ(event->event->m_code->m_name, "vtl_Timeline_tl_steps_10");
}

TEST_F(TimelinePlayback, PreparationPublishesEachMomentAndLeavesTheLast) {
    // The event starts with object -1, so the object read below can only come from
    // TimeLine_Prepare. kDeletes is the highest index, and its moment is at step 0.
    CurrentEventScope keep(0, 0, -1);
    EXPECT_TRUE(TimeLine_Prepare());
    EXPECT_EQ(CurrentEvent.type, EVENT_TYPE_TIMELINE);
    EXPECT_EQ(CurrentEvent.object, kDeletes);
    EXPECT_EQ(CurrentEvent.number, 0);
}

TEST_F(TimelinePlayback, ForwardsEachMomentRunsInTheStepItsPositionReachesIt) {
    Start(kSteps, 0.0f, 1.0f);
    // A forward step from p at speed s runs the moments from p up to but not including p + s. Five
    // steps from 0 therefore cover 0 to 4, the sixth covers 5, and fifteen more cover 6 to 20 and
    // leave the position at 21.
    EXPECT_TRUE(Step(5).empty()) << "positions 0 to 4";
    EXPECT_EQ(Step(), std::vector<int32_t>{5});
    EXPECT_EQ(g_timelineSeen[0], (TimelineSeen{5, EVENT_TYPE_TIMELINE, 5, kSteps})) << "the moment runs as event 100000 of the timeline";
    EXPECT_EQ(Step(15), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(Position(), 21.0f);
    EXPECT_EQ(Previous(), 20.0f);
    EXPECT_TRUE(Step(3).empty()) << "not looping: past the last moment nothing runs";
    EXPECT_EQ(Position(), 24.0f);
}

TEST_F(TimelinePlayback, AFasterSpeedRunsEveryMomentPassedInOrder) {
    // The first step covers 4 up to 20 without 20 itself; the second begins at 20 and runs it. A
    // moment on the boundary thus runs once.
    Start(kSteps, 4.0f, 16.0f);
    EXPECT_EQ(Step(), (std::vector<int32_t>{5, 10}));
    EXPECT_EQ(Step(), std::vector<int32_t>{20});
}

TEST_F(TimelinePlayback, BackwardsRunsTheMomentsPassedDescending) {
    // Backwards the starting position is included and the end is not: 12 to 8 runs 10, 8 to 4 runs
    // 5. From 21 down to 1 all three are passed.
    Start(kSteps, 12.0f, -4.0f);
    EXPECT_EQ(Step(), std::vector<int32_t>{10}) << "12 down to 8 passes 10, not 5";
    EXPECT_EQ(Position(), 8.0f);
    EXPECT_EQ(Step(), std::vector<int32_t>{5});
    EXPECT_TRUE(Step(2).empty());
    EXPECT_EQ(Position(), -4.0f) << "not looping: it goes on below 0";
    Start(kSteps, 21.0f, -20.0f);
    EXPECT_EQ(Step(), (std::vector<int32_t>{20, 10, 5}));
}

TEST_F(TimelinePlayback, ALoopingTimelineStartsAgainOnTheStepItPassesTheEnd) {
    // The step goes from 19 to 21 and runs 20 before the position wraps. The overshoot of 1 is not
    // carried over: the position becomes 0.
    Start(kSteps, 19.0f, 2.0f, true);
    EXPECT_EQ(Step(), std::vector<int32_t>{20});
    EXPECT_EQ(Position(), 0.0f) << "21 is past the last moment's step";
    EXPECT_TRUE(Step(2).empty());
    EXPECT_EQ(Step(), std::vector<int32_t>{5}) << "position 4 to 6";

    Start(kSteps, 1.0f, -2.0f, true);
    EXPECT_TRUE(Step().empty());
    EXPECT_EQ(Position(), 20.0f) << "below 0 backwards: the last moment's step";
    EXPECT_EQ(Step(), std::vector<int32_t>{20});
}

TEST_F(TimelinePlayback, AMomentThatSetsThePositionKeepsIt) {
    // The moment at 3 sets the position to 8 during the step, so the step must not overwrite it
    // with 3 + 1. The previous position still records where the step began.
    Start(kJump, 3.0f, 1.0f);
    EXPECT_EQ(Step(), std::vector<int32_t>{3});
    EXPECT_EQ(Position(), 8.0f) << "the speed is not added";
    EXPECT_EQ(Previous(), 3.0f);
    EXPECT_EQ(Step(), std::vector<int32_t>{8});
    EXPECT_EQ(Position(), 9.0f);
}

TEST_F(TimelinePlayback, AtSpeedZeroAJumpOfThePositionRunsTheMomentsItPassedOver) {
    // With no speed to give a direction, the step compares the previous position with the present
    // one: 0 to 12 passes 5 and 10.
    Start(kSteps, 0.0f, 0.0f);
    EXPECT_TRUE(Step().empty());
    m_player->SetTimelinePosition(12.0f);
    EXPECT_EQ(Step(), (std::vector<int32_t>{5, 10}));
    EXPECT_EQ(Position(), 12.0f);
    EXPECT_TRUE(Step().empty()) << "the previous position caught up";
}

TEST_F(TimelinePlayback, AMomentsCodeMayRunAScriptWhichSeesTheMomentAsItsEvent) {
    Start(kScript, 0.0f, 1.0f);
    Step();
    EXPECT_EQ(g_timelineSeen, (std::vector<TimelineSeen>{{99, EVENT_TYPE_TIMELINE, 0, kScript}}));
}

TEST_F(TimelinePlayback, AScriptMomentRunsItsScriptWithTheMomentAsTheEvent) {
    // The timeline has no moment at 7, so the script is inserted between 5 and 10.
    CTimeLine* timeline = TimeLine_Find(kSteps);
    int32_t script = -1;
    ASSERT_TRUE(Function_Find("scr_moment", &script));
    timeline->AddScriptMoment(7, script);
    Start(kSteps, 7.0f, 1.0f);
    // An outer event unlike the moment's own, so that putting it back can be told from leaving it
    // alone.
    CurrentEventScope before(3, 1, -1);
    Step();
    EXPECT_EQ(g_timelineSeen, (std::vector<TimelineSeen>{{99, EVENT_TYPE_TIMELINE, 7, kSteps}}));
    EXPECT_EQ(CurrentEvent.type, 3) << "the running event is put back";
    EXPECT_EQ(CurrentEvent.number, 1);
    EXPECT_EQ(CurrentEvent.object, -1);
}

// Under the sanitizer, code that went with its timeline while it ran would be read after its free.
TEST_F(TimelinePlayback, AMomentMayClearOrDeleteItsOwnTimelineAndFinishes) {
    // At speed 2 the step covers 0 and 1, so the moment at 1 would run in the same step had the
    // one at 0 not cleared the timeline.
    Start(kClears, 0.0f, 2.0f);
    EXPECT_EQ(Step(), std::vector<int32_t>{1}) << "the cleared timeline's next moment is gone";
    EXPECT_EQ(TimeLine_Find(kClears)->GetMomentCount(), 0);
    EXPECT_TRUE(Step().empty());
    Start(kDeletes, 0.0f, 1.0f);
    EXPECT_EQ(Step(), std::vector<int32_t>{2});
    EXPECT_FALSE(TimeLine_Exists(kDeletes));
    // The instance still holds the deleted timeline's index; stepping it must run nothing.
    EXPECT_TRUE(Step().empty());
}

TEST_F(TimelinePlayback, NothingRunsWithoutARunningTimelineOrWhileTheRoomChanges) {
    Start(kSteps, 5.0f, 1.0f);
    m_player->m_instanceFlags &= ~INSTANCE_TIMELINE_RUNNING;
    EXPECT_TRUE(Step().empty());
    EXPECT_EQ(Position(), 5.0f) << "a stopped timeline stays where it is";
    Start(1, 5.0f, 1.0f); // the empty slot
    EXPECT_TRUE(Step().empty());
    Start(kSteps, 5.0f, 1.0f);
    m_player->m_instanceFlags |= INSTANCE_DEACTIVATED;
    // Called directly instead of through Step, so the instance is deactivated for this call alone.
    // The list was last emptied by the Step above.
    HandleTimeLines();
    m_player->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
    EXPECT_TRUE(TimelineMarks().empty());
    g_Run.PendingRoom = 0;
    // The last argument is a moment's index, not its step: index 0 is the moment at 5. With room 0
    // pending even this direct call runs nothing.
    PerformTimelineMoment(m_player, m_player, kSteps, 0);
    g_Run.PendingRoom = ROOM_NONE;
    EXPECT_TRUE(TimelineMarks().empty());
    // The same call with no room pending is the one that leaves the mark 5; the two after it name
    // a missing moment and a missing timeline.
    PerformTimelineMoment(m_player, m_player, kSteps, 0);
    PerformTimelineMoment(m_player, m_player, kSteps, 3); // past the moments
    PerformTimelineMoment(m_player, m_player, 9, 0);      // no such timeline
    EXPECT_EQ(TimelineMarks(), std::vector<int32_t>{5});
}

} // namespace
