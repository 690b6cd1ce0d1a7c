/*
 * Pins down the byte layout that Rollback_WriteInstances produces for the managed instances of a
 * room. Each test builds an InstanceFixture, sets fields, flags or variables on its instances,
 * calls WriteRoomState and reads the resulting bytes back at fixed offsets through At. The layout
 * is a 4-byte instance count, then one record per saved instance: 202 fixed bytes, 52 more when
 * there is a path record, and then its variables. Because nothing is padded, a change in the size
 * of one field shifts each offset after it, in these tests as well as in the writer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "rollback/state/state_writer.h"
#include "rollback/state_room.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/instance_fixture.h"

namespace {

// Copies with memcpy because the format is packed and many offsets are not aligned for T, such as
// the float at record offset 194. A read that would run past the end records a test failure and
// returns a zero value, so the test carries on without touching memory outside the vector.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
    T value{};
    EXPECT_LE(offset + sizeof(T), bytes.size());
    if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

TEST(StateWriter, AnEmptyRoomWritesACountOfZeroAndTheIdListHoldsOnlyIt) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_plain");
    world.AddInstance(object, 100001); // not managed: outside the saved state
    const RoomState saved = WriteRoomState();
    ASSERT_TRUE(saved.ok);
    // With no managed instance the output is still the 4-byte count, here zero, and the id list
    // has the same shape: its first entry is the count, not an id.
    EXPECT_EQ(saved.bytes, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(saved.ids, std::vector<int32_t>{0});
}

TEST(StateWriter, OnlyManagedInstancesStillInTheGameAreSavedInRoomOrder) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_m");
    AddManaged(world, object, 100001);
    // Both flags leave the instance present in the room but exclude it from the save, so the count
    // must be taken after filtering: five instances are added and 2 is written.
    AddManaged(world, object, 100002)->m_instanceFlags |= INSTANCE_DESTROYED;
    AddManaged(world, object, 100003)->m_instanceFlags |= INSTANCE_ROLLBACK_DESTROY_PENDING;
    AddManaged(world, object, 100004);
    world.AddInstance(object, 100005);
    const RoomState saved = WriteRoomState();
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.ids, (std::vector<int32_t>{2, 100001, 100004}));
    EXPECT_EQ(At<int32_t>(saved.bytes, 0), 2);
}

// The record of one instance with no path and no variables, against the offsets of the format.
TEST(StateWriter, OneRecordHoldsEveryFieldAtItsOffset) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_m");
    CInstance* a = AddManaged(world, object, 100001);
    // The layer and collision-tree bits are set so that the flag check below can prove they are
    // masked out. The persistent and visible bits must survive.
    a->m_instanceFlags |= INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_PERSISTENT | INSTANCE_VISIBLE;
    a->i_spriteindex = 3;
    a->m_sequenceHead = 0.25f;
    a->m_previousSequenceHead = 0.125f;
    a->m_animationSpeedScale = -1.0f;
    a->ImageIndex() = 2.0f;
    a->ImageSpeed() = 0.5f;
    a->i_imagescalex = 2.5f;
    a->i_imagescaley = 3.5f;
    a->i_imageangle = 45.0f;
    a->i_imagealpha = 0.75f;
    a->i_imageblend = 0x123456;
    a->i_maskindex = 7;
    a->i_depth = -10.0f;
    a->m_sortDepth = -9.0f;
    a->i_x = 11.0f;
    a->i_y = 12.0f;
    a->i_xstart = 13.0f;
    a->i_ystart = 14.0f;
    a->XPrevious() = 15.0f;
    a->YPrevious() = 16.0f;
    a->i_direction = 17.0f;
    a->i_speed = 18.0f;
    a->i_friction = 19.0f;
    a->i_gravitydir = 20.0f;
    a->i_gravity = 21.0f;
    a->i_hspeed = 22.0f;
    a->i_vspeed = 23.0f;
    a->i_bbox[0] = 1.0f; // left
    a->i_bbox[1] = 2.0f; // top
    a->i_bbox[2] = 3.0f; // right
    a->i_bbox[3] = 4.0f; // bottom
    // Each alarm gets its own value, 100 + i, so a swapped or shifted alarm shows up as a wrong
    // number.
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) a->SetAlarm(i, 100 + i);
    a->m_layerId = 44;
    a->m_mouseOver = 2;
    a->m_lastFrameCount = 6.0f;
    a->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY; // the box as set, not recomputed
    const RoomState saved = WriteRoomState();
    ASSERT_TRUE(saved.ok);
    const std::vector<uint8_t>& b = saved.bytes;
    // 202 is the size of a record with neither path nor variables: its last field, the variable
    // count, starts at 198 and takes 4 bytes.
    ASSERT_EQ(b.size(), 4u + 202u);
    const size_t r = 4; // after the count

    EXPECT_EQ(At<uint32_t>(b, r + 0), INSTANCE_MANAGED | INSTANCE_PERSISTENT | INSTANCE_VISIBLE)
        << "the layer and collision-tree bits are the process's own";
    EXPECT_EQ(At<int32_t>(b, r + 4), object);
    EXPECT_EQ(At<int32_t>(b, r + 8), 3);
    struct FloatField {
        size_t offset;
        float value;
        const char* name;
    };
    // The box changes order on the way out: i_bbox holds left, top, right, bottom, while the
    // record holds left, right, top, bottom. That is why 3.0f is expected at 120 and 2.0f at 124.
    // The exact float comparison is sound because these values have exact binary forms and are
    // expected back unchanged.
    const FloatField floats[] = {
        {12, 0.25f, "sequence position"}, {16, 0.125f, "last sequence position"}, {20, -1.0f, "sequence direction"},
        {24, 2.0f, "image_index"},        {28, 0.5f, "image_speed"},              {32, 2.5f, "image_xscale"},
        {36, 3.5f, "image_yscale"},       {40, 45.0f, "image_angle"},             {44, 0.75f, "image_alpha"},
        {56, -10.0f, "depth"},            {60, -9.0f, "current depth"},           {64, 11.0f, "x"},
        {68, 12.0f, "y"},                 {72, 13.0f, "xstart"},                  {76, 14.0f, "ystart"},
        {80, 15.0f, "xprevious"},         {84, 16.0f, "yprevious"},               {88, 17.0f, "direction"},
        {92, 18.0f, "speed"},             {96, 19.0f, "friction"},                {100, 20.0f, "gravity_direction"},
        {104, 21.0f, "gravity"},          {108, 22.0f, "hspeed"},                 {112, 23.0f, "vspeed"},
        {116, 1.0f, "bbox left"},         {120, 3.0f, "bbox right"},              {124, 2.0f, "bbox top"},
        {128, 4.0f, "bbox bottom"},       {194, 6.0f, "last image number"},
    };
    for (const FloatField& field : floats) EXPECT_EQ(At<float>(b, r + field.offset), field.value) << field.name;
    EXPECT_EQ(At<uint32_t>(b, r + 48), 0x123456u) << "image_blend";
    EXPECT_EQ(At<int32_t>(b, r + 52), 7) << "mask_index";
    // Persistence is stored twice, as a bit in the flag word at offset 0 and as a whole word of
    // its own here.
    EXPECT_EQ(At<int32_t>(b, r + 132), 1) << "persistent";
    // The alarms fill the bytes from 136 up to the path presence word at 184, which is room for 12
    // words of 4 bytes. Another alarm count would move every later offset.
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i)
        EXPECT_EQ(At<int32_t>(b, r + 136 + 4 * static_cast<size_t>(i)), 100 + i) << "alarm " << i;
    EXPECT_EQ(At<int32_t>(b, r + 184), 0) << "no path record";
    EXPECT_EQ(At<int32_t>(b, r + 188), 44) << "layer id";
    // This field is 2 bytes wide, so the last image number follows at 194 and the variable count
    // at 198.
    EXPECT_EQ(At<int16_t>(b, r + 192), 2) << "mouse-over state";
    EXPECT_EQ(At<int32_t>(b, r + 198), 0) << "variable count";
}

// A box marked out of date is computed before it is written: with no sprite, the position.
TEST(StateWriter, AnOutOfDateBoxIsRecomputedFirst) {
    InstanceFixture world;
    CInstance* a = AddManaged(world, world.AddObject("obj_m"), 100001);
    a->i_x = 30.0f;
    a->i_y = 40.0f;
    // -5 matches neither coordinate, so finding it in the output would mean that the stale box was
    // written.
    a->i_bbox[0] = a->i_bbox[1] = a->i_bbox[2] = a->i_bbox[3] = -5.0f;
    a->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    const RoomState saved = WriteRoomState();
    ASSERT_TRUE(saved.ok);
    // Saving changes the live instance here: the box is recomputed in place and its dirty bit is
    // cleared.
    EXPECT_EQ(a->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    // The nested choice maps record order to i_bbox order: 0 to 0, 1 to 2, 2 to 1 and 3 to 3. This
    // loop alone would also pass if both sides kept the old box, which the check after it rules
    // out.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(At<float>(saved.bytes, 4 + 116 + 4 * i), a->i_bbox[i < 1 ? 0 : i == 1 ? 2 : i == 2 ? 1 : 3]);
    EXPECT_NE(At<float>(saved.bytes, 4 + 116), -5.0f);
}

TEST(StateWriter, APathRecordFollowsItsPresenceWord) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_m");
    CInstance* a = AddManaged(world, object, 100001);
    a->SetPathIndex(4);
    a->SetPathPosition(0.5f);
    a->SetPathEndAction(3);
    a->SetTimelineIndex(6);
    a->SetTimelineSpeed(2.0f);
    const RoomState saved = WriteRoomState();
    ASSERT_TRUE(saved.ok);
    // The path record adds 13 words, so the total is 4 + 202 + 52 = 258 bytes. Timeline values are
    // part of it.
    ASSERT_EQ(saved.bytes.size(), 4u + 202u + 13u * 4u);
    const size_t p = 4 + 188; // the record's fields after the presence word
    EXPECT_EQ(At<int32_t>(saved.bytes, p - 4), 1);
    EXPECT_EQ(At<int32_t>(saved.bytes, p + 0), 4);
    EXPECT_EQ(At<float>(saved.bytes, p + 4), 0.5f);
    EXPECT_EQ(At<int32_t>(saved.bytes, p + 24), 3);
    EXPECT_EQ(At<int32_t>(saved.bytes, p + 36), 6);
    EXPECT_EQ(At<float>(saved.bytes, p + 48), 2.0f);
    // With a path record present, the layer id moves from record offset 188 to 188 + 52 = 240, and
    // the fields behind it move by the same 52 bytes.
    EXPECT_EQ(At<int32_t>(saved.bytes, p + 52), -1) << "the layer id follows the path record";
}

// Variables follow the record sorted by id, each an id, a kind word and its payload.
TEST(StateWriter, VariablesAreWrittenByIdWhateverTheOrderTheyWereSetIn) {
    const int32_t first = Variable_FindOrAdd("rollback_writer_first");
    const int32_t second = Variable_FindOrAdd("rollback_writer_second");
    const int32_t third = Variable_FindOrAdd("rollback_writer_third");
    std::vector<uint8_t> runs[2];
    // Each run starts with a fresh room and stores the same three values in a different order.
    // Equal bytes from both runs show that the output depends on the variable ids and not on the
    // order of insertion.
    for (int run = 0; run < 2; ++run) {
        InstanceFixture world;
        CInstance* a = AddManaged(world, world.AddObject("obj_m"), 100001);
        const int32_t order[2][3] = {{first, second, third}, {third, first, second}};
        for (int32_t id : order[run]) {
            RValue* slot = a->GetSlot(id);
            if (id == first) RValue_SetReal(slot, 1.5);
            if (id == second) RValue_SetString(slot, "ab");
            if (id == third) RValue_SetInt32(slot, -3);
        }
        const RoomState saved = WriteRoomState();
        ASSERT_TRUE(saved.ok);
        runs[run] = saved.bytes;
    }
    EXPECT_EQ(runs[0], runs[1]);
    const std::vector<uint8_t>& b = runs[0];
    // Skips the instance count and the 198 bytes before the variable count, so this lands on
    // offset 202.
    size_t at = 4 + 198;
    ASSERT_EQ(At<int32_t>(b, at), 3);
    at += 4;
    EXPECT_EQ(At<int32_t>(b, at), first);
    EXPECT_EQ(At<uint32_t>(b, at + 4), uint32_t{KIND_NUMBER});
    EXPECT_EQ(At<double>(b, at + 8), 1.5);
    // An entry has no length field, so the step depends on its kind: 4 for the id, 4 for the kind
    // and 8 for the double make 16.
    at += 16;
    EXPECT_EQ(At<int32_t>(b, at), second);
    EXPECT_EQ(At<uint32_t>(b, at + 4), uint32_t{KIND_STRING});
    // The explicit length of 3 brings the terminating zero into the comparison. The string entry
    // is therefore 4 + 4 + 3 = 11 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + at + 8), 3), std::string("ab\0", 3));
    at += 11;
    EXPECT_EQ(At<int32_t>(b, at), third);
    EXPECT_EQ(At<uint32_t>(b, at + 4), uint32_t{KIND_INT32});
    EXPECT_EQ(At<int32_t>(b, at + 8), -3);
    EXPECT_EQ(b.size(), at + 12);
}

// Instance refs are written as the saved instance's index; one outside the saved set as undefined.
TEST(StateWriter, InstanceRefsBecomeIndexesOrUndefined) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_m");
    CInstance* a = AddManaged(world, object, 100001);
    AddManaged(world, object, 100002);
    world.AddInstance(object, 100003); // unmanaged
    const int32_t saved = Variable_FindOrAdd("rollback_writer_ref_saved");
    const int32_t other = Variable_FindOrAdd("rollback_writer_ref_other");
    // Variables are written in id order, so the offsets below hold only if the ref to the saved
    // instance has the lower id.
    ASSERT_LT(saved, other);
    for (auto [id, target] : {std::pair{saved, 100002}, std::pair{other, 100003}}) {
        RValue* slot = a->GetSlot(id);
        // The ref is built by hand: the slot is emptied first, then gets the instance id as
        // payload and the ref kind.
        RValue_SetUndefined(slot);
        slot->i64 = target;
        slot->kind = KIND_REF;
    }
    const RoomState state = WriteRoomState();
    ASSERT_TRUE(state.ok);
    const size_t at = 4 + 198;
    ASSERT_EQ(At<int32_t>(state.bytes, at), 2);
    EXPECT_EQ(At<int32_t>(state.bytes, at + 4), saved);
    EXPECT_EQ(At<uint32_t>(state.bytes, at + 8), uint32_t{KIND_REF});
    // The index is zero-based and follows the saved order, so 100002 becomes 1. The instance id
    // itself is not written in the value.
    EXPECT_EQ(At<int32_t>(state.bytes, at + 12), 1) << "the second saved instance";
    EXPECT_EQ(At<int32_t>(state.bytes, at + 16), other);
    // Undefined has no payload, so this entry is 8 bytes (16 to 24) where the ref before it took
    // 12 (4 to 16).
    EXPECT_EQ(At<uint32_t>(state.bytes, at + 20), uint32_t{KIND_UNDEFINED});
    EXPECT_EQ(state.bytes.size(), at + 24 + 202) << "the second instance's record follows";
}

// One array in two variables: a first occurrence with its body, then a back-reference.
TEST(StateWriter, ASharedArrayIsWrittenOnceAndThenReferredTo) {
    InstanceFixture world;
    CInstance* a = AddManaged(world, world.AddObject("obj_m"), 100001);
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue item = RValue_Number(4.0);
    RefDynamicArray_Push(array, &item);
    const int32_t one = Variable_FindOrAdd("rollback_writer_array_one");
    const int32_t two = Variable_FindOrAdd("rollback_writer_array_two");
    RValue held;
    RValue_InitUndefined(&held);
    RValue_SetArray(&held, array);
    // A slot is fetched just before each store: adding a member may move the others.
    RValue_Assign(a->GetSlot(one), &held);
    RValue_Assign(a->GetSlot(two), &held);
    // The local value lets go of the array before the save, so the writer meets it through the two
    // slots.
    RValue_SetUndefined(&held);
    // This slot has the array kind but a null pointer, which the writer must encode without
    // following it.
    RValue_SetArray(a->GetSlot(Variable_FindOrAdd("rollback_writer_array_null")), nullptr);
    const RoomState state = WriteRoomState();
    ASSERT_TRUE(state.ok);
    const std::vector<uint8_t>& b = state.bytes;
    size_t at = 4 + 198 + 4;
    EXPECT_EQ(At<int32_t>(b, at), one);
    EXPECT_EQ(At<uint32_t>(b, at + 4), uint32_t{KIND_ARRAY});
    EXPECT_EQ(At<uint8_t>(b, at + 8), 0) << "first occurrence";
    EXPECT_EQ(At<int32_t>(b, at + 9), 0) << "RefID";
    EXPECT_EQ(At<int32_t>(b, at + 13), 1) << "length";
    EXPECT_EQ(At<uint32_t>(b, at + 17), uint32_t{KIND_NUMBER});
    EXPECT_EQ(At<double>(b, at + 21), 4.0);
    // The first entry takes 4 for the id, 4 for the kind, 1 for the marker, 4 for the RefID, 4 for
    // the length, and 12 for the one element, which has a kind and a double but no id: 29 in all.
    at += 29;
    EXPECT_EQ(At<int32_t>(b, at), two);
    EXPECT_EQ(At<uint8_t>(b, at + 8), 1) << "back-reference";
    EXPECT_EQ(At<int32_t>(b, at + 9), 0);
    // A back-reference stops after the RefID, 4 + 4 + 1 + 4 = 13 bytes, and repeats the RefID 0 of
    // the first occurrence instead of the contents. The null array has the same size but marker 3.
    at += 13;
    EXPECT_EQ(At<uint8_t>(b, at + 8), 3) << "a missing array";
    EXPECT_EQ(At<int32_t>(b, at + 9), 0);
    EXPECT_EQ(b.size(), at + 13);
}

TEST(StateWriter, AValueThatCannotBeStoredFailsWithItsKind) {
    InstanceFixture world;
    CInstance* a = AddManaged(world, world.AddObject("obj_m"), 100001);
    RValue* slot = a->GetSlot(Variable_FindOrAdd("rollback_writer_iterator"));
    RValue_SetUndefined(slot);
    // Overwrites just the kind word, which is enough because the writer chooses the encoding by
    // kind.
    slot->kind = KIND_ITERATOR;
    std::string message;
    // With no capture scope open, the failure arrives as an exception. If nothing were thrown,
    // message would stay empty and the comparison below would fail.
    try {
        WriteRoomState();
    } catch (const CVVTLException& error) {
        message = error.Message();
    }
    // Takes the made-up kind off the slot before the variable is used again. The same is done at
    // the end of the test, before the room goes away.
    RValue_SetUndefined(slot);
    EXPECT_EQ(message, "Can't serialize RValue with kind=14 (iterator)");
    // While this scope is open, the same kind of failure no longer throws: the write returns false
    // and the scope records the error. Callers therefore have to check ok as well as handle the
    // exception.
    ErrorCaptureScope capture;
    RValue* again = a->GetSlot(Variable_FindOrAdd("rollback_writer_iterator"));
    again->kind = KIND_VEC3;
    EXPECT_FALSE(WriteRoomState().ok);
    EXPECT_TRUE(capture.Failed());
    RValue_SetUndefined(again);
}

} // namespace
