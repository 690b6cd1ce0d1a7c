#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "game/start/game_start.h"
#include "objects/instances/command_state.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "objects/object_type.h"
#include "rollback/state/state_blob.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_load.h"
#include "rollback/state/state_writer.h"
#include "rollback/state_room.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/values/ref_array.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

constexpr int32_t kMover = 100001; // obj_mover, managed
constexpr int32_t kAlly = 100002;  // obj_ally, managed
constexpr int32_t kPlain = 100003; // obj_plain

// Where two states first differ: "same" when they do not, else the position and the two bytes.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) return "at " + std::to_string(i) + ": " + std::to_string(a[i]) + " " + std::to_string(b[i]);
    return a.size() == b.size() ? "same" : "sizes " + std::to_string(a.size()) + " " + std::to_string(b.size());
}

RValue* LiveSlot(CVObjectBase* object, const char* name) { return object->GetSlot(Variable_FindOrAdd(name)); }

// tests/packages/rollback_state.kpk started in its room; the session's frame counters and the
// command layer's counts are put back when the test ends.
class StateLoad : public ::testing::Test {
protected:
    void SetUp() override {
        m_package = std::make_unique<LoadedPackage>(ReadSource("tests/packages/rollback_state.kpk"));
        ASSERT_TRUE(m_package->Loaded()) << m_package->Errors();
        m_package->Prepare();
        g_Run.PendingRoom = ROOM_NONE;
        Run_SetConfirmedFrame(-1);
        Run_GameStart();
        ASSERT_NE(Instance_FindById(kMover), nullptr);
        ASSERT_NE(Instance_FindById(kAlly), nullptr);
    }
    void TearDown() override {
        Run_SetRollbackActive(0);
        Run_SetCurrentFrame(0);
        Run_SetConfirmedFrame(-1);
        Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
        m_package.reset();
    }

    // Loads the state into the room: the runtime error raised, "" for none; `ok` the result.
    static std::string Load(const RoomState& state, bool* ok = nullptr,
                            const std::vector<uint8_t>* bytes = nullptr) {
        const std::vector<uint8_t>& blob = bytes != nullptr ? *bytes : state.bytes;
        ByteReader in(blob.data(), blob.size());
        bool whole = false;
        try {
            whole = Rollback_ReadInstances(in, state.ids.data(), static_cast<int32_t>(state.ids.size() * 4));
        } catch (const CVVTLException& error) {
            if (ok != nullptr) *ok = false;
            return error.Message();
        }
        if (ok != nullptr) *ok = whole;
        return "";
    }

    static CInstance* Create(const char* objectName) {
        const int32_t object = Object_FindByName(objectName);
        // Deeper than the room's instances: after them in the room's list and the state's.
        return Command_InstanceCreateDepth(object, 1.0f, 2.0f, 200, nullptr, nullptr);
    }

    static CLayer* LayerNamed(const char* name) { return Layer_FindByName(Room_Current(), name); }

    std::unique_ptr<LoadedPackage> m_package;
};

// Save, change everything, load, save again: the same bytes, with sharing, cycles and refs
// restored, and a variable made after the save kept.
TEST_F(StateLoad, ALoadUndoesTheChangesAndSavesTheSameBytesAgain) {
    CInstance* mover = Instance_FindById(kMover);
    CInstance* ally = Instance_FindById(kAlly);
    mover->i_x = 12.5f;
    mover->SetAlarm(2, 7);
    RValue_SetReal(LiveSlot(mover, "rb_load_number"), 4.0);
    RValue_SetString(LiveSlot(ally, "rb_load_text"), "kept");
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RefDynamicArray_Resize(array, 1);
    RValue_SetReal(&array->m_items[0], 3.0);
    RValue_SetArray(LiveSlot(mover, "rb_load_one"), array);
    RefDynamicArray_AddRef(array);
    RValue_SetArray(LiveSlot(mover, "rb_load_two"), array);
    RValue held;
    RValue_InitUndefined(&held);
    CVObjectBase* loop = RValue_NewStruct(&held);
    held.flags = 0;
    InitPlainObject(&loop);
    RValue_Assign(LiveSlot(loop, "rb_load_self"), &held);
    RValue_Assign(LiveSlot(mover, "rb_load_loop"), &held);
    RValue_SetUndefined(&held);
    RValue_SetInstanceRef(LiveSlot(mover, "rb_load_ally"), kAlly);
    RValue_SetInstanceRef(LiveSlot(mover, "rb_load_plain"), kPlain);
    const RoomState saved = WriteRoomState();
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(saved.ids, (std::vector<int32_t>{2, kMover, kAlly}));

    mover->i_x = -1.0f;
    mover->SetAlarm(2, 0);
    RValue_SetString(LiveSlot(mover, "rb_load_number"), "changed");
    RValue_SetReal(LiveSlot(ally, "rb_load_text"), 1.0);
    RValue_SetUndefined(LiveSlot(mover, "rb_load_two"));
    RValue_SetReal(LiveSlot(mover, "rb_load_later"), 9.0);
    bool ok = false;
    ASSERT_EQ(Load(saved, &ok), "");
    ASSERT_TRUE(ok);

    EXPECT_EQ(mover->i_x, 12.5f);
    EXPECT_EQ(mover->GetAlarm(2), 7);
    EXPECT_EQ(LiveSlot(mover, "rb_load_number")->real, 4.0);
    EXPECT_STREQ(LiveSlot(ally, "rb_load_text")->str->text, "kept");
    EXPECT_EQ(LiveSlot(mover, "rb_load_later")->real, 9.0) << "a variable the state does not hold keeps its value";
    RValue* one = LiveSlot(mover, "rb_load_one");
    RValue* two = LiveSlot(mover, "rb_load_two");
    ASSERT_EQ(RValue_Kind(two), uint32_t{KIND_ARRAY});
    EXPECT_EQ(one->arr, two->arr) << "one array in both again";
    CVObjectBase* back = LiveSlot(mover, "rb_load_loop")->obj;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->FindMemberByName("rb_load_self")->obj, back) << "cyclic again";
    ASSERT_EQ(RValue_Kind(LiveSlot(mover, "rb_load_ally")), uint32_t{KIND_REF});
    EXPECT_EQ(static_cast<int32_t>(LiveSlot(mover, "rb_load_ally")->i64), kAlly);
    EXPECT_EQ(RValue_Kind(LiveSlot(mover, "rb_load_plain")), uint32_t{KIND_UNDEFINED})
        << "an unmanaged instance is not in the state";
    EXPECT_NE(mover->m_instanceFlags & INSTANCE_ON_LAYER, 0u) << "still on its layer";

    RValue_SetUndefined(LiveSlot(mover, "rb_load_later"));
    RValue_InitUnset(LiveSlot(mover, "rb_load_later"));
    RValue_SetInstanceRef(LiveSlot(mover, "rb_load_plain"), kPlain);
    const RoomState again = WriteRoomState();
    EXPECT_EQ(again.ids, saved.ids);
    EXPECT_EQ(FirstDifference(again.bytes, saved.bytes), "same") << "save, load, save: byte for byte";
}

// A blob and its id list as the game's listener saves them, with the writer's storage the test
// keeps; the block goes back to the storage with the last copy.
struct KeptBlob {
    std::shared_ptr<uint8_t> block;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
};

KeptBlob SaveKept(RollbackWriteScratch& scratch) {
    uint8_t* blob = nullptr;
    int32_t size = 0;
    int32_t* ids = nullptr;
    int32_t idsBytes = 0;
    EXPECT_TRUE(Rollback_SaveStateBlob(&blob, &size, &ids, &idsBytes, &scratch));
    KeptBlob saved;
    saved.block = std::shared_ptr<uint8_t>(blob, [&scratch](uint8_t* block) { Rollback_FreeStateBlock(block, &scratch); });
    saved.bytes.assign(blob, blob + size);
    saved.ids.assign(ids, ids + idsBytes / 4);
    delete[] ids;
    return saved;
}

bool LoadKept(const KeptBlob& saved, RollbackWriteScratch& scratch) {
    return Rollback_LoadStateBlob(saved.block.get(), static_cast<int32_t>(saved.bytes.size()), saved.ids.data(), &scratch);
}

// A load keeps an array or a struct it made while that is still in its slot and holds what the
// state holds (sharing included), and makes anew one that changed since, whoever else holds it:
// the other holder keeps the changed one. A struct the game made is made anew at its first load.
TEST_F(StateLoad, ALoadKeepsWhatItMadeWhileItHoldsTheSavedState) {
    CInstance* mover = Instance_FindById(kMover);
    RollbackWriteScratch scratch;
    RefDynamicArrayOfRValue* list = RefDynamicArray_Create();
    RefDynamicArray_Resize(list, 2);
    RValue_SetReal(&list->m_items[0], 1.0);
    RValue_SetString(&list->m_items[1], "two");
    RValue_SetArray(LiveSlot(mover, "rb_keep_list"), list);
    RValue* boxSlot = LiveSlot(mover, "rb_keep_box");
    CVObjectBase* gameBox = RValue_NewStruct(boxSlot);
    boxSlot->flags = 0;
    InitPlainObject(&gameBox);
    RValue_SetReal(LiveSlot(gameBox, "rb_keep_a"), 1.0);
    RValue_Assign(LiveSlot(mover, "rb_keep_same_box"), boxSlot);

    {
        const KeptBlob first = SaveKept(scratch);
        ASSERT_TRUE(LoadKept(first, scratch));
    }
    CVObjectBase* box = LiveSlot(mover, "rb_keep_box")->obj;
    RefDynamicArrayOfRValue* madeList = LiveSlot(mover, "rb_keep_list")->arr;
    EXPECT_NE(box, gameBox) << "the game's struct is made anew once";
    const KeptBlob saved = SaveKept(scratch);

    mover->i_x += 3.0f;
    ASSERT_TRUE(LoadKept(saved, scratch));
    EXPECT_EQ(LiveSlot(mover, "rb_keep_list")->arr, madeList) << "unchanged: kept";
    EXPECT_EQ(LiveSlot(mover, "rb_keep_box")->obj, box) << "unchanged: kept";
    EXPECT_EQ(LiveSlot(mover, "rb_keep_same_box")->obj, box) << "still shared";

    // Changed since the save: an element, a member added; the list is also held outside the state.
    RValue outside;
    RValue_InitUndefined(&outside);
    RValue_Assign(&outside, LiveSlot(mover, "rb_keep_list"));
    RValue_SetReal(&madeList->m_items[0], 9.0);
    RValue_SetReal(LiveSlot(box, "rb_keep_added"), 1.0);
    ASSERT_TRUE(LoadKept(saved, scratch));
    RefDynamicArrayOfRValue* loadedList = LiveSlot(mover, "rb_keep_list")->arr;
    CVObjectBase* loadedBox = LiveSlot(mover, "rb_keep_box")->obj;
    EXPECT_NE(loadedList, madeList);
    EXPECT_EQ(loadedList->m_items[0].real, 1.0);
    EXPECT_NE(loadedBox, box);
    EXPECT_EQ(LiveSlot(mover, "rb_keep_same_box")->obj, loadedBox) << "the new one shared as the old was";
    EXPECT_EQ(loadedBox->LookupMapSlot(Variable_FindOrAdd("rb_keep_added")), nullptr);
    EXPECT_EQ(outside.arr, madeList) << "the other holder keeps the changed list";
    EXPECT_EQ(madeList->m_items[0].real, 9.0);
    RValue_SetUndefined(&outside);
    const KeptBlob again = SaveKept(scratch);
    EXPECT_EQ(FirstDifference(again.bytes, saved.bytes), "same");
}

// The array at the bottom of a chain of arrays each the only element of the one above, and the
// last struct of a list linked through "rb_deep_next".
RefDynamicArrayOfRValue* Innermost(RefDynamicArrayOfRValue* array) {
    while (array->m_length == 1 && RValue_Kind(&array->m_items[0]) == KIND_ARRAY) array = array->m_items[0].arr;
    return array;
}
CVObjectBase* LastNode(CVObjectBase* node) {
    const int32_t next = Variable_FindOrAdd("rb_deep_next");
    for (const RValue* slot = node->LookupMapSlot(next); slot != nullptr && RValue_Kind(slot) == KIND_OBJECT;
         slot = node->LookupMapSlot(next))
        node = slot->obj;
    return node;
}

// State nested deeper than any native stack bears: a chain of 100,000 arrays and a list of
// 100,000 structs. Once the loads have made them, a load of a state that still holds them keeps
// them whole, making no object (the same outermost and innermost ones), and the next save writes
// the same bytes. A change at the bottom of either is found there: the load makes that one anew
// with the saved value.
TEST_F(StateLoad, ALoadKeepsUnchangedStateHoweverDeepItNests) {
    constexpr int kDepth = 100000;
    CInstance* mover = Instance_FindById(kMover);
    RValue* slot = LiveSlot(mover, "rb_deep_chain");
    for (int i = 0; i < kDepth; ++i) {
        RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
        RefDynamicArray_Resize(array, 1);
        RValue_SetArray(slot, array);
        slot = &array->m_items[0];
    }
    RValue_SetReal(slot, 7.0);
    CVObjectBase* node = mover;
    for (int i = 0; i < kDepth; ++i) {
        RValue* next = LiveSlot(node, "rb_deep_next");
        CVObjectBase* made = RValue_NewStruct(next);
        next->flags = 0;
        InitPlainObject(&made);
        node = made;
    }
    RValue_SetReal(LiveSlot(node, "rb_deep_end"), 7.0);

    RollbackWriteScratch scratch;
    {
        const KeptBlob first = SaveKept(scratch);
        ASSERT_TRUE(LoadKept(first, scratch));
    }
    RefDynamicArrayOfRValue* chain = LiveSlot(mover, "rb_deep_chain")->arr;
    CVObjectBase* list = LiveSlot(mover, "rb_deep_next")->obj;
    RefDynamicArrayOfRValue* bottom = Innermost(chain);
    CVObjectBase* last = LastNode(list);
    const KeptBlob saved = SaveKept(scratch);

    const float x = mover->i_x;
    mover->i_x += 3.0f;
    // (The collector frees no object while a test runs no frames.)
    const int32_t objects = GC_GetLiveObjectCount();
    ASSERT_TRUE(LoadKept(saved, scratch));
    EXPECT_EQ(mover->i_x, x) << "the state was loaded";
    EXPECT_EQ(GC_GetLiveObjectCount(), objects) << "no object made";
    EXPECT_EQ(LiveSlot(mover, "rb_deep_chain")->arr, chain);
    EXPECT_EQ(Innermost(chain), bottom);
    EXPECT_EQ(LiveSlot(mover, "rb_deep_next")->obj, list);
    EXPECT_EQ(LastNode(list), last);
    EXPECT_EQ(FirstDifference(SaveKept(scratch).bytes, saved.bytes), "same");

    RValue_SetReal(&bottom->m_items[0], 8.0);
    RValue_SetReal(LiveSlot(last, "rb_deep_end"), 8.0);
    ASSERT_TRUE(LoadKept(saved, scratch));
    RefDynamicArrayOfRValue* madeChain = LiveSlot(mover, "rb_deep_chain")->arr;
    CVObjectBase* madeList = LiveSlot(mover, "rb_deep_next")->obj;
    EXPECT_NE(madeChain, chain) << "changed at the bottom: made anew";
    EXPECT_NE(madeList, list);
    EXPECT_EQ(Innermost(madeChain)->m_items[0].real, 7.0);
    EXPECT_EQ(LiveSlot(LastNode(madeList), "rb_deep_end")->real, 7.0);
    EXPECT_EQ(FirstDifference(SaveKept(scratch).bytes, saved.bytes), "same");
}

// A new array of numbers, held by `slot`.
RefDynamicArrayOfRValue* NumbersIn(RValue* slot, std::initializer_list<double> numbers) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RefDynamicArray_Resize(array, static_cast<int32_t>(numbers.size()));
    int32_t i = 0;
    for (const double number : numbers) RValue_SetReal(&array->m_items[i++], number);
    RValue_SetArray(slot, array);
    return array;
}

// Bodies inside bodies between plain values, [1, [2, [3], 4], {a: [5], b: 6}, 7]: unchanged since
// the save, a load keeps the whole; with any one number changed, wherever it is, the comparison
// finds it and the load makes the whole anew with the saved numbers.
TEST_F(StateLoad, ALoadComparesEveryValueOfNestedBodies) {
    CInstance* mover = Instance_FindById(kMover);
    RefDynamicArrayOfRValue* outer = NumbersIn(LiveSlot(mover, "rb_mixed"), {1, 0, 0, 7});
    RefDynamicArrayOfRValue* middle = NumbersIn(&outer->m_items[1], {2, 0, 4});
    NumbersIn(&middle->m_items[1], {3});
    CVObjectBase* box = RValue_NewStruct(&outer->m_items[2]);
    outer->m_items[2].flags = 0;
    InitPlainObject(&box);
    NumbersIn(LiveSlot(box, "rb_mixed_a"), {5});
    RValue_SetReal(LiveSlot(box, "rb_mixed_b"), 6.0);

    RollbackWriteScratch scratch;
    {
        const KeptBlob first = SaveKept(scratch);
        ASSERT_TRUE(LoadKept(first, scratch));
    }
    const KeptBlob saved = SaveKept(scratch);
    // Each number's slot in the structure that lives now.
    using Leaf = RValue* (*)(RefDynamicArrayOfRValue* top);
    const struct {
        const char* what;
        Leaf leaf;
    } cases[] = {
        {"nothing", nullptr},
        {"1", [](RefDynamicArrayOfRValue* top) { return &top->m_items[0]; }},
        {"2", [](RefDynamicArrayOfRValue* top) { return &top->m_items[1].arr->m_items[0]; }},
        {"3", [](RefDynamicArrayOfRValue* top) { return &top->m_items[1].arr->m_items[1].arr->m_items[0]; }},
        {"4", [](RefDynamicArrayOfRValue* top) { return &top->m_items[1].arr->m_items[2]; }},
        {"5", [](RefDynamicArrayOfRValue* top) { return &LiveSlot(top->m_items[2].obj, "rb_mixed_a")->arr->m_items[0]; }},
        {"6", [](RefDynamicArrayOfRValue* top) { return LiveSlot(top->m_items[2].obj, "rb_mixed_b"); }},
        {"7", [](RefDynamicArrayOfRValue* top) { return &top->m_items[3]; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("changed: ") + c.what);
        RefDynamicArrayOfRValue* live = LiveSlot(mover, "rb_mixed")->arr;
        if (c.leaf != nullptr) RValue_SetReal(c.leaf(live), 99.0);
        ASSERT_TRUE(LoadKept(saved, scratch));
        RefDynamicArrayOfRValue* loaded = LiveSlot(mover, "rb_mixed")->arr;
        EXPECT_EQ(loaded == live, c.leaf == nullptr);
        EXPECT_EQ(FirstDifference(SaveKept(scratch).bytes, saved.bytes), "same");
    }
}

// An instance whose depth is NaN (a division by zero in a game, or a damaged state) keeps its place
// in the room at every load of a state that holds it so: each load saves back the same bytes.
TEST_F(StateLoad, ANanDepthKeepsItsPlaceThroughLoads) {
    CInstance* mover = Instance_FindById(kMover);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    mover->i_depth = nan;
    mover->m_sortDepth = nan;
    const RoomState saved = WriteRoomState();
    ASSERT_TRUE(saved.ok);
    for (int load = 0; load < 3; ++load) {
        bool ok = false;
        ASSERT_EQ(Load(saved, &ok), "");
        ASSERT_TRUE(ok);
        const RoomState again = WriteRoomState();
        EXPECT_EQ(again.ids, saved.ids) << "load " << load;
        EXPECT_EQ(FirstDifference(again.bytes, saved.bytes), "same") << "load " << load;
    }
}

// Loading frame 5 at frame 7: an instance made after 5 goes, one whose rollback destruction is
// stamped after 5 goes too, one stamped at 5 or before stays waiting; a saved instance destroyed
// since comes back live, one gone from the room is made again (after the resurrection error),
// and a struct member naming it, read before it, is filled in at the end.
TEST_F(StateLoad, LoadingAnEarlierFrameRemovesAndBringsBackInstances) {
    CInstance* mover = Instance_FindById(kMover);
    CInstance* ally = Instance_FindById(kAlly);
    Run_SetRollbackActive(1);
    Run_SetCurrentFrame(4);
    CInstance* waitingBefore = Create("obj_mover");
    CInstance* saving = Create("obj_ally");
    ASSERT_NE(waitingBefore, nullptr);
    const int32_t savingId = saving->i_id;
    DestroyInstances(nullptr, nullptr, waitingBefore->i_id, true, false);
    ASSERT_NE(waitingBefore->m_instanceFlags & INSTANCE_ROLLBACK_DESTROY_PENDING, 0u);
    RValue held;
    RValue_InitUndefined(&held);
    CVObjectBase* box = RValue_NewStruct(&held);
    held.flags = 0;
    InitPlainObject(&box);
    RValue_SetObject(LiveSlot(box, "rb_fix_friend"), ally);
    RValue_Assign(LiveSlot(mover, "rb_fix_box"), &held);
    RValue_SetUndefined(&held);
    ally->i_y = 33.0f;
    ally->m_instanceFlags |= INSTANCE_BBOX_DIRTY;

    Run_SetCurrentFrame(5);
    const RoomState saved = WriteRoomState();
    ASSERT_TRUE(saved.ok);
    ASSERT_EQ(saved.ids, (std::vector<int32_t>{3, kMover, kAlly, savingId}));

    Run_SetCurrentFrame(6);
    CInstance* madeLater = Create("obj_mover");
    CInstance* waitingLater = Create("obj_mover");
    DestroyInstances(nullptr, nullptr, waitingLater->i_id, true, false);
    DestroyInstances(nullptr, nullptr, savingId, true, false);
    ASSERT_NE(saving->m_instanceFlags & INSTANCE_ROLLBACK_DESTROY_PENDING, 0u);
    ASSERT_EQ(Commands_DeferredCount(), 3);
    // The ally leaves the room altogether.
    DestroyInstances(nullptr, nullptr, kAlly, false, true);
    Room_Current()->RemoveDestroyedInstances(false);
    ASSERT_EQ(Instance_FindById(kAlly), nullptr);

    Run_SetCurrentFrame(5);
    std::string raised;
    {
        ErrorCaptureScope capture;
        bool ok = false;
        raised = Load(saved, &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(capture.Failed()) << "the resurrection is reported";
    }
    EXPECT_EQ(raised, "");
    EXPECT_NE(madeLater->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "made after the frame";
    EXPECT_NE(waitingLater->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "stamped after the frame";
    EXPECT_EQ(waitingBefore->m_instanceFlags & INSTANCE_DESTROYED, 0u) << "stamped before the frame";
    EXPECT_NE(waitingBefore->m_instanceFlags & INSTANCE_ROLLBACK_DESTROY_PENDING, 0u);
    EXPECT_EQ(waitingBefore->m_deferredDestroyFrame, 4);
    EXPECT_EQ(saving->m_instanceFlags & (INSTANCE_ROLLBACK_DESTROY_PENDING | INSTANCE_DESTROYED), 0u)
        << "destroyed after the frame: back, no longer waiting";
    EXPECT_EQ(Commands_DeferredCount(), 1) << "only the one stamped at 4 still waits";

    CInstance* back = Instance_FindById(kAlly);
    ASSERT_NE(back, nullptr) << "made again with its id";
    EXPECT_NE(back, ally);
    EXPECT_EQ(back->i_objindex, Object_FindByName("obj_ally"));
    EXPECT_EQ(back->i_y, 33.0f);
    EXPECT_TRUE(Room_Current()->Holds(back));
    EXPECT_EQ(Layer_GetInstanceLayerId(Room_Current(), kAlly), LayerNamed("Instances")->m_id);
    CVObjectBase* box2 = LiveSlot(mover, "rb_fix_box")->obj;
    ASSERT_NE(box2, nullptr);
    EXPECT_EQ(box2->FindMemberByName("rb_fix_friend")->obj, back) << "filled in at the end of the load";

    Room_Current()->RemoveDestroyedInstances(false);
    const RoomState again = WriteRoomState();
    EXPECT_EQ(again.ids, saved.ids);
    EXPECT_EQ(FirstDifference(again.bytes, saved.bytes), "same");
}

// Without captured errors the resurrection error ends the load.
TEST_F(StateLoad, AResurrectionRaisesItsError) {
    const RoomState saved = WriteRoomState();
    DestroyInstances(nullptr, nullptr, kAlly, false, true);
    Room_Current()->RemoveDestroyedInstances(false);
    EXPECT_EQ(Load(saved), "Trying to resurrect an instance which has been deleted!");
}

// An instance moved to another layer, or deactivated, since the save comes back to its layer, its
// depth and the active list; a saved layer the room no longer has leaves the instance where it is.
TEST_F(StateLoad, LayersAndActivationComeBack) {
    CRoom* room = Room_Current();
    CInstance* mover = Instance_FindById(kMover);
    CInstance* ally = Instance_FindById(kAlly);
    const float depth = mover->i_depth;
    const RoomState saved = WriteRoomState();

    room->RemoveInstanceFromLayer(mover);
    Layer_AddInstance(room, LayerNamed("Upper"), mover);
    ASSERT_EQ(Layer_GetInstanceLayerId(room, kMover), LayerNamed("Upper")->m_id);
    ally->m_instanceFlags |= INSTANCE_DEACTIVATED;
    room->ApplyActivation(ally);
    ASSERT_NE(ally->m_instanceFlags & INSTANCE_IN_INACTIVE_LIST, 0u);

    bool ok = false;
    ASSERT_EQ(Load(saved, &ok), "");
    ASSERT_TRUE(ok);
    EXPECT_EQ(Layer_GetInstanceLayerId(room, kMover), LayerNamed("Instances")->m_id);
    EXPECT_EQ(mover->m_layerId, LayerNamed("Instances")->m_id);
    EXPECT_EQ(mover->i_depth, depth);
    EXPECT_EQ(Instance_FindById(kAlly), ally) << "the same instance, not a second of its id";
    EXPECT_EQ(ally->m_instanceFlags & (INSTANCE_DEACTIVATED | INSTANCE_IN_INACTIVE_LIST), 0u);
    EXPECT_EQ(ally->m_roomList, &room->m_active);
    EXPECT_EQ(FirstDifference(WriteRoomState().bytes, saved.bytes), "same");

    // A state naming a layer the room does not have.
    const int32_t upper = LayerNamed("Upper")->m_id;
    room->RemoveInstanceFromLayer(mover);
    Layer_AddInstance(room, LayerNamed("Upper"), mover);
    RoomState elsewhere = WriteRoomState();
    room->RemoveInstanceFromLayer(mover);
    Layer_AddInstance(room, LayerNamed("Instances"), mover);
    Layer_Destroy(room, upper);
    ASSERT_EQ(Layer_FindById(room, upper), nullptr);
    ASSERT_EQ(Load(elsewhere, &ok), "");
    EXPECT_EQ(Layer_GetInstanceLayerId(room, kMover), LayerNamed("Instances")->m_id);
    EXPECT_EQ(mover->m_layerId, LayerNamed("Instances")->m_id);
}

// Cut at every length, a load fails with the runtime error of a short blob and nothing is read
// past its end; the whole state loads afterwards.
TEST_F(StateLoad, EveryCutShortStateFailsCleanly) {
    CInstance* mover = Instance_FindById(kMover);
    RValue_SetString(LiveSlot(mover, "rb_cut_load"), "text");
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RefDynamicArray_Resize(array, 2);
    RValue_SetArray(LiveSlot(mover, "rb_cut_list"), array);
    const RoomState saved = WriteRoomState();
    for (size_t size = 0; size < saved.bytes.size(); ++size) {
        const std::vector<uint8_t> cut(saved.bytes.begin(), saved.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        bool ok = true;
        EXPECT_EQ(Load(saved, &ok, &cut), "Rollback state ends before its last record") << size;
        EXPECT_FALSE(ok) << size;
    }
    RoomState shortList = saved;
    shortList.ids.pop_back();
    EXPECT_EQ(Load(shortList), "Rollback state ends before its last record") << "an id list shorter than its count";
    bool ok = false;
    EXPECT_EQ(Load(saved, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(FirstDifference(WriteRoomState().bytes, saved.bytes), "same");
}

} // namespace
