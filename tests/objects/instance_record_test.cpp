/*
 * Builds a small world of objects, a room and instances for a test, drives the instances through
 * their setters, copying, object changes, activation and freeing, and reads back their flags,
 * lists and counters. Moves between lists come in two steps: ChangeObject, Deactivate and Activate
 * set flags and queue the instance, and the matching Run_ApplyPending call relinks it. Until that
 * call the lists keep their old content, while the iterator already answers for the change. The
 * pending lists, the alarm and path counts, the hot-field slots and the package format are shared
 * by the whole process, so tests compare counts with a value taken at their start, or put the
 * state back. Instances made with new are freed by the test, or handed to the room, the id map and
 * the collector.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/run/run_settings.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_alarms.h"
#include "objects/instances/instance_hot_fields.h"
#include "objects/instances/instance_iterator.h"
#include "objects/instances/pending_instances.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "support/gc_checks.h"
#include "support/instance_fixture.h"
#include "support/instance_lists.h"
#include "support/scope_end.h"
#include "support/test_sprites.h"

namespace {

// Sprite 3 has three frames, sprite 9 none; no other sprite exists.
void MakeFrameSprites(TestSprites& sprites) {
    // Relies on Add handing out indexes from 0 upwards: ten in a row are needed for 3 and 9 to
    // exist, and the others are taken away again below.
    for (int32_t index = 0; index <= 9; ++index) sprites.Add({"#"});
    Sprite_Data(3)->m_frameCount = 3;
    // Sprite 9 stays in the table with no frames, a different case from an index that has no
    // sprite at all, such as the 77 used below.
    Sprite_Data(9)->m_frameCount = 0;
    // Stops at 8 so that sprite 9 survives; the test on 3 keeps the other one.
    for (int32_t index = 0; index <= 8; ++index)
        if (index != 3) Sprite_Delete(index);
}

// Defaults come from three places: the constructor's position, fixed values such as gravity
// direction 270, and the object's depth, mask and flags. The object is filled in before the
// instance is made, because the constructor reads it at that moment.
TEST(Instances, ANewInstanceStartsFromItsDefaultsAndItsObject) {
    InstanceFixture world;
    const int32_t wall = world.AddObject("obj_wall");
    CObject* object = Object_Find(wall);
    object->m_depth = 40;
    object->m_maskIndex = 6;
    // OBJECT_TYPE_ALWAYS is set to show that it leaves no trace on the instance: the whole flag
    // word is compared below, and only the dirty, solid and persistent bits may stand in it.
    object->m_flags = OBJECT_TYPE_SOLID | OBJECT_TYPE_PERSISTENT | OBJECT_TYPE_ALWAYS;
    auto* instance = new CInstance(10.0f, 20.0f, 100001, wall, true);
    // The stamp is the event pass counter as it stood when the instance was made. That is what
    // lets a pass tell instances that were there when it began from those its own events created.
    EXPECT_EQ(instance->m_creationStamp, Instance_EventPassCounter());
    EXPECT_EQ(instance->i_xstart, 10.0f);
    EXPECT_EQ(instance->XPrevious(), 10.0f);
    EXPECT_EQ(instance->i_ystart, 20.0f);
    EXPECT_EQ(instance->YPrevious(), 20.0f);
    EXPECT_EQ(instance->i_gravitydir, 270.0f);
    EXPECT_EQ(instance->i_imageblend, 0xFFFFFFu);
    EXPECT_EQ(instance->i_imagescalex, 1.0f);
    EXPECT_EQ(instance->i_imagealpha, 1.0f);
    EXPECT_EQ(instance->ImageSpeed(), 1.0f);
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) EXPECT_EQ(instance->GetAlarm(alarm), -1);
    EXPECT_EQ(instance->i_depth, 40.0f);
    EXPECT_EQ(instance->i_maskindex, 6);
    EXPECT_EQ(instance->i_spriteindex, -1);
    EXPECT_EQ(instance->m_layerId, -1);
    EXPECT_EQ(instance->m_mouseOver, 2);
    EXPECT_EQ(instance->m_lastFrameCount, -1.0f);
    EXPECT_EQ(instance->m_path, nullptr);
    const uint32_t expected = INSTANCE_BBOX_DIRTY | INSTANCE_SOLID | INSTANCE_PERSISTENT;
    EXPECT_EQ(instance->m_instanceFlags, expected) << "not visible: the object is not";
    // An instance made after a pass began waits for the next one.
    Instance_AdvanceEventPass();
    // Made after the counter moved on, so its stamp is the greater one.
    auto* later = new CInstance(0.0f, 0.0f, 100002, wall, true);
    EXPECT_GT(later->m_creationStamp, instance->m_creationStamp);
    // Neither instance was put in the room, so they are freed directly. Freeing also has to unlink
    // them from their object's list, which the last check reads.
    GC_FreeObject(later, false);
    GC_FreeObject(instance, false);
    EXPECT_TRUE(ListedInstances(object->m_allInstances).empty());
}

// Several setters compare with the held value first and mark the bounding box dirty only on a
// change. The test therefore clears the dirty bit by hand before a step, as a bit left from an
// earlier one would hide a missing mark.
TEST(Instances, SettersMarkTheBoxAndKeepTheirRanges) {
    TestSprites sprites;
    MakeFrameSprites(sprites);
    InstanceFixture world;
    CInstance* instance = world.AddInstance(world.AddObject("obj_a"), 100001);

    struct SpriteCase {
        float imageIndex;
        int32_t sprite;
        float expected;
    };
    // With three frames, 5.5 lies past the end and goes back to 0, while 2.9 is below 3 and stays,
    // fraction included. With no frames (sprite 9) or no sprite (77) there is no valid image, so
    // 0.5 and 1.5 both become 0.
    for (SpriteCase c : {SpriteCase{5.5f, 3, 0.0f}, SpriteCase{2.9f, 3, 2.9f}, SpriteCase{0.5f, 9, 0.0f},
                         SpriteCase{1.5f, 77, 0.0f}}) {
        // Going through -1 makes the later call a real change even when two cases in a row use
        // sprite 3. The image index is written after this reset and before the tested call, so
        // that only the tested call can alter it.
        instance->SetSpriteIndex(-1);
        instance->ImageIndex() = c.imageIndex;
        instance->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
        instance->SetSpriteIndex(c.sprite);
        EXPECT_EQ(instance->ImageIndex(), c.expected) << c.sprite << " at " << c.imageIndex;
        EXPECT_NE(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    }
    // The loop ended on sprite 77, which does not exist, so the number of images is 0 rather than
    // the count of an earlier sprite.
    EXPECT_EQ(instance->GetImageNumber(), 0.0f);
    instance->SetSpriteIndex(3);
    EXPECT_EQ(instance->GetImageNumber(), 3.0f);

    instance->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    instance->SetPosition(instance->i_x, instance->i_y);
    EXPECT_EQ(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u) << "an unchanged position changes nothing";
    instance->SetPosition(4.0f, 5.0f);
    EXPECT_NE(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_EQ(instance->i_x, 4.0f);

    // Computes the flag once from the current values; from here on the scale and angle setters
    // keep it up to date. Scale 2 clears it, and so does angle 90 with the scale back at 1. It
    // returns when the scales are 1 and the angle is 0 together, so a setter has to look at all of
    // these values and not just its own.
    instance->UpdateSimpleDrawFlag();
    EXPECT_NE(instance->m_instanceFlags & INSTANCE_SIMPLE_DRAW, 0u);
    instance->SetImageXScale(2.0f);
    EXPECT_EQ(instance->m_instanceFlags & INSTANCE_SIMPLE_DRAW, 0u);
    instance->SetImageXScale(1.0f);
    instance->SetImageAngle(90.0f);
    EXPECT_EQ(instance->m_instanceFlags & INSTANCE_SIMPLE_DRAW, 0u);
    instance->SetImageAngle(0.0f);
    instance->SetImageYScale(1.0f);
    EXPECT_NE(instance->m_instanceFlags & INSTANCE_SIMPLE_DRAW, 0u);
    instance->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    // The same rule as for the position: writing the mask already held leaves the box clean, and a
    // different mask marks it.
    instance->SetMaskIndex(instance->i_maskindex);
    EXPECT_EQ(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    instance->SetMaskIndex(4);
    EXPECT_NE(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);

    // Valid alarms run from 0 to 11. A write to 12 or -1 is dropped, and reading either answers
    // -1, the same value as an unset alarm, so a caller cannot tell the two apart.
    instance->SetAlarm(11, 30);
    instance->SetAlarm(12, 30);
    instance->SetAlarm(-1, 30);
    EXPECT_EQ(instance->GetAlarm(11), 30);
    EXPECT_EQ(instance->GetAlarm(12), -1);
    EXPECT_EQ(instance->GetAlarm(-1), -1);

    // The path state is a separate record that a new instance does without; the first path or
    // timeline setter makes it. Code that reads m_path directly has to allow for null.
    EXPECT_EQ(instance->m_path, nullptr);
    instance->SetPathPosition(1.5f);
    ASSERT_NE(instance->m_path, nullptr);
    // Path positions are held within 0 to 1: 1.5 becomes 1, -0.2 becomes 0, and the previous
    // position is clamped in the same way, 3 to 1.
    EXPECT_EQ(instance->m_path->pathPosition, 1.0f);
    EXPECT_EQ(instance->m_path->pathIndex, -1) << "made with its defaults";
    EXPECT_EQ(instance->m_path->timelineSpeed, 1.0f);
    instance->SetPathPosition(-0.2f);
    EXPECT_EQ(instance->m_path->pathPosition, 0.0f);
    instance->SetPathPositionPrevious(3.0f);
    EXPECT_EQ(instance->m_path->pathPositionPrevious, 1.0f);
    instance->SetTimelinePosition(7.5f);
    EXPECT_EQ(instance->m_path->timelinePosition, 7.5f) << "timeline positions are not clamped";
}

// Two ways to have no object: -1 is stored as index 0, while 55, which no object has, is kept as
// given. The object index alone therefore does not prove that a record exists; m_objectRecord has
// to be tested.
TEST(Instances, AnIndexWithoutAnObjectLeavesTheInstanceWithoutARecord) {
    InstanceFixture world;
    CInstance* none = world.AddInstance(-1, 100001);
    CInstance* missing = world.AddInstance(55, 100002);
    EXPECT_EQ(none->i_objindex, 0);
    EXPECT_EQ(missing->i_objindex, 55);
    EXPECT_EQ(missing->m_objectRecord, nullptr);
    EXPECT_EQ(missing->i_depth, 0.0f);
}

TEST(Instances, AChangeOfObjectWaitsForTheEndOfThePhaseToMoveLists) {
    // The format is a process-wide setting that the loop switches, so the value found here is put
    // back even when an assertion ends the test early.
    const bool newer = RunSettings_NewPackageFormat();
    AtScopeEnd restore([newer] { RunSettings_SetNewPackageFormat(newer); });
    for (bool newerFormat : {true, false}) {
        SCOPED_TRACE(newerFormat);
        RunSettings_SetNewPackageFormat(newerFormat);
        InstanceFixture world;
        const int32_t parent = world.AddObject("obj_parent");
        const int32_t from = world.AddObject("obj_from");
        const int32_t to = world.AddObject("obj_to", parent);
        Object_Find(to)->m_depth = 50;
        Object_Find(to)->m_flags |= OBJECT_TYPE_SOLID;
        CInstance* early = world.AddInstance(from, 100001, 5.0f);
        CInstance* changing = world.AddInstance(from, 100002, 7.0f);
        CInstance* late = world.AddInstance(from, 100003, 20.0f);
        // Only the field is written, so the room still has the instance placed by depth 7. In the
        // newer format this 30 is the depth it is placed by later.
        changing->i_depth = 30.0f; // a depth changed without placing it again

        // The second call finds the change already pending and must not list the instance again,
        // or the apply step would handle it twice.
        changing->ChangeObject(to);
        changing->ChangeObject(to);
        EXPECT_EQ(Run_PendingObjectChanges().Count(), 1) << "listed once";
        EXPECT_NE(changing->m_instanceFlags & INSTANCE_OBJECT_CHANGE_PENDING, 0u);
        EXPECT_NE(changing->m_instanceFlags & INSTANCE_SOLID, 0u);
        // Solidity follows the new object at once in both formats, but depth depends on the
        // format: the newer keeps the instance's own 30, the older takes the object's 50 and
        // queues a depth change as well.
        EXPECT_EQ(changing->i_depth, newerFormat ? 30.0f : 50.0f);
        EXPECT_EQ(Run_PendingDepthChanges().Count(), newerFormat ? 0 : 1);
        // The object lists stay untouched during the phase, so a walk in progress over them is not
        // disturbed.
        EXPECT_EQ(ListedInstances(Object_Find(from)->m_ownInstances), (std::vector<CInstance*>{early, changing, late}));
        EXPECT_TRUE(ListedInstances(Object_Find(to)->m_ownInstances).empty());
        // The instance is not in this object's list yet; the iterator finds it through the pending
        // changes, and under the parent object too.
        EXPECT_EQ(IteratedInstances(to), std::vector<CVObjectBase*>{changing}) << "found while it joins";
        EXPECT_EQ(IteratedInstances(parent), std::vector<CVObjectBase*>{changing});

        Run_ApplyPendingObjectChanges();
        EXPECT_EQ(Run_PendingObjectChanges().Count(), 0);
        EXPECT_EQ(changing->m_instanceFlags & INSTANCE_OBJECT_CHANGE_PENDING, 0u);
        EXPECT_EQ(ListedInstances(Object_Find(from)->m_ownInstances), (std::vector<CInstance*>{early, late}));
        EXPECT_EQ(ListedInstances(Object_Find(to)->m_ownInstances), std::vector<CInstance*>{changing});
        EXPECT_EQ(ListedInstances(Object_Find(parent)->m_allInstances), std::vector<CInstance*>{changing});
        // The order is the same in both formats: the depths are 5, 20 and 30 in the newer and 5,
        // 20 and 50 in the older, so the instance moves from the middle to the end.
        EXPECT_EQ(RoomInstances(world.Room().m_active), (std::vector<CInstance*>{early, late, changing}))
            << "placed again by its depth";
        // m_sortDepth is the depth the instance was last placed by. Once it is placed again it
        // agrees with i_depth.
        EXPECT_EQ(changing->m_sortDepth, changing->i_depth);
        // The older format queued a depth change that this test does not apply. It is dropped here
        // so that it does not outlast this round's world.
        Run_PendingDepthChanges().Clear();
    }
}

// The active list runs from low depth to high. The instance starts at depth 1, is given 10 and is
// placed again: it lands after the 10 already there and before 20. The count stays 4, as the
// instance is taken out and put back rather than linked a second time.
TEST(Rooms, PlacingAgainGoesBehindEqualDepths) {
    InstanceFixture world;
    const int32_t thing = world.AddObject("obj_thing");
    CInstance* d5 = world.AddInstance(thing, 100001, 5.0f);
    CInstance* d10 = world.AddInstance(thing, 100002, 10.0f);
    CInstance* d20 = world.AddInstance(thing, 100003, 20.0f);
    CInstance* moved = world.AddInstance(thing, 100004, 1.0f);
    moved->i_depth = 10.0f;
    world.Room().PlaceAgainByDepth(moved);
    EXPECT_EQ(RoomInstances(world.Room().m_active), (std::vector<CInstance*>{d5, d10, moved, d20}));
    EXPECT_EQ(world.Room().m_active.count, 4);
}

// The two instances start with different objects, so the test can see the copy change lists.
// Unlike ChangeObject, CopyFrom moves it at once, with no apply step in between.
TEST(Instances, CopyingTakesTheFlagsWholeAndCopiesTheMembers) {
    InstanceFixture world;
    const int32_t a = world.AddObject("obj_a");
    const int32_t b = world.AddObject("obj_b");
    CInstance* source = world.AddInstance(a, 100001);
    CInstance* copy = world.AddInstance(b, 100002);
    source->m_instanceFlags |= INSTANCE_ON_LAYER | INSTANCE_TIMELINE_RUNNING | INSTANCE_CREATED;
    source->SetAlarm(3, 9);
    source->SetPosition(3.0f, 4.0f);
    source->i_imageangle = 45.0f;
    source->SetPathXOffset(12.0f);
    source->SetPathSpeed(2.0f);
    source->SetTimelineIndex(4);
    source->m_layerId = 8;
    RValue text{};
    RValue_InitUndefined(&text);
    RValue_SetStringRecord(&text, RefString_Create("kept"));
    const int32_t id = Variable_FindOrAdd("copied_member");
    RValue_Assign(source->GetMapSlot(id), &text);
    // The local value is released before the copy is made; the string check on the copy's member
    // further down shows that the slot held its own reference.
    RValue_Free(&text);

    const int32_t copySlot = copy->m_hotSlot;
    copy->CopyFrom(source, true);
    EXPECT_EQ(copy->m_instanceFlags, source->m_instanceFlags);
    EXPECT_EQ(copy->GetAlarm(3), 9);
    EXPECT_EQ(copy->m_hotSlot, copySlot) << "the copy keeps its own entries";
    // The hot fields live in slots outside the record. Had the copy taken over the source's slot
    // number, this write would change the source's alarm as well.
    copy->SetAlarm(3, 2);
    EXPECT_EQ(source->GetAlarm(3), 9);
    EXPECT_EQ(copy->i_x, 3.0f);
    EXPECT_EQ(copy->i_imageangle, 45.0f);
    EXPECT_EQ(copy->i_objindex, a);
    EXPECT_EQ(copy->m_objectRecord, Object_Find(a));
    EXPECT_EQ(copy->m_layerId, 8);
    ASSERT_NE(copy->m_path, nullptr);
    EXPECT_EQ(copy->m_path->pathSpeed, 2.0f);
    EXPECT_EQ(copy->m_path->timelineIndex, 4);
    // The path state is not copied whole: speed and timeline index come across, but the source's x
    // offset of 12 does not, and the copy's new state keeps its default 0.
    EXPECT_EQ(copy->m_path->pathXOffset, 0.0f) << "the path offsets stay";
    RValue* member = copy->LookupMapSlot(id);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(RValue_Kind(member), KIND_STRING);
    EXPECT_TRUE(ListedInstances(Object_Find(b)->m_ownInstances).empty());
    EXPECT_EQ(ListedInstances(Object_Find(a)->m_ownInstances), (std::vector<CInstance*>{source, copy}));
    // The copy took the source's id: the room finds each by its own record, not by id.
    copy->i_id = 100002;
}

// Two flags describe an instance here: INSTANCE_DEACTIVATED is what was last asked for and changes
// at once, INSTANCE_IN_INACTIVE_LIST is the room list it is really in and changes when the pending
// activations are applied. Between call and apply they can disagree.
TEST(Activation, DeactivationAndActivationAreQueuedOnceAndAppliedAtTheEndOfThePhase) {
    InstanceFixture world;
    const int32_t thing = world.AddObject("obj_thing");
    CInstance* first = world.AddInstance(thing, 100001, 1.0f);
    CInstance* second = world.AddInstance(thing, 100002, 2.0f);
    CRoom& room = world.Room();

    // Deactivated and re-activated within one phase: queued once, and nothing moves.
    second->Deactivate();
    second->Activate();
    second->Deactivate();
    // Three calls, one entry: the apply step looks at the flag as it stands at the end, here
    // deactivated, and not at the history of calls.
    EXPECT_EQ(Run_PendingActivations().Count(), 1);
    EXPECT_NE(second->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    Run_ApplyPendingActivations();
    EXPECT_EQ(Run_PendingActivations().Count(), 0);
    EXPECT_EQ(RoomInstances(room.m_active), std::vector<CInstance*>{first});
    EXPECT_EQ(RoomInstances(room.m_inactive), std::vector<CInstance*>{second});
    EXPECT_NE(second->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST, 0u);
    // An inactive instance leaves its object's list as well as the room's active one, so walks by
    // object pass it by unless they ask for inactive ones.
    EXPECT_EQ(ListedInstances(Object_Find(thing)->m_allInstances), std::vector<CInstance*>{first});

    second->Deactivate();
    EXPECT_EQ(Run_PendingActivations().Count(), 0) << "already held inactive";
    EXPECT_EQ(IteratedInstances(thing), std::vector<CVObjectBase*>{first});
    // The last argument includes inactive instances, so the second instance shows up here and not
    // in the line above.
    EXPECT_EQ(IteratedInstances(thing, nullptr, nullptr, true), (std::vector<CVObjectBase*>{first, second}));

    // Being activated: yielded from the pending activations, and only once with include-inactive.
    second->Activate();
    EXPECT_EQ(second->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(Run_PendingActivations().Count(), 1);
    // The object's list does not hold the instance again yet, and it is still in the room's
    // inactive list. With include-inactive it could be met by two routes, so the iterator has to
    // yield it from one of them alone.
    EXPECT_EQ(IteratedInstances(thing), (std::vector<CVObjectBase*>{first, second}));
    EXPECT_EQ(IteratedInstances(thing, nullptr, nullptr, true), (std::vector<CVObjectBase*>{first, second}));
    Run_ApplyPendingActivations();
    // It is placed by its depth again, 2 after 1.
    EXPECT_EQ(RoomInstances(room.m_active), (std::vector<CInstance*>{first, second}));
    EXPECT_TRUE(RoomInstances(room.m_inactive).empty());
    EXPECT_EQ(second->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST, 0u);
    EXPECT_EQ(ListedInstances(Object_Find(thing)->m_allInstances), (std::vector<CInstance*>{first, second}));

    // Activating one whose flag 0x80000 is clear queues nothing; the flag alone changes nothing else.
    first->Activate();
    first->SetDeactivated(false);
    EXPECT_EQ(Run_PendingActivations().Count(), 0);
    EXPECT_EQ(first->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    first->SetDeactivated(true);
    EXPECT_EQ(Run_PendingActivations().Count(), 0);
    EXPECT_NE(first->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    // Back to clear, so that the next step starts from an active instance whose flag agrees with
    // its list.
    first->SetDeactivated(false);

    // An instance leaving while queued leaves the list.
    first->Deactivate();
    EXPECT_EQ(Run_PendingActivations().Count(), 1);
    // The pending entry has to go with the instance, otherwise the next apply step would relink
    // one the room no longer holds.
    room.RemoveInstance(first, false);
    EXPECT_EQ(Run_PendingActivations().Count(), 0);
    // The deactivation was asked for but never applied, so its flag is still set. It is cleared
    // before the instance goes back, as AddInstance is to receive an active one.
    first->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
    room.AddInstance(first);
}

// The frame's walks read an instance through one cache line: the event passes' filter, the
// interpreter's self checks, the first walk, the motion step, the collision tree's dirty test and
// the draw pass's visibility test all within bytes 128-191 (the object kind, the collector
// header's last field, and the pointer to the instance's hot-field entry, where the first walk and
// the alarm pass read the rest, among them); the path and skeleton pointers, read only of
// instances that have them, on bytes 192-255. A field put in front of them,
// or a grown header, moves some of them onto another line, which at 100,000 instances costs a
// cache miss per instance per walk. The record must stay in the 512-byte pool class, whose blocks
// lie on 512-byte boundaries.
TEST(Instances, TheFieldsEveryFrameReadsLieOnTheRecordsTwoHotLines) {
    InstanceFixture world;
    auto* instance = new CInstance(0.0f, 0.0f, 100001, world.AddObject("obj_thing"), false);
    // Offsets are measured on a live record as the distance from its first byte, which works
    // however the class and its bases are laid out.
    const auto* base = reinterpret_cast<const char*>(instance);
    struct Field {
        const char* name;
        const void* at;
        size_t size;
        // The expected 64-byte line counted from the start of the record: 2 stands for bytes 128
        // to 191, 3 for 192 to 255.
        int line;
    };
    const Field fields[] = {
        {"m_kind", &instance->m_kind, sizeof instance->m_kind, 2},
        {"m_instanceFlags", &instance->m_instanceFlags, sizeof instance->m_instanceFlags, 2},
        {"m_creationStamp", &instance->m_creationStamp, sizeof instance->m_creationStamp, 2},
        {"m_objectRecord", &instance->m_objectRecord, sizeof instance->m_objectRecord, 2},
        {"m_hot", &instance->m_hot, sizeof instance->m_hot, 2},
        {"i_objindex", &instance->i_objindex, sizeof instance->i_objindex, 2},
        {"i_spriteindex", &instance->i_spriteindex, sizeof instance->i_spriteindex, 2},
        {"i_x", &instance->i_x, sizeof instance->i_x, 2},
        {"i_y", &instance->i_y, sizeof instance->i_y, 2},
        {"i_hspeed", &instance->i_hspeed, sizeof instance->i_hspeed, 2},
        {"i_vspeed", &instance->i_vspeed, sizeof instance->i_vspeed, 2},
        {"i_friction", &instance->i_friction, sizeof instance->i_friction, 2},
        {"i_gravity", &instance->i_gravity, sizeof instance->i_gravity, 2},
        {"m_path", &instance->m_path, sizeof instance->m_path, 3},
        {"m_skeleton", &instance->m_skeleton, sizeof instance->m_skeleton, 3},
    };
    // Offsets tell something about cache lines only because records begin on a line boundary,
    // which the 512-byte blocks provide.
    for (const Field& field : fields) {
        const auto offset = static_cast<size_t>(static_cast<const char*>(field.at) - base);
        EXPECT_EQ(offset / 64, static_cast<size_t>(field.line)) << field.name << " starts at byte " << offset;
        EXPECT_EQ((offset + field.size - 1) / 64, static_cast<size_t>(field.line))
            << field.name << " ends past its line (byte " << offset + field.size - 1 << ")";
    }
    EXPECT_LE(sizeof(CInstance), 512u);
    GC_FreeObject(instance, false);
}

// The walks leave the path pointer unread while no instance holds a path state: the count follows
// each state from its making to its instance's end, once however often it is set.
TEST(Instances, PathStatesAreCountedFromTheirMakingToTheirInstancesEnd) {
    InstanceFixture world;
    const int32_t thing = world.AddObject("obj_thing");
    const std::atomic<int32_t>& count = Instance_PathStateCount();
    // The count covers the whole process, so the checks are made against what was there before the
    // first instance.
    const int32_t before = count.load();
    auto* walker = new CInstance(0.0f, 0.0f, 100001, thing, false);
    auto* still = new CInstance(0.0f, 0.0f, 100002, thing, false);
    EXPECT_FALSE(Instance_MayHavePath(count, walker));
    walker->SetPathSpeed(2.0f);
    walker->SetPathPosition(0.5f);
    EXPECT_EQ(count.load(), before + 1) << "one state, made by the first setter";
    EXPECT_TRUE(Instance_MayHavePath(count, walker));
    // The count is above zero now, so the answer has to come from the instance's own pointer,
    // which is null here.
    EXPECT_FALSE(Instance_MayHavePath(count, still));
    auto* copy = new CInstance(0.0f, 0.0f, 100003, thing, false);
    copy->CopyFrom(walker, false);
    EXPECT_EQ(count.load(), before + 2) << "a copy makes its own";
    GC_FreeObject(walker, false);
    // The walker's state is gone while the copy's is still counted, which would not hold if the
    // two shared one.
    EXPECT_EQ(count.load(), before + 1);
    GC_FreeObject(copy, false);
    GC_FreeObject(still, false);
    EXPECT_EQ(count.load(), before);
}

// The alarm pass leaves out an alarm's walk while no instance has it set: the count follows each
// write from unset (below 0) to set and back, copies, and the instance's end.
TEST(Instances, SetAlarmsAreCountedThroughEveryWrite) {
    InstanceFixture world;
    const int32_t thing = world.AddObject("obj_thing");
    const int32_t before = Instance_AlarmsSet(3);
    auto* instance = new CInstance(0.0f, 0.0f, 100001, thing, false);
    auto* copy = new CInstance(0.0f, 0.0f, 100002, thing, false);
    EXPECT_EQ(Instance_AlarmsSet(3), before) << "a new instance has every alarm at -1";
    struct Step {
        int32_t value;
        int32_t counted;
    };
    // Zero counts as set. Going from 5 to 0 stays at 1, as the alarm was set already; -1 takes it
    // to 0, and -7 after -1 takes nothing more, since both are unset. From -7 to 0 counts again,
    // and 0 to 12 does not. Counting writes instead of changes of state would let the number
    // drift, and the alarm pass could then skip a set alarm.
    for (const Step& step : {Step{5, 1}, Step{0, 1}, Step{-1, 0}, Step{-7, 0}, Step{0, 1}, Step{12, 1}}) {
        instance->SetAlarm(3, step.value);
        EXPECT_EQ(Instance_AlarmsSet(3), before + step.counted) << "after setting " << step.value;
    }
    copy->CopyFrom(instance, false);
    EXPECT_EQ(Instance_AlarmsSet(3), before + 2) << "the copy has it set too";
    instance->SetAlarm(INSTANCE_ALARM_COUNT, 4);
    instance->SetAlarm(-1, 4);
    EXPECT_EQ(Instance_AlarmsSet(3), before + 2) << "an alarm out of range changes nothing";
    // The instance still has alarm 3 at 12, so its end takes one off. The copy then goes down to
    // unset and up to set again, and its own end brings the count back to the start.
    GC_FreeObject(instance, false);
    EXPECT_EQ(Instance_AlarmsSet(3), before + 1);
    copy->SetAlarm(3, -1);
    copy->SetAlarm(3, 1);
    GC_FreeObject(copy, false);
    EXPECT_EQ(Instance_AlarmsSet(3), before);
}

// Instances made one after another take their hot-field slots in that order (each the lowest
// free), so that the walks read the columns in the order they meet the instances. A freed
// instance's slot is the next one taken, and the instance that takes it starts from its defaults
// (every alarm unset, image 0 at speed 1, its own position as the previous one) whatever the one
// before left there.
TEST(Instances, HotFieldSlotsGoLowestFirstAndStartFromTheirDefaults) {
    InstanceFixture world;
    const int32_t thing = world.AddObject("obj_thing");
    const int32_t inUse = InstanceHot_SlotsInUse();
    const int32_t setBefore = Instance_AlarmsSet(0);
    std::vector<CInstance*> made;
    for (int32_t id = 100001; id <= 100004; ++id) made.push_back(new CInstance(0.0f, 0.0f, id, thing, false));
    // The slots rise but need not be neighbours: slots freed earlier may leave gaps that are
    // filled first.
    for (size_t i = 1; i < made.size(); ++i) EXPECT_LT(made[i - 1]->m_hotSlot, made[i]->m_hotSlot);
    EXPECT_EQ(InstanceHot_SlotsInUse(), inUse + 4);
    const int32_t second = made[1]->m_hotSlot;
    const int32_t third = made[2]->m_hotSlot;
    // Fills the slot with values that differ from the defaults, so that anything left over would
    // show in the instance that takes it next.
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) made[2]->SetAlarm(alarm, alarm + 1);
    made[2]->ImageIndex() = 7.0f;
    made[2]->ImageSpeed() = 3.0f;
    made[2]->XPrevious() = 40.0f;
    made[1]->SetAlarm(0, 0);
    // The third slot is freed before the second, yet the second is taken first below: the lowest
    // number decides, not which has been free longest.
    GC_FreeObject(made[2], false);
    GC_FreeObject(made[1], false);
    EXPECT_EQ(Instance_AlarmsSet(0), setBefore) << "a freed instance's alarms are no longer counted";

    auto* again = new CInstance(0.0f, 0.0f, 100005, thing, false);
    // Made away from the origin, so that a previous position of 5 can be told from both the 40
    // left in the slot and a plain zero.
    auto* later = new CInstance(5.0f, 6.0f, 100006, thing, false);
    auto* beyond = new CInstance(0.0f, 0.0f, 100007, thing, false);
    EXPECT_EQ(again->m_hotSlot, second);
    EXPECT_EQ(later->m_hotSlot, third);
    // Both gaps are filled by now, so this one has to go past the last of the first four.
    EXPECT_GT(beyond->m_hotSlot, made[3]->m_hotSlot);
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        EXPECT_EQ(again->GetAlarm(alarm), -1) << "alarm " << alarm;
        EXPECT_EQ(later->GetAlarm(alarm), -1) << "alarm " << alarm;
    }
    EXPECT_EQ(later->ImageIndex(), 0.0f);
    EXPECT_EQ(later->ImageSpeed(), 1.0f);
    EXPECT_EQ(later->XPrevious(), 5.0f);
    EXPECT_EQ(later->YPrevious(), 6.0f);
    for (CInstance* instance : {made[0], made[3], again, later, beyond}) GC_FreeObject(instance, false);
    EXPECT_EQ(InstanceHot_SlotsInUse(), inUse);
}

// A room lets an instance go and the collector frees it: off the id map, the room's and the
// object's lists, and nothing dangles (the sanitizer build checks it).
TEST(Instances, TheCollectorFreesAnInstanceTheRoomLetGo) {
    TestGameRoots();
    InstanceFixture world;
    const int32_t parent = world.AddObject("obj_parent");
    const int32_t child = world.AddObject("obj_child", parent);
    auto* instance = new CInstance(1.0f, 2.0f, 100001, child, true);
    world.Room().AddInstance(instance);
    // Queued but never applied: removing the instance later also has to take it off the pending
    // activations, as the last check asks.
    instance->Deactivate();
    ObjectWatch watch(instance);
    GC_CollectFull();
    EXPECT_TRUE(watch.Alive()) << "the room holds it";
    world.Room().RemoveInstance(instance, true);
    GC_CollectFull();
    // From here on the pointer must not be followed; the watch is the way to ask about the
    // instance after its end.
    EXPECT_FALSE(watch.Alive()) << "freed, and its weak references know it";
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    // The parent object's list holds instances of its children too, so freeing has to unlink along
    // the whole chain.
    EXPECT_TRUE(ListedInstances(Object_Find(parent)->m_allInstances).empty());
    EXPECT_EQ(Run_PendingActivations().Count(), 0);
}

} // namespace

namespace {

TEST(Instances, FreeingAllLetsTheRoomGoOfItsInstancesFirst) {
    TestGameRoots();
    InstanceFixture world;
    const int32_t thing = world.AddObject("obj_thing");
    auto* inRoom = new CInstance(0.0f, 0.0f, 100001, thing, true);
    // Known to the id map but in no room, so a walk over the room's lists alone would miss it.
    auto* mapOnly = new CInstance(0.0f, 0.0f, 100002, thing, true);
    world.Room().AddInstance(inRoom);
    Instance_AddToIdMap(mapOnly);
    ObjectWatch watchRoom(inRoom);
    ObjectWatch watchMap(mapOnly);
    Instance_FreeAll();
    EXPECT_FALSE(watchRoom.Alive());
    EXPECT_FALSE(watchMap.Alive());
    EXPECT_EQ(Instance_IdMapCount(), 0);
    // The records are gone, so a room still pointing at one would be left with a dangling list
    // head.
    EXPECT_EQ(world.Room().m_active.first, nullptr);
    EXPECT_EQ(world.Room().m_active.count, 0);
    EXPECT_TRUE(ListedInstances(Object_Find(thing)->m_allInstances).empty());
}

// The id map grows as a room fills: every instance stays found, an id held twice still answers the
// instance that came first, and each leaves the map as the room lets it go.
TEST(Instances, TheIdMapFindsEveryInstanceAsItGrows) {
    TestGameRoots();
    InstanceFixture world;
    const int32_t thing = world.AddObject("obj_thing");
    std::vector<CInstance*> placed;
    // Takes the ids 200001 to 203000, with placed[i] holding 200001 + i.
    for (int32_t i = 0; i < 3000; ++i) {
        placed.push_back(new CInstance(0.0f, 0.0f, 200001 + i, thing, true));
        world.Room().AddInstance(placed.back());
    }
    auto* twin = new CInstance(0.0f, 0.0f, 200001, thing, true);
    world.Room().AddInstance(twin);
    // The twin shares the id 200001 and still counts as an entry of its own.
    EXPECT_EQ(Instance_IdMapCount(), 3001);
    // Samples one in seven, starting at 0 so that the id held twice is among them and has to
    // answer the first holder.
    for (int32_t i = 0; i < 3000; i += 7) EXPECT_EQ(Instance_FindById(200001 + i), placed[static_cast<size_t>(i)]);
    EXPECT_EQ(Instance_FindById(203001), nullptr);
    world.Room().RemoveInstance(placed[0], true);
    // Removal goes by the record and not by the id: the twin stays and now answers for the id.
    EXPECT_EQ(Instance_FindById(200001), twin);
    for (CInstance* instance : {placed[1], placed[2999], twin}) world.Room().RemoveInstance(instance, true);
    // 3001 entries less the four removed: the first, second and last of the row, and the twin.
    EXPECT_EQ(Instance_IdMapCount(), 2997);
    EXPECT_EQ(Instance_FindById(203000), nullptr);
    // A neighbour of the removed ids is still found, so taking entries out does not break the
    // search for those that remain.
    EXPECT_EQ(Instance_FindById(200003), placed[2]);
}

} // namespace
