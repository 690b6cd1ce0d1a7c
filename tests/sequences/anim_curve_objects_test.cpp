/*
 * Runs curves, channels and points as live objects through their change stamps, the curve table's
 * slots and names, garbage collection, and the properties scripts read and write. Most tests use
 * the SequenceTablesTest fixture and reach the table through g_Sequences.curves, while the
 * CurveLifetime tests load a built package themselves. A listed curve is kept alive by the root
 * set, so a test that wants it collected first takes it out of the table or drops its root. Where
 * a channel is pushed into m_channels by hand, a write barrier follows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "curve_test_support.h"
#include "game/lifecycle.h"
#include "objects/asset_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/gc_thread.h"
#include "script/gc/global_object.h"
#include "script/gc/object_container.h"
#include "script/values/ref_string.h"
#include "sequences/curves/anim_curve_sampling.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/sequences_state.h"
#include "support/build_or_fail.h"
#include "support/gc_checks.h"
#include "support/package_fixture.h"

namespace {

using CurveObjects = SequenceTablesTest;

// The tests expect ids to start at 0, so they depend on the fixture handing them an empty table.
CAnimCurveManager& Table() { return g_Sequences.curves; }

// The text of a string a getter gave, which it lets go of.
std::string Text(RValue value) {
    // The text is copied before the value is released, because the pointer may lead into the
    // string that the value holds.
    const char* text = RValue_GetText(&value);
    std::string copy = text != nullptr ? text : "(not a string)";
    RValue_SetUndefined(&value);
    return copy;
}

// Stamps come from one shared counter, and IsChangedSince is a strict comparison. If first takes
// 5, second takes 6: it has changed since 5 but not since 6.
TEST_F(CurveObjects, EveryConstructionTakesTheNextStamp) {
    auto* first = new CCurvePoint();
    auto* second = new CCurvePoint();
    EXPECT_EQ(first->m_changeStamp, first->m_stampCheckedAt);
    EXPECT_EQ(second->m_changeStamp, first->m_changeStamp + 1);
    EXPECT_FALSE(second->IsChangedSince(second->m_changeStamp)) << "no child, nothing newer than itself";
    EXPECT_TRUE(second->IsChangedSince(second->m_changeStamp - 1));
    // SetChanged overwrites the stamp, so the old one is saved to compare against. Afterwards the
    // counter stands one past the stamp just given.
    const int32_t before = second->m_changeStamp;
    second->SetChanged();
    EXPECT_EQ(second->m_changeStamp, g_Sequences.changeCounter - 1);
    EXPECT_TRUE(second->IsChangedSince(before));
}

// Only the point is told of its change. The curve finds out when IsChangedSince is asked, by way
// of its channel, and that same question rebuilds the channel's samples.
TEST_F(CurveObjects, ACurveLearnsOfAChangedPointThroughItsChannel) {
    CAnimCurve* curve = Table().CreateCurve();
    CAnimCurveChannel* channel = MakeChannel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 1}});
    curve->m_channels.push_back(channel);
    // A direct push into m_channels says nothing to the collector. The barrier reports the new
    // reference from curve to channel, which a generational collection could otherwise miss.
    GC_WriteBarrier(curve, channel);
    AnimCurveChannel_Evaluate(channel, 0.5f);
    // Either object may carry the newer stamp, so the larger one is taken: with 7 and 9, seen is
    // 9. Using the curve's 7 alone would make the channel's own 9 look like a later change.
    const int32_t seen = curve->m_changeStamp > channel->m_changeStamp ? curve->m_changeStamp : channel->m_changeStamp;
    EXPECT_TRUE(curve->IsChangedSince(curve->m_changeStamp - 1));
    EXPECT_FALSE(curve->IsChangedSince(seen)) << "nothing changed since";
    // A plain write to the field moves no stamp, so SetChanged has to follow it for the change to
    // be noticed.
    channel->m_points[0]->m_value = 4;
    channel->m_points[0]->SetChanged();
    EXPECT_TRUE(curve->IsChangedSince(seen));
    EXPECT_EQ(channel->m_samples.front().value, 4.0f) << "the channel's refresh rebuilt its samples";
}

// The array doubles when it is full, so three curves give capacities 1, 2 and 4. Freed slot 1 is
// filled again before the unused slot 3, which brings the count back to three without growth.
TEST_F(CurveObjects, SlotsAreReusedLowestFirstAndTheArrayDoubles) {
    std::vector<int32_t> capacities;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Table().CreateCurve()->m_id, i);
        capacities.push_back(Table().Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4}));
    CAnimCurve* middle = Table().GetCurve(1);
    Table().DestroyCurve(middle);
    EXPECT_EQ(Table().curveCount, 2);
    EXPECT_EQ(Table().GetCurve(1), nullptr);
    // The pointer can still be passed here, since leaving the table does not free a curve; that is
    // left to the collector.
    Table().DestroyCurve(middle);
    EXPECT_EQ(Table().curveCount, 2) << "a curve no slot holds changes nothing";
    CAnimCurve* next = Table().CreateCurve();
    EXPECT_EQ(next->m_id, 1);
    EXPECT_EQ(Table().curveCount, 3);
    EXPECT_EQ(Table().Capacity(), 4);
    // These are an index below the range, the free slot 3 inside the capacity of 4, the first
    // index past the array, and one far beyond it.
    for (int32_t index : {-1, 3, 4, 1000}) EXPECT_EQ(Table().GetCurve(index), nullptr) << index;
    EXPECT_FALSE(Table().Contains(middle));
    EXPECT_TRUE(Table().Contains(next));
}

// The unnamed curve takes slot 0, so the names land in slots 1, 2 and 3. "Curve" is in both 1 and
// 3 and the search answers 1. Case counts, so "CURVE" matches none of them.
TEST_F(CurveObjects, NamesAreFoundExactlyAndTheLowestSlotWins) {
    Table().CreateCurve();
    for (const char* name : {"Curve", "curve", "Curve"}) Table().CreateCurve()->m_name = name;
    EXPECT_EQ(AnimCurve_Find("Curve"), 1);
    EXPECT_EQ(AnimCurve_Find("curve"), 2);
    EXPECT_EQ(AnimCurve_Find("CURVE"), -1);
    EXPECT_EQ(AnimCurve_GetName(0), nullptr) << "unnamed";
    EXPECT_STREQ(AnimCurve_GetName(2), "curve");
    EXPECT_EQ(AnimCurve_GetName(9), nullptr);
    // It starts at a value other than the expected one, so the check below shows that the lookup
    // wrote it.
    int32_t kind = -1;
    EXPECT_EQ(Asset_FindByName("curve", &kind), 2);
    EXPECT_EQ(kind, ASSET_ANIMCURVE);
    EXPECT_STREQ(Asset_GetName(1, ASSET_ANIMCURVE), "Curve");
}

// What keeps a curve alive is the table (through the root set) and, once it has left the table,
// only references from script values; its channels and points live through it.
TEST_F(CurveObjects, ACurveLivesWhileListedOrHeldAndTakesItsChildrenWithIt) {
    CAnimCurve* curve = Table().CreateCurve();
    CAnimCurveChannel* channel = MakeChannel(ANIMCURVE_BEZIER, 4, {{0, 0}, {1, 1}});
    curve->m_channels.push_back(channel);
    GC_WriteBarrier(curve, channel);
    // The watches are set up while the objects exist, because the raw pointers must not be
    // followed once the last collection has run.
    ObjectWatch curveWatch(curve), channelWatch(channel), pointWatch(channel->m_points[1]);
    GC_CollectEverything();
    EXPECT_TRUE(curveWatch.Alive()) << "listed";
    EXPECT_TRUE(channelWatch.Alive()) << "listed";
    EXPECT_TRUE(pointWatch.Alive()) << "listed";

    // Out of the table, held by a script value.
    Table().DestroyCurve(curve);
    // Between leaving the table and this hold nothing keeps the curve alive, so no collection may
    // run in between.
    RValue held = ObjectValue(curve);
    TestHoldValue(&held);
    GC_CollectEverything();
    EXPECT_TRUE(curveWatch.Alive() && channelWatch.Alive() && pointWatch.Alive()) << "held by a value";

    // The held curve was the last link to its channel and points, so a single collection takes all
    // three.
    TestReleaseValue(&held);
    GC_CollectEverything();
    EXPECT_FALSE(curveWatch.Alive());
    EXPECT_FALSE(channelWatch.Alive());
    EXPECT_FALSE(pointWatch.Alive());
}

// The slot still points at the curve when the collection begins. Its death has to clear the slot
// and lower the count, or GetCurve(0) would hand out a dangling pointer.
TEST_F(CurveObjects, ACurveFoundUnreachableWhileListedLeavesTheTable) {
    CAnimCurve* curve = Table().CreateCurve();
    ObjectWatch watch(curve);
    // The root set lets go of it without the table knowing, as when the table is torn down.
    GC_RemoveGlobalRoot(curve);
    GC_CollectEverything();
    EXPECT_FALSE(watch.Alive());
    EXPECT_EQ(Table().GetCurve(0), nullptr);
    EXPECT_EQ(Table().curveCount, 0);
}

TEST_F(CurveObjects, ScriptPropertiesReadAndWriteTheLiveObjects) {
    CAnimCurve* curve = Table().CreateCurve();
    CAnimCurveChannel* channel = MakeChannel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 8}});
    auto* extra = new CCurvePoint();
    // The extra point goes in the middle and gets x 0.5 before the list is assigned, so the
    // channel receives its points in ascending x: 0, 0.5, 1.
    RValue points = ArrayOf({channel->m_points[0], extra, channel->m_points[1]});
    TestHoldValue(&points);

    RValue name;
    RValue_InitString(&name, "fade");
    WriteMember(curve, "name", name);
    // The test's own string is let go before the name is read back, so the curve has to keep the
    // text by itself.
    RValue_SetUndefined(&name);
    EXPECT_EQ(Text(ReadMember(curve, "name")), "fade");
    WriteMember(curve, "channels", ArrayOf({channel}));
    ASSERT_EQ(curve->m_channels.size(), 1u);
    const RValue channels = ReadMember(curve, "channels");
    ASSERT_EQ(RValue_Kind(&channels), static_cast<uint32_t>(KIND_ARRAY));
    EXPECT_EQ(channels.arr->m_length, 1);
    EXPECT_EQ(channels.arr->m_items[0].obj, channel) << "the live channel, not a copy";
    EXPECT_NE(ReadMember(curve, "channels").arr, channels.arr) << "a new array on every read";
    // With an index the getter gives the element itself instead of an array.
    EXPECT_EQ(ReadMember(curve, "channels", 0).obj, channel);

    // The line from (0, 0) to (1, 8) gives 4 at 0.5. With the extra point at (0.5, 0) the same x
    // gives 0, and once that point's value is 2 it gives 2.
    EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 4.0f);
    extra->m_posx = 0.5f;
    extra->m_value = 0;
    // The fields of the extra point were written directly, without SetChanged. That is enough here
    // because assigning the list makes the channel sample anew.
    WriteMember(channel, "points", points);
    EXPECT_EQ(channel->m_points.size(), 3u);
    EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 0.0f) << "a new list is sampled afresh";
    WriteMember(extra, "value", Number(2));
    EXPECT_EQ(ReadMember(extra, "value").real, 2.0);
    EXPECT_EQ(AnimCurveChannel_Evaluate(channel, 0.5f), 2.0f) << "a point's setter makes the cache stale";
    WriteMember(channel, "type", Number(ANIMCURVE_BEZIER));
    EXPECT_TRUE(channel->m_samples.empty()) << "a new type empties the cache";
    // The fraction is dropped on the way in, so 2.7 reads back as 2.
    WriteMember(channel, "iterations", Number(2.7));
    EXPECT_EQ(ReadMember(channel, "iterations").real, 2.0);
    TestReleaseValue(&points);
}

// Each case has to throw an error that contains its message. A list is checked before any of it is
// stored: the mixed one has a good channel at entry 0 and a point at entry 1, yet the curve ends
// up with no channel.
TEST_F(CurveObjects, ScriptPropertiesRefuseWhatTheyCannotTake) {
    CAnimCurve* curve = Table().CreateCurve();
    CAnimCurveChannel* channel = MakeChannel(ANIMCURVE_LINEAR, 16, {{0, 0}});
    // The curve refuses every list offered to it, so this hold is what keeps the channel alive
    // through the test.
    RValue held = ObjectValue(channel);
    TestHoldValue(&held);
    struct Case {
        const char* what;
        CVObjectBase* object;
        const char* member;
        RValue value;
        int32_t index;
        bool write;
        const char* message;
    };
    // ARRAY_INDEX_NONE addresses the property as a whole, while any other index addresses one
    // element of it.
    const Case cases[] = {
        {"an index on a name", curve, "name", Number(0), 0, false, "trying to index a property which is not an array"},
        {"an index on a point's x", channel->m_points[0], "posx", Number(1), 2, true,
         "trying to index a property which is not an array"},
        {"a channel past the end", curve, "channels", Number(0), 0, false,
         "Trying to access entry 0 in an array with 0 elements"},
        {"one element of the channels", curve, "channels", Number(0), 0, true,
         "Can't currently set an individual element of the channels property"},
        {"one element of the points", channel, "points", Number(0), 1, true,
         "Can't currently set an individual element of the points property"},
        {"a point among the channels", curve, "channels", ArrayOf({channel, channel->m_points[0]}), ARRAY_INDEX_NONE,
         true, "Entry 1 in array passed to channels property is not an animation curve channel"},
        {"a curve among the points", channel, "points", ArrayOf({curve}), ARRAY_INDEX_NONE, true,
         "Entry 0 in array passed to points property is not a point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.write)
                WriteMember(c.object, c.member, c.value, c.index);
            else
                ReadMember(c.object, c.member, c.index);
            // ADD_FAILURE records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const CVVTLException& error) {
            // The message is searched for, not compared whole, so text around it does not matter.
            EXPECT_NE(std::string(error.Message()).find(c.message), std::string::npos) << error.Message();
        }
    }
    EXPECT_TRUE(curve->m_channels.empty()) << "a refused list changes nothing";
    EXPECT_EQ(channel->m_points.size(), 1u);
    // This write stands outside the try block, so an error here would fail the test: a value of
    // the wrong kind is passed over silently, unlike a list with a wrong entry.
    WriteMember(curve, "channels", Number(3));
    EXPECT_TRUE(curve->m_channels.empty()) << "a value that is not an array is ignored";
    TestReleaseValue(&held);
}

bool AnyCurveObjectInTheTable() { return AnyObjectOfKindsInTheTable(OBJECT_KIND_ANIM_CURVE, OBJECT_KIND_CURVE_POINT); }

// With the collector's thread running, what a sweep finds dead leaves the shared tables on the
// main thread and is released on the thread.
TEST(CurveLifetime, UnreachableCurvesAreReleasedOnTheCollectorThread) {
    packbuilder::BuildResult built = BuildOrFail("gen8 {\n name \"curves\"\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_TRUE(GC_IsThreadRunning());
    // The order matters: the collection finds the dead, the wait lets the thread finish with them,
    // and only then are the free lists processed on this thread. The same order is kept before
    // each later check.
    GC_CollectFull();
    GC_WaitForThread();
    GC_ProcessFreeLists();
    // The classes' prototypes are made with their first objects and stay.
    new CAnimCurveChannel();
    new CCurvePoint();
    // The curve is taken out of the table at once so that it dies with the channel and the point
    // above, leaving only the prototypes to be counted in the baseline.
    g_Sequences.curves.DestroyCurve(g_Sequences.curves.CreateCurve());
    GC_CollectEverything();
    GC_WaitForThread();
    GC_ProcessFreeLists();
    ASSERT_FALSE(AnyCurveObjectInTheTable());
    const int32_t before = GC_GetLiveObjectCount();
    CAnimCurve* curve = g_Sequences.curves.CreateCurve();
    CAnimCurveChannel* channel = MakeChannel(ANIMCURVE_CATMULL_ROM, 4, {{0, 0}, {1, 1}});
    curve->m_channels.push_back(channel);
    GC_WriteBarrier(curve, channel);
    AnimCurveChannel_Evaluate(channel, 0.5f);
    // The four are the curve, the channel and its two points. The samples made by the evaluation
    // are not objects of their own.
    EXPECT_EQ(GC_GetLiveObjectCount(), before + 4);
    g_Sequences.curves.DestroyCurve(curve);
    EXPECT_TRUE(GC_IsMultithreadedActive());
    // Generations are numbered from 0, so this names the last one.
    GC_Collect(GC_GENERATION_COUNT - 1);
    GC_WaitForThread();
    GC_ProcessFreeLists();
    EXPECT_FALSE(AnyCurveObjectInTheTable());
}

// A package's curves, script-made ones included, go with it.
TEST(CurveLifetime, NothingOfAPackagesCurvesOutlivesIt) {
    packbuilder::BuildResult built = BuildOrFail("curve ac_one {\n channel x 0 16\n point 0 0\n point 1 1\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    CAnimCurve* loaded = g_Sequences.curves.GetCurve(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->m_channels.size(), 1u);
    g_Sequences.curves.CreateCurve();
    // The global variable keeps this channel reachable and the table keeps the curve above, so
    // neither would be collected while the package is loaded.
    GlobalObject->SetMemberObject("kept_channel", new CAnimCurveChannel(), 0);
    ASSERT_TRUE(AnyCurveObjectInTheTable());
    // From here on the loaded pointer must not be followed, so the checks ask only the tables. A
    // capacity of 0 shows that the slot array went too, not just its entries.
    Lifecycle_PackageGone();
    EXPECT_FALSE(AnyCurveObjectInTheTable());
    EXPECT_EQ(g_Sequences.curves.Capacity(), 0);
    EXPECT_EQ(AnimCurve_Find("ac_one"), -1);
}

} // namespace
