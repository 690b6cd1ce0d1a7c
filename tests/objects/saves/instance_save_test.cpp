/*
 * Checks the binary record an instance writes of itself and what another instance becomes when it
 * reads that record. The tests write with Serialise into a growing buffer and read with
 * Deserialise, whose second argument says whether the instance joins its object's list. The first
 * test pins byte offsets, the second compares variables, path state and flags, and the third cuts
 * or patches a good record to find what is refused. A shared buffer has to be moved back to its
 * start between writing and reading.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/buffer/buffer.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_alarms.h"
#include "objects/object_type.h"
#include "objects/saves/save_record.h"
#include "rooms/room.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/values/ref_string.h"
#include "support/instance_fixture.h"
#include "support/instance_lists.h"

namespace {

// An instance made for reading a record into, as the room reader makes it; dropped with the test.
struct Fresh {
    CInstance* instance;
    // The new instance is held only by this struct, so it is made a root to keep the collector
    // from taking it during the test.
    Fresh() : instance(new CInstance(0.0f, 0.0f, 0, -1, false)) { GC_AddGlobalRoot(instance); }
    ~Fresh() {
        // Reading may have linked the instance to its object. It leaves that list before it stops
        // being a root, so the list is not left with an instance the collector may free. In the
        // tests a Fresh is declared after the fixture and so goes first, while the object still
        // exists.
        Object_RemoveInstance(instance->m_objectRecord, instance);
        GC_RemoveGlobalRoot(instance);
    }
    // A copy would run the destructor a second time for the same instance.
    Fresh(const Fresh&) = delete;
    Fresh& operator=(const Fresh&) = delete;
};

// Takes the bytes up to the buffer's position, so it has to be called after writing and before the
// seek back to the start, where it would give an empty string.
std::string Bytes(const IBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.position));
}

// The record of an instance with no path state and no variables: 184 bytes, field 13 a single 0.
TEST(InstanceSave, TheRecordHoldsEveryFieldInOrder) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_a");
    CInstance* a = world.AddInstance(object, 100007, 5.0f);
    a->i_x = 12.5f;
    a->i_bbox[0] = 1.0f; // left
    a->i_bbox[1] = 2.0f; // top
    a->i_bbox[2] = 3.0f; // right
    a->i_bbox[3] = 4.0f; // bottom
    a->SetAlarm(3, 9);
    a->m_layerId = 44;
    // Starts with 16 bytes, so the 184-byte record also makes the buffer grow.
    IBuffer buffer(16, BUFFER_GROW, 1);
    SaveWriter out(&buffer);
    a->Serialise(out);
    ASSERT_TRUE(out.Ok());
    const std::string bytes = Bytes(buffer);
    ASSERT_EQ(bytes.size(), 184u);
    // Copies the bytes out, since an offset into a string's data need not be aligned for an int32
    // or a float.
    auto s32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    EXPECT_EQ(s32(0), 100007);
    EXPECT_EQ(s32(8), object);
    EXPECT_EQ(f32(48), 5.0f) << "depth";
    EXPECT_EQ(f32(52), 12.5f) << "x";
    // The box as left, right, top, bottom.
    EXPECT_EQ(f32(104), 1.0f);
    EXPECT_EQ(f32(108), 3.0f);
    EXPECT_EQ(f32(112), 2.0f);
    EXPECT_EQ(f32(116), 4.0f);
    EXPECT_EQ(s32(124 + 3 * 4), 9) << "alarm 3";
    EXPECT_EQ(s32(172), 0) << "no path or timeline state";
    EXPECT_EQ(s32(176), 44) << "layer id";
    EXPECT_EQ(s32(180), 0) << "no variables";

    // Writing left the position behind the record, and the reader goes on from wherever the buffer
    // stands.
    buffer.Seek(BUFFER_SEEK_START, 0);
    Fresh back;
    // Taken just before the read, so the difference of one belongs to the record and not to the
    // alarm set on the first instance.
    const int32_t alarmsBefore = Instance_AlarmsSet(3);
    SaveReader in(&buffer);
    ASSERT_TRUE(back.instance->Deserialise(in, true));
    EXPECT_EQ(Instance_AlarmsSet(3), alarmsBefore + 1) << "the alarm the record sets is counted for the pass";
    EXPECT_EQ(back.instance->i_id, 100007);
    EXPECT_EQ(back.instance->i_x, 12.5f);
    EXPECT_EQ(back.instance->i_bbox[1], 2.0f);
    EXPECT_EQ(back.instance->GetAlarm(3), 9);
    EXPECT_EQ(back.instance->m_path, nullptr) << "the sub-record stays absent";
    EXPECT_EQ(back.instance->m_propertyMap == nullptr || back.instance->m_propertyMap->Count() == 0, true);
    EXPECT_EQ(back.instance->m_lastFrameCount, -1.0f);
    // The two are the instance that was written and the one just read, both under the same object.
    EXPECT_EQ(ListedInstances(Object_Find(object)->m_ownInstances).size(), 2u) << "linked: it joined its object";
}

TEST(InstanceSave, VariablesPathAndFlagsComeBack) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_a");
    // The object is visible and the instance is made invisible below, so the flag that comes back
    // shows which of the two it was taken from.
    Object_Find(object)->m_flags |= OBJECT_TYPE_VISIBLE;
    CInstance* a = world.AddInstance(object, 100001);
    const int32_t hp = Variable_FindOrAdd("save_test_hp");
    const int32_t name = Variable_FindOrAdd("save_test_name");
    RValue_SetReal(a->GetSlot(hp), 42.0);
    RValue_SetString(a->GetSlot(name), "kim");
    // Path and timeline values share the optional sub-record m_path, which stayed null in the test
    // above because nothing there had set one.
    a->SetPathIndex(3);
    a->SetPathPosition(0.25f);
    a->SetTimelineSpeed(2.0f);
    // These flags are set by hand, without putting the instance on a layer or in the collision
    // tree, just to see which of them the record carries over.
    a->m_instanceFlags |= INSTANCE_PERSISTENT | INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_DEACTIVATED;
    a->m_instanceFlags &= ~INSTANCE_VISIBLE;
    a->SetSolid(true);
    IBuffer buffer(16, BUFFER_GROW, 1);
    SaveWriter out(&buffer);
    a->Serialise(out);
    buffer.Seek(BUFFER_SEEK_START, 0);

    Fresh back;
    SaveReader in(&buffer);
    ASSERT_TRUE(back.instance->Deserialise(in, true));
    CInstance* b = back.instance;
    EXPECT_EQ(b->GetSlot(hp)->real, 42.0);
    EXPECT_STREQ(RValue_GetText(b->GetSlot(name)), "kim");
    ASSERT_NE(b->m_path, nullptr);
    EXPECT_EQ(b->m_path->pathIndex, 3);
    EXPECT_EQ(b->m_path->pathPosition, 0.25f);
    EXPECT_EQ(b->m_path->timelineSpeed, 2.0f);
    EXPECT_NE(b->m_instanceFlags & INSTANCE_PERSISTENT, 0u) << "persistence comes from its own field";
    EXPECT_EQ(b->m_instanceFlags & INSTANCE_VISIBLE, 0u) << "visibility is the instance's own, not the object's";
    EXPECT_NE(b->m_instanceFlags & INSTANCE_SOLID, 0u) << "so is solidity";
    EXPECT_EQ(b->m_instanceFlags & (INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE), 0u)
        << "where the saving process held it is not taken";
    EXPECT_NE(b->m_instanceFlags & INSTANCE_DEACTIVATED, 0u);
    EXPECT_EQ(ListedInstances(Object_Find(object)->m_ownInstances).size(), 1u)
        << "a deactivated instance does not join its object, whatever link says";
    // The flags describe places the instance was not really put in, so they are taken back before
    // the fixture cleans up its world.
    a->m_instanceFlags &= ~(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE | INSTANCE_DEACTIVATED);
}

// A path position of 1.5 from a foreign file is read as 1; damaged records fail. A variable under
// a global built-in's id is one of the instance's own (`self.score`); an instance built-in's id,
// or one past the table below the user variables, names no member.
TEST(InstanceSave, ForeignAndDamagedRecords) {
    WithTestVariables("");
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_a");
    CInstance* a = world.AddInstance(object, 100001);
    a->SetPathPosition(0.5f);
    RValue_SetReal(a->GetSlot(Variable_FindOrAdd("save_test_v")), 1.0);
    IBuffer buffer(16, BUFFER_GROW, 1);
    SaveWriter out(&buffer);
    a->Serialise(out);
    const std::string good = Bytes(buffer);
    // The path position follows the sub-record's flag (at 172) and the path index.
    const size_t pathPosition = 180;
    // Works on a copy and replaces as many bytes as it puts in, so the offsets after the patch
    // still hold and the patches do not add up.
    auto withAt = [&](size_t at, const void* value, size_t size) {
        std::string bytes = good;
        bytes.replace(at, size, static_cast<const char*>(value), size);
        return bytes;
    };
    auto read = [&](const std::string& bytes, CInstance** into, Fresh& fresh) {
        // A fixed buffer of exactly the given size cannot grow, so a read past a cut has nowhere
        // to go and must fail. The read does not ask for a link, which keeps half-read instances
        // out of the object's list.
        IBuffer in(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
        // The cut at 0 leaves no bytes to copy.
        if (!bytes.empty()) std::memcpy(in.data, bytes.data(), bytes.size());
        SaveReader reader(&in);
        *into = fresh.instance;
        return fresh.instance->Deserialise(reader, false);
    };
    const float foreign = 1.5f;
    {
        Fresh fresh;
        CInstance* b = nullptr;
        ASSERT_TRUE(read(withAt(pathPosition, &foreign, 4), &b, fresh));
        EXPECT_EQ(b->m_path->pathPosition, 1.0f);
    }
    // Tries every proper prefix of the record, so a length check left out for a single field shows
    // up with the cut that reveals it.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        Fresh fresh;
        CInstance* b = nullptr;
        EXPECT_FALSE(read(good.substr(0, cut), &b, fresh)) << cut;
    }
    const int32_t noObject = 999;
    const int32_t negativeId = -5;
    const int32_t instanceBuiltIn = BuiltinVariable_Find("x");
    const int32_t globalBuiltIn = BuiltinVariable_Find("test_global");
    const int32_t pastTheTable = BuiltinVariable_GetCount();
    // The largest int32, far more variables than the few bytes left in the record can hold.
    const int32_t manyVariables = 0x7FFFFFFF;
    // The cases below rest on these two ids lying on opposite sides of the first global id, so the
    // test stops here if they do not.
    ASSERT_LT(instanceBuiltIn, BuiltinVariable_FirstGlobalId);
    ASSERT_GE(globalBuiltIn, BuiltinVariable_FirstGlobalId);
    // Counted back from the end: the number's record takes 12 bytes, its id 4 and the count 4, so
    // the count starts 20 bytes before the end and the id 16.
    const size_t variables = good.size() - 4 - 12 - 4; // n, then the one id and the number's record
    {
        Fresh fresh;
        CInstance* b = nullptr;
        // Only the id is swapped, so the 1.0 saved for the test variable must turn up under the
        // global built-in's id, in the instance's own slot.
        ASSERT_TRUE(read(withAt(variables + 4, &globalBuiltIn, 4), &b, fresh));
        ASSERT_NE(Variable_OwnSlot(b, globalBuiltIn), nullptr);
        EXPECT_EQ(Variable_OwnSlot(b, globalBuiltIn)->real, 1.0);
    }
    // Offset 8 holds the object index and offset 0 the instance id; the other three patch the id
    // of the variable or the count before it.
    const std::string damaged[] = {
        withAt(8, &noObject, 4),
        withAt(0, &negativeId, 4),
        withAt(variables + 4, &instanceBuiltIn, 4),
        withAt(variables + 4, &pastTheTable, 4),
        withAt(variables, &manyVariables, 4),
    };
    for (const std::string& bytes : damaged) {
        Fresh fresh;
        CInstance* b = nullptr;
        EXPECT_FALSE(read(bytes, &b, fresh));
    }
}

} // namespace
