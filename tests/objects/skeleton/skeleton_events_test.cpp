/*
 * Checks which events a skeleton's pose raises, and on whom: keyed animation events run on the
 * instance being drawn, the animation update on the instance handed to the pose. Small script
 * objects bind both events to native routines, which append what they see to a global list. Each
 * test adds instances, sets the drawn instance or the update angle, poses at a chosen frame and
 * reads the list back. Since frames count at 30 a second, the frame number decides which keys of
 * the animation are passed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/skeleton/skeleton.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "foundation/run/run_state.h"
#include "objects/events/event_context.h"
#include "objects/instances/draw_instance.h"
#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_fixture.h"
#include "objects/skeleton/skeleton_room_fixture.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_routine.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

namespace {

// What an animation event saw: its self, the instance being drawn, the running event and the
// event_data map's index and entries.
struct HeardEvent {
    int32_t self = -1;
    int32_t drawn = -1;
    int32_t subtype = -1;
    // Kept as a bare number: the map it names may already be freed when a test reads it.
    int32_t map = -1;
    // Text taken while the event runs, as the map's contents can't be read afterwards; the update
    // routine puts "update" here instead.
    std::string entries;
};

std::vector<HeardEvent> g_skeletonHeard;
// The script calls pass no arguments, so a test sets this before posing to tell the update routine
// how far to turn the arm.
float g_skeletonUpdateAngle = 0;

// Gives one entry as "key=value". A missing key gives "(absent)", which keeps it apart from an
// empty string, printed as "string=".
std::string SkeletonMapEntry(const CDS_Map* map, const char* key) {
    RValue name;
    RValue_InitString(&name, key);
    const DsMapEntry* entry = map->Find(&name);
    RValue_Free(&name);
    if (entry == nullptr) return std::string(key) + "=(absent)";
    if (const char* text = RValue_GetText(&entry->value)) return std::string(key) + "=" + text;
    char number[32];
    // %g drops trailing zeros, so 3 prints as "3" and 1.5 as "1.5", the forms the expectations
    // spell out.
    std::snprintf(number, sizeof number, "%g", RValue_ToReal(&entry->value));
    return std::string(key) + "=" + number;
}

BUILTIN(TestSkeletonEvent, 0) {
    HeardEvent heard;
    heard.self = static_cast<const CInstance*>(self)->i_id;
    heard.drawn = Draw_CurrentInstance() != nullptr ? Draw_CurrentInstance()->i_id : -1;
    heard.subtype = CurrentEvent.number;
    heard.map = g_DsState.eventDataMap;
    if (const CDS_Map* map = DS_GetMap(heard.map)) {
        for (const char* key : {"name", "track", "integer", "float", "string"}) heard.entries += SkeletonMapEntry(map, key) + " ";
        // The size shows up any entry beyond the five keys asked for.
        heard.entries += "size=" + std::to_string(map->Size());
    }
    g_skeletonHeard.push_back(heard);
}

// The update event turns the arm before the world transform is made.
BUILTIN(TestSkeletonUpdate, 0) {
    auto* instance = static_cast<CInstance*>(self);
    if (CSkeletonInstance* state = instance->GetSkeletonInstance())
        SkSkeleton_FindBone(state->Skeleton(), "arm")->rotation = g_skeletonUpdateAngle;
    g_skeletonHeard.push_back(HeardEvent{instance->i_id, -1, CurrentEvent.number, g_DsState.eventDataMap, "update"});
}

// The fixture's constructor calls this to build the base's argument, so the routines are
// registered before the base gets the source naming them. The lookup keeps later tests from adding
// them again. The order of the objects matters: tests add obj_skeleton as 0 and obj_plain as 1.
std::string SkeletonEventSource() {
    int32_t index;
    if (!Function_Find("test_skeleton_event", &index)) {
        RegisterTestBuiltins();
        Function_Add("test_skeleton_event", TestSkeletonEvent, 0);
        Function_Add("test_skeleton_update", TestSkeletonUpdate, 0);
    }
    return WithTestVariables("code on_event {\n call test_skeleton_event 0\n popz.v\n exit\n}\n"
                             "code on_update {\n call test_skeleton_update 0\n popz.v\n exit\n}\n"
                             "object obj_skeleton {\n event 7 59 on_event\n event 7 58 on_update\n}\n"
                             "object obj_plain {\n}\n");
}

// A package of an object with both animation events, and a current room with instances of it.
class SkeletonEvents : public SkeletonRoomFixture {
protected:
    SkeletonEvents() : SkeletonRoomFixture(SkeletonEventSource()) {}
    void SetUp() override {
        SkeletonRoomFixture::SetUp();
        // The list is global and would otherwise carry over what an earlier test heard.
        g_skeletonHeard.clear();
        m_sprite = AddSkeletonSprite();
    }
    CInstance* Add(int32_t object, int32_t id) { return AddShowing(object, id, m_sprite); }

    int32_t m_sprite = -1;
};

TEST_F(SkeletonEvents, AKeyedEventReachesTheInstanceBeingDrawnWithItsMap) {
    CInstance* drawn = Add(0, 100001);
    CInstance* other = Add(1, 100002);
    CSkeletonInstance* state = drawn->GetSkeletonInstance();
    ASSERT_NE(state, nullptr);
    // Frames 0 to 16 pass the "step" key at 0.5 s, with its own values.
    Draw_SetCurrentInstance(drawn);
    // Frame 16 is 16 / 30 = 0.533 s, just past the key. The null instance argument leaves out the
    // update event, hence one entry and not two.
    state->Pose(16, 0, 0, 1, 1, 0, nullptr, nullptr);
    ASSERT_EQ(g_skeletonHeard.size(), 1u);
    EXPECT_EQ(g_skeletonHeard[0].self, 100001);
    EXPECT_EQ(g_skeletonHeard[0].drawn, 100001);
    EXPECT_EQ(g_skeletonHeard[0].subtype, 59);
    // The key's own 3, 1.5 and "left" win over the event's defaults of 1, 0.5 and "dflt".
    EXPECT_EQ(g_skeletonHeard[0].entries, "name=step track=0 integer=3 float=1.5 string=left size=5");
    EXPECT_EQ(g_DsState.eventDataMap, -1);
    EXPECT_EQ(DS_GetMap(g_skeletonHeard[0].map), nullptr) << "the map is freed after the event";
    // The key at 0.75 s has no string: the event's default one; "land" follows at 0.875 s.
    g_skeletonHeard.clear();
    // Frame 27 is 0.9 s. The state goes on from 0.533 s, so the key at 0.5 s isn't heard again.
    state->Pose(27, 0, 0, 1, 1, 0, nullptr, nullptr);
    ASSERT_EQ(g_skeletonHeard.size(), 2u);
    EXPECT_EQ(g_skeletonHeard[0].entries, "name=step track=0 integer=1 float=0.5 string=dflt size=5");
    EXPECT_EQ(g_skeletonHeard[1].entries, "name=land track=0 integer=0 float=0 string= size=5");
    // Events go to the instance being drawn, whichever skeleton is posed.
    g_skeletonHeard.clear();
    Draw_SetCurrentInstance(other);
    // A new state starts at frame 0, so this pose does pass the "step" key; the silence comes from
    // the drawn instance's object.
    CSkeletonInstance loose(SkeletonOf(m_sprite));
    loose.Pose(16, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_TRUE(g_skeletonHeard.empty()) << "obj_plain has no animation event";
}

TEST_F(SkeletonEvents, ASkeletonPosedWithNoInstanceBeingDrawnFiresNone) {
    CInstance* instance = Add(0, 100001);
    Draw_SetCurrentInstance(nullptr);
    // The same frame that fires "step" in the test above, so a key is passed here too.
    instance->GetSkeletonInstance()->Pose(16, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_TRUE(g_skeletonHeard.empty());
    EXPECT_EQ(g_DsState.eventDataMap, -1);
}

TEST_F(SkeletonEvents, TheAnimationUpdateRunsBeforeTheWorldTransform) {
    CInstance* instance = Add(0, 100001);
    CSkeletonInstance* state = instance->GetSkeletonInstance();
    g_skeletonUpdateAngle = 77;
    // Frame 3 is 0.1 s, before the first key, so the update is the one event heard. The walk alone
    // would put the arm at 0.1 * 90 = 9 degrees.
    state->Pose(3, 0, 0, 1, 1, 0, instance, nullptr);
    ASSERT_EQ(g_skeletonHeard.size(), 1u);
    EXPECT_EQ(g_skeletonHeard[0].entries, "update");
    EXPECT_EQ(g_skeletonHeard[0].subtype, 58);
    // The arm's parent, the root, is unrotated, so its world rotation equals the local one the
    // event sets.
    const SkBone* arm = SkSkeleton_FindBone(state->Skeleton(), "arm");
    EXPECT_NEAR(SkBone_GetWorldRotationX(arm), 77, 1e-3f) << "the pose shows the event's change";
    // Unchanged, the update still runs for an instance (its code may move bones again)...
    g_skeletonUpdateAngle = 12;
    // Same frame and place as before: a pose skipped as unchanged would leave the arm at 77.
    state->Pose(3, 0, 0, 1, 1, 0, instance, nullptr);
    EXPECT_EQ(g_skeletonHeard.size(), 2u);
    EXPECT_NEAR(SkBone_GetWorldRotationX(arm), 12, 1e-3f);
    // ...and without one nothing happens.
    state->Pose(3, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(g_skeletonHeard.size(), 2u);
}

} // namespace
