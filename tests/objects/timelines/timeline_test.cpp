/*
 * Tests the timeline class and the table that holds timelines, without a package or a running
 * game. The first group builds timelines by hand and checks that moments stay in step order, that
 * searches give the right neighbours and that compiled events are freed. The second works on the
 * global table, which its fixture sets up and frees around each test. A timeline given to the
 * table belongs to it from then on, while the first group deletes its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/object_type.h"
#include "objects/timelines/timeline.h"
#include "support/scope_end.h"

namespace {

// A timeline whose moments run scripts 100 + their step, at these steps.
CTimeLine* WithMoments(std::initializer_list<int32_t> steps) {
    // The caller owns the result and has to delete it.
    auto* timeline = new CTimeLine();
    for (int32_t step : steps) timeline->AddScriptMoment(step, 100 + step);
    return timeline;
}

std::vector<int32_t> Steps(const CTimeLine& timeline) {
    std::vector<int32_t> steps;
    // Goes by the moment count, so the empty moment a deletion leaves at the end is listed too,
    // with the step it still carries.
    for (int32_t i = 0; i < timeline.GetMomentCount(); ++i) steps.push_back(timeline.GetMomentTime(i));
    return steps;
}

// Each moment's script, -1 for an empty moment.
std::vector<int32_t> Scripts(const CTimeLine& timeline) {
    std::vector<int32_t> scripts;
    for (int32_t i = 0; i < timeline.GetMomentCount(); ++i) {
        const TimelineMomentEvent* event = timeline.GetMomentEvent(i);
        scripts.push_back(event != nullptr ? event->script : -1);
    }
    return scripts;
}

TEST(TimelineMoments, TheSearchesFindTheMomentsAroundAPosition) {
    CTimeLine* timeline = WithMoments({0, 10, 20});
    // Frees the timeline however the test is left, also when an assertion fails.
    AtScopeEnd free([timeline] { delete timeline; });
    struct Case {
        double position;
        int32_t atOrAfter;
        int32_t atOrBefore;
    };
    // The results are moment indexes. Position 10.5 lies between the moments at 10 and 20, so the
    // searches give 2 and 1; at exactly 10 both give 1. Past the end the forward search gives the
    // count, 3, and before the start the backward one gives -1.
    for (Case c : {Case{-1, 0, -1}, Case{0, 0, 0}, Case{5, 1, 0}, Case{10, 1, 1}, Case{10.5, 2, 1}, Case{20, 2, 2},
                   Case{25, 3, 2}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(timeline->FindMomentAtOrAfter(c.position), c.atOrAfter);
        EXPECT_EQ(timeline->FindMomentAtOrBefore(c.position), c.atOrBefore);
    }
    EXPECT_EQ(timeline->FindMoment(10), 1);
    EXPECT_EQ(timeline->FindMoment(11), -1);

    CTimeLine none;
    EXPECT_EQ(none.FindMomentAtOrAfter(5), 0);
    EXPECT_EQ(none.FindMomentAtOrBefore(5), -1);
    // An index out of range answers 0, which is also a valid step, so the time alone does not tell
    // whether a moment exists.
    EXPECT_EQ(none.GetMomentTime(-1), 0);
    EXPECT_EQ(none.GetMomentTime(0), 0);
    EXPECT_EQ(none.GetMomentEvent(0), nullptr);
    EXPECT_EQ(timeline->GetMomentEvent(3), nullptr);
    EXPECT_EQ(timeline->GetMomentEvent(-1), nullptr);
}

TEST(TimelineMoments, AddingKeepsStepOrderAndAStepOnce) {
    CTimeLine* timeline = WithMoments({0, 10, 20});
    AtScopeEnd free([timeline] { delete timeline; });
    timeline->AddScriptMoment(15, 7);
    EXPECT_EQ(Steps(*timeline), (std::vector<int32_t>{0, 10, 15, 20}));
    EXPECT_EQ(Scripts(*timeline), (std::vector<int32_t>{100, 110, 7, 120}));
    // Adding never replaces: the moment at 10 keeps script 110. Changing it takes SetMomentScript.
    timeline->AddScriptMoment(10, 8);
    EXPECT_EQ(Scripts(*timeline), (std::vector<int32_t>{100, 110, 7, 120})) << "a moment at 10 exists";
    // A new step may go in front of the first or behind the last, and it may be negative.
    timeline->AddScriptMoment(-5, 9);
    timeline->AddScriptMoment(30, 11);
    EXPECT_EQ(Steps(*timeline), (std::vector<int32_t>{-5, 0, 10, 15, 20, 30}));
    timeline->SetMomentScript(15, 12);
    // Setting a script where no moment exists is ignored and inserts nothing.
    timeline->SetMomentScript(16, 13); // no moment there
    EXPECT_EQ(Scripts(*timeline), (std::vector<int32_t>{9, 100, 110, 12, 120, 11}));
}

TEST(TimelineMoments, DeletingAMomentKeepsTheCountWithAnEmptyMomentLast) {
    CTimeLine* timeline = WithMoments({0, 10, 20});
    AtScopeEnd free([timeline] { delete timeline; });
    timeline->DeleteMoment(5); // none there
    EXPECT_EQ(Steps(*timeline), (std::vector<int32_t>{0, 10, 20}));
    timeline->DeleteMoment(10);
    EXPECT_EQ(timeline->GetMomentCount(), 3);
    // The moment at 20 is moved into index 1 and index 2 keeps its old step, so 20 appears twice;
    // only the first of the two still has an event.
    EXPECT_EQ(Steps(*timeline), (std::vector<int32_t>{0, 20, 20}));
    EXPECT_EQ(Scripts(*timeline), (std::vector<int32_t>{100, 120, -1}));
    timeline->DeleteMoment(25); // past the last step
    EXPECT_EQ(timeline->GetMomentCount(), 3);
    timeline->Clear();
    EXPECT_EQ(timeline->GetMomentCount(), 0);
    // On an empty timeline there is nothing to shift, and the count must not fall below 0.
    timeline->DeleteMoment(0);
    EXPECT_EQ(timeline->GetMomentCount(), 0);
}

TEST(TimelineMoments, CompiledEventsAreDeletedWithTheirMoments) {
    // Under the sanitizer a moment's event that were not deleted would leak.
    auto* timeline = new CTimeLine();
    // Makes room for three moments, which SetMoment then fills by index, giving each its step and
    // an event the timeline takes over.
    timeline->Reset(3);
    timeline->SetMoment(0, 0, new CEvent(nullptr, 0));
    timeline->SetMoment(1, 4, new CEvent(nullptr, 0));
    timeline->SetMoment(2, 8, new CEvent(nullptr, 0));
    ASSERT_NE(timeline->GetMomentEvent(1), nullptr);
    EXPECT_NE(timeline->GetMomentEvent(1)->event, nullptr);
    // Three ways for an event to go: the one at step 4 with its moment, the one at step 0 when a
    // script replaces it, and the one at step 8 with the timeline itself.
    timeline->DeleteMoment(4);
    timeline->SetMomentScript(0, 3); // the event gives way to the script
    EXPECT_EQ(timeline->GetMomentEvent(0)->event, nullptr);
    EXPECT_EQ(timeline->GetMomentEvent(0)->script, 3);
    delete timeline;
}

// The table is the package's: each test starts it empty and lets it go.
class TimelineTable : public ::testing::Test {
protected:
    void SetUp() override { TimeLine_Init(); }
    void TearDown() override { TimeLine_Free(); }
};

TEST_F(TimelineTable, LookupsOutsideTheTableAnswerNothing) {
    TimeLine_SetCount(2);
    TimeLine_SetEntry(0, new CTimeLine(), "tl_a");
    // One index below the table, one empty slot inside it and one just past its end all answer
    // alike.
    for (int32_t index : {-1, 1, 2}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(TimeLine_Find(index), nullptr);
        EXPECT_FALSE(TimeLine_Exists(index));
        EXPECT_STREQ(TimeLine_GetName(index), "<undefined>");
    }
    EXPECT_STREQ(TimeLine_GetName(0), "tl_a");
    EXPECT_EQ(TimeLine_Count(), 2);
    EXPECT_EQ(TimeLine_CountUsed(), 1);
}

TEST_F(TimelineTable, AddingAppendsPastEmptySlotsWithANameOfItsIndex) {
    TimeLine_SetCount(3);
    TimeLine_SetEntry(0, new CTimeLine(), "tl_a");
    TimeLine_SetEntry(2, new CTimeLine(), "tl_c");
    // Three slots exist, so the new timeline gets index 3 although slot 1 is free. Indexes already
    // handed out keep their meaning.
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    EXPECT_EQ(TimeLine_Find(3)->GetMomentCount(), 0);
    EXPECT_FALSE(TimeLine_Exists(1)) << "the empty slot is not reused";
    EXPECT_EQ(TimeLine_Count(), 4);
}

TEST_F(TimelineTable, DeletingMovesTheLaterTimelinesDownAndKeepsTheCount) {
    TimeLine_SetCount(3);
    TimeLine_SetEntry(0, new CTimeLine(), "tl_a");
    TimeLine_SetEntry(1, new CTimeLine(), "tl_b");
    // The pointer is kept to show that the timeline itself moves from slot 2 to slot 1.
    CTimeLine* last = new CTimeLine();
    TimeLine_SetEntry(2, last, "tl_c");
    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_EQ(TimeLine_Find(1), last);
    EXPECT_STREQ(TimeLine_GetName(1), "tl_c");
    EXPECT_FALSE(TimeLine_Exists(2));
    EXPECT_STREQ(TimeLine_GetName(2), "<undefined>");
    EXPECT_EQ(TimeLine_Count(), 3);
    // The slot emptied by the move, a negative index and one past the end are refused with false.
    EXPECT_FALSE(TimeLine_Delete(2));
    EXPECT_FALSE(TimeLine_Delete(-1));
    EXPECT_FALSE(TimeLine_Delete(3));
}

TEST_F(TimelineTable, FindingByNameSkipsEmptySlotsAndTakesTheLowestIndex) {
    // Slot 0 stays empty, 1 and 2 share a name, and 3 holds a timeline whose name is null.
    TimeLine_SetCount(4);
    TimeLine_SetEntry(1, new CTimeLine(), "tl_twice");
    TimeLine_SetEntry(2, new CTimeLine(), "tl_twice");
    TimeLine_SetEntry(3, new CTimeLine(), nullptr);
    EXPECT_EQ(TimeLine_FindByName("tl_twice"), 1);
    EXPECT_EQ(TimeLine_FindByName("tl_TWICE"), -1) << "bytes compared";
    EXPECT_EQ(TimeLine_FindByName("<undefined>"), -1) << "a timeline without a name has none";
    EXPECT_EQ(TimeLine_FindByName(nullptr), -1);
    EXPECT_STREQ(TimeLine_GetName(3), "<undefined>");
    // TimeLine_GetName puts a placeholder where there is no name; TimeLine_Name answers null
    // instead, so the placeholder cannot be mistaken for a real name.
    EXPECT_EQ(TimeLine_Name(3), nullptr) << "no name to give asset lookups";
    EXPECT_STREQ(TimeLine_Name(1), "tl_twice");
    EXPECT_EQ(TimeLine_Name(0), nullptr);
}

} // namespace
