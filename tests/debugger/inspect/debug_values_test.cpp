/*
 * Checks, byte for byte, what a debugger receives for script values, structs, arrays and
 * instances. Written calls a writer directly and drops the reply's header, while BodyOf sends a
 * numbered command with a payload and gives the body of its answer; expected bytes are built with
 * Le and replies are picked apart with WireReader. Arrays and structs are named by handles from
 * the link's table, which the fixture resets around each test. The collector decides how long
 * objects live, so a test roots those it needs to keep. The instance tests add a saved and
 * restored package format flag.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "debugger/debug_wire.h"
#include "debugger/inspect/debug_instance_record.h"
#include "debugger/inspect/debug_values.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_server.h"
#include "net/net_hooks.h"
#include "objects/instances/instance.h"
#include "script/calls/variable_names.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/package/game_header.h"
#include "script/structs/method_values.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/gc_checks.h"
#include "support/instance_fixture.h"
#include "support/test_sprites.h"

namespace {

// What a writer puts after the reply's header.
template <typename Write>
std::vector<uint8_t> Written(Write write) {
    std::vector<uint8_t> bytes;
    {
        // The inner scope ends the reply before its bytes are read. The first 8 bytes are the
        // header, which is there even when the writer adds nothing.
        DebugReply reply(bytes, false, 0);
        write(reply);
    }
    return std::vector<uint8_t>(bytes.begin() + 8, bytes.end());
}

// Stores the bits as given and takes no reference, so whatever a pointer payload names must be
// kept alive by the caller. The kind is not masked either, which lets the tests set mark bits
// above it.
RValue Raw(uint32_t kind, int64_t payload) {
    RValue value;
    value.i64 = payload;
    value.flags = 0;
    value.kind = kind;
    return value;
}

// Replaces the zero payload with a double. The kind need not be a number: true is written as
// KIND_BOOL holding 1.0.
RValue Real(uint32_t kind, double number) {
    RValue value = Raw(kind, 0);
    value.real = number;
    return value;
}

// The new struct has no root. A test that needs it past a collection adds one, and the test of
// freed handles relies on there being none.
CVObjectBase* NewStruct() { return CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false); }

void SetMember(CVObjectBase* object, const char* name, double number) {
    RValue value = RValue_Number(number);
    object->SetMemberValue(name, &value, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
}

// The members a command 8 entry lists, by name, as their values' bytes.
std::map<std::string, std::vector<uint8_t>> MemberBytes(const std::vector<uint8_t>& body, size_t* end) {
    WireReader read(body);
    read.U32(); // count of structs
    read.U64();
    std::map<std::string, std::vector<uint8_t>> members;
    // After the struct count and the handle comes a word that is 1 when the handle names a struct.
    // Otherwise the map stays empty and end is left unset.
    if (read.U32() != 1) return members;
    const uint32_t count = read.U32();
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = read.Text();
        // Every member in these tests is a number: kind word and f64.
        const size_t at = read.Position();
        read.U32();
        read.F64();
        // Keeps the raw 12 bytes, a 4-byte kind word and an 8-byte double, so that a comparison
        // covers both. A name listed twice would keep only its last value.
        members[name] = std::vector<uint8_t>(body.begin() + static_cast<long>(at), body.begin() + static_cast<long>(read.Position()));
    }
    *end = read.Position();
    return members;
}

class DebugValues : public ::testing::Test {
protected:
    void SetUp() override {
        TestGameRoots();
        DebugLink_Reset();
    }
    void TearDown() override { DebugLink_Reset(); }
    // Gives the object an entry in the table if it has none yet, so a test can ask about an object
    // that no reply has mentioned.
    uint64_t HandleOf(CVObjectBase* object) { return DebugLink().handles.HandleOf(object); }
};

// Each kind writes its whole kind word and then only what the kind carries.
TEST_F(DebugValues, ValuesAreTheirKindWordAndPayload) {
    RValue text;
    RValue_InitString(&text, "abc");
    RValue empty;
    RValue_InitString(&empty, "");
    struct Case {
        const char* name;
        RValue value;
        Le expected;
    };
    // Text lengths count the closing zero, so the empty string is length 1 and one zero byte. The
    // low 24 bits choose the payload while the whole word is sent: 0x08000007 is still followed by
    // an int32. Vec3 and accessor hold 77 here to show that their payload is left out, and a
    // string with a null pointer goes out as the text <null>.
    const Case cases[] = {
        {"number 1.5", Real(KIND_NUMBER, 1.5), Le().U32(0).F64(1.5)},
        {"true", Real(KIND_BOOL, 1.0), Le().U32(13).F64(1.0)},
        {"int32 7", Raw(KIND_INT32, 7), Le().U32(7).S32(7)},
        {"int32 -2", Raw(KIND_INT32, 0xFFFFFFFE), Le().U32(7).S32(-2)},
        {"undefined", Raw(KIND_UNDEFINED, 0), Le().U32(5)},
        {"string", text, Le().U32(1).Text("abc")},
        {"empty string", empty, Le().U32(1).U32(1).Raw({0})},
        {"null string", Raw(KIND_STRING, 0), Le().U32(1).Text("<null>")},
        {"int64", Raw(KIND_INT64, 0x123456789A), Le().U32(10).U64(0x123456789A)},
        {"pointer", Raw(KIND_PTR, 0x1000), Le().U32(3).U64(0x1000)},
        {"ref", Raw(KIND_REF, 0x0100000000000005), Le().U32(15).U64(0x0100000000000005)},
        {"null", Raw(KIND_NULL, 0), Le().U32(12)},
        {"unset", Raw(KIND_UNSET, 0), Le().U32(0xFFFFFF)},
        {"vec3", Raw(KIND_VEC3, 77), Le().U32(4)},
        {"accessor", Raw(KIND_ACCESSOR, 77), Le().U32(11)},
        {"nested list mark", Real(KIND_NUMBER | RVALUE_MARK_NESTED_LIST, 3.0),
         Le().U32(RVALUE_MARK_NESTED_LIST).F64(3.0)},
        {"bit 24 set", Real(KIND_NUMBER | 0x01000000, 3.0), Le().U32(0x01000000)},
        {"bit 27 set", Raw(KIND_INT32 | 0x08000000, 3), Le().U32(0x08000007)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Written([&](DebugReply& reply) { Debug_WriteValue(reply, &c.value); }), c.expected.Get());
    }
    // Released only after the loop, when the last case that uses the strings has been written.
    RValue_SetUndefined(&text);
    RValue_SetUndefined(&empty);
}

// Arrays and objects go out as handles from the link's table: one per object, never the address.
TEST_F(DebugValues, ArraysAndStructsAreHandles) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    CVObjectBase* object = NewStruct();
    // The values below hold bare pointers, so these roots are what keeps the array and the struct
    // alive.
    GC_AddGlobalRoot(array);
    GC_AddGlobalRoot(object);
    const RValue arrayValue = Raw(KIND_ARRAY, reinterpret_cast<intptr_t>(array));
    const RValue objectValue = Raw(KIND_OBJECT, reinterpret_cast<intptr_t>(object));
    const std::vector<uint8_t> first = Written([&](DebugReply& reply) { Debug_WriteValue(reply, &arrayValue); });
    WireReader read(first);
    EXPECT_EQ(read.U32(), 2u);
    const uint64_t arrayHandle = read.U64();
    EXPECT_EQ(read.Left(), 0u);
    EXPECT_NE(arrayHandle, 0u);
    EXPECT_NE(arrayHandle, reinterpret_cast<uintptr_t>(array));
    EXPECT_EQ(Written([&](DebugReply& reply) { Debug_WriteValue(reply, &arrayValue); }), first) << "the same handle";

    const std::vector<uint8_t> objectBytes = Written([&](DebugReply& reply) { Debug_WriteValue(reply, &objectValue); });
    // Asked for after the write, this must return the handle the writer has already given out; the
    // expected bytes below are built from it.
    const uint64_t objectHandle = HandleOf(object);
    EXPECT_NE(objectHandle, arrayHandle);
    EXPECT_NE(objectHandle, reinterpret_cast<uintptr_t>(object));
    EXPECT_EQ(objectBytes, Le().U32(6).U64(objectHandle).S32(OBJECT_KIND_STRUCT).Get());
    // A null object still has the full layout, with handle 0 and object kind 0.
    const RValue none = Raw(KIND_OBJECT, 0);
    EXPECT_EQ(Written([&](DebugReply& reply) { Debug_WriteValue(reply, &none); }), Le().U32(6).U64(0).S32(0).Get());
    // Neither writing the array twice nor writing the null object added an entry.
    EXPECT_EQ(DebugLink().handles.Count(), 2u);
    GC_RemoveGlobalRoot(array);
    GC_RemoveGlobalRoot(object);
}

// Command 8 lists the struct's members and its prototypes' (a method object's are not its own);
// command 12 an array's items.
TEST_F(DebugValues, StructsAndArraysAreReadThroughTheirHandles) {
    CVObjectBase* parent = NewStruct();
    CVObjectBase* child = NewStruct();
    GC_AddGlobalRoot(parent);
    GC_AddGlobalRoot(child);
    SetMember(parent, "debug_inherited", 3.0);
    SetMember(child, "debug_own", 1.5);
    child->m_prototype = parent;
    size_t end = 0;
    auto members = MemberBytes(BodyOf(8, Le().U32(1).U64(HandleOf(child))), &end);
    EXPECT_EQ(members.size(), 2u);
    EXPECT_EQ(members["debug_own"], Le().U32(0).F64(1.5).Get());
    EXPECT_EQ(members["debug_inherited"], Le().U32(0).F64(3.0).Get());

    CVObjectBase* method = Method_CreatePrototype();
    child->m_prototype = method;
    // The method object has taken the parent's place as prototype, so debug_inherited is gone too
    // and only debug_own remains.
    members = MemberBytes(BodyOf(8, Le().U32(1).U64(HandleOf(child))), &end);
    EXPECT_EQ(members.size(), 1u) << "the method object's members are not listed";
    EXPECT_EQ(members.count("debug_own"), 1u);

    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    GC_AddGlobalRoot(array);
    RValue item = RValue_Number(2.5);
    RefDynamicArray_Push(array, &item);
    item = Raw(KIND_INT32, 9);
    RefDynamicArray_Push(array, &item);
    const uint64_t handle = HandleOf(array);
    // The items follow in the order they were pushed, each with its own kind: 0 with the double
    // 2.5, then 7 with the int32 9.
    EXPECT_EQ(BodyOf(12, Le().U32(1).U64(handle).S32(0)),
              Le().U32(1).U64(handle).U32(2).U32(0).U32(2).U32(0).F64(2.5).U32(7).S32(9).Get());
    // An array's handle asked for as a struct, and a struct's as an array, name nothing.
    EXPECT_EQ(BodyOf(8, Le().U32(1).U64(handle)), Le().U32(1).U64(handle).U32(0).Get());
    // An absent array is answered with three zero words after its handle, an absent struct with
    // one.
    const uint64_t structHandle = HandleOf(child);
    EXPECT_EQ(BodyOf(12, Le().U32(1).U64(structHandle).S32(0)), Le().U32(1).U64(structHandle).U32(0).U32(0).U32(0).Get());
    GC_RemoveGlobalRoot(array);
    GC_RemoveGlobalRoot(parent);
    GC_RemoveGlobalRoot(child);
}

// A handle is looked up, never read back: one never given, one whose struct the collector freed
// (read after its free under the sanitizer, were it dereferenced) and any after the debugger left
// all answer as absent.
TEST_F(DebugValues, HandlesOfFreedOrUnknownObjectsAnswerAbsent) {
    GC_CollectFull();
    // Never rooted, though the handle table will know it: an entry there must not keep its object
    // alive.
    CVObjectBase* doomed = NewStruct();
    SetMember(doomed, "debug_own", 1.0);
    const uint64_t handle = HandleOf(doomed);
    GC_CollectFull();
    GC_CollectFull();
    struct Case {
        const char* name;
        uint64_t handle;
    };
    // Each answer repeats the handle it was asked about, so the debugger can match it to its
    // request even when nothing was found.
    for (const Case& c : {Case{"freed", handle}, Case{"unknown", 987654}, Case{"zero", 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BodyOf(8, Le().U32(1).U64(c.handle)), Le().U32(1).U64(c.handle).U32(0).Get());
        EXPECT_EQ(BodyOf(12, Le().U32(1).U64(c.handle).S32(0)), Le().U32(1).U64(c.handle).U32(0).U32(0).U32(0).Get());
    }
    // The lookups of unknown handles made no entries either.
    EXPECT_EQ(DebugLink().handles.Count(), 0u) << "the freed struct's entry is forgotten";

    CVObjectBase* kept = NewStruct();
    GC_AddGlobalRoot(kept);
    const uint64_t keptHandle = HandleOf(kept);
    // A live struct without members answers 1 and then a count of 0, which differs from the lone 0
    // of an absent one.
    EXPECT_EQ(BodyOf(8, Le().U32(1).U64(keptHandle)), Le().U32(1).U64(keptHandle).U32(1).U32(0).Get());
    // The hooks must be installed first, as the next line calls the disconnect handler through
    // them. The struct is still rooted afterwards, so its absence comes from the forgotten handle
    // and not from a collection.
    DebugServer_InstallHooks();
    NetHooks_Get().debugger->onDisconnect(nullptr);
    EXPECT_EQ(BodyOf(8, Le().U32(1).U64(keptHandle)), Le().U32(1).U64(keptHandle).U32(0).Get());
    GC_RemoveGlobalRoot(kept);
}

// A count larger than the request holds is cut to the entries it does hold.
TEST_F(DebugValues, CountsAreCutToTheRequest) {
    struct Case {
        uint32_t command;
        Le payload;
        Le expected;
    };
    // Each payload claims more entries than it holds. Command 12 takes 12 bytes an entry, a handle
    // and an int32, so the last case, with 8 bytes after its count, holds no whole entry and is
    // answered with a count of 0.
    const Case cases[] = {
        {7, Le().U32(1000).S32(-1), Le().U32(1).S32(-1).U32(0)},
        {8, Le().U32(1000).U64(5), Le().U32(1).U64(5).U32(0)},
        {12, Le().U32(1000).U64(5).S32(0), Le().U32(1).U64(5).U32(0).U32(0).U32(0)},
        {12, Le().U32(3).U64(5), Le().U32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(BodyOf(c.command, c.payload), c.expected.Get());
    }
}

class DebugInstanceRecord : public DebugValues {
protected:
    void SetUp() override {
        DebugValues::SetUp();
        // The format flag is global to the process, so it is saved here and put back in TearDown,
        // even when a test fails halfway.
        m_newer = g_GameHeader.newerFormat;
    }
    void TearDown() override {
        g_GameHeader.newerFormat = m_newer;
        DebugValues::TearDown();
    }
    bool m_newer = false;
};

// The 82 fields against the instance's own values, for both package formats; the record's size
// is exact, and the box is brought up to date before it is written.
TEST_F(DebugInstanceRecord, FieldsFollowTheInstance) {
    InstanceFixture world;
    TestSprites sprites;
    // A 16 by 8 sprite whose box covers all of it, with its origin at 4, 2. Different numbers on
    // each axis make swapped fields show up.
    const int32_t sprite = sprites.AddBox(16, 8, 0, 0, 15, 7, 4, 2);
    const int32_t object = world.AddObject("obj_debugged");
    CInstance* instance = world.AddInstance(object, 100001);
    instance->SetSpriteIndex(sprite);
    instance->SetPosition(40.0f, 50.0f);
    instance->XPrevious() = 38.0f;
    instance->YPrevious() = 47.0f;
    instance->SetImageXScale(2.0f);
    instance->SetImageYScale(3.0f);
    instance->SetAlarm(0, 5);
    instance->SetAlarm(11, 30);
    instance->SetPathIndex(2);
    instance->SetPathPosition(0.25f);
    instance->SetPathSpeed(4.0f);
    instance->SetPathScale(1.5f);
    instance->SetPathOrientation(90.0f);
    instance->SetPathEndAction(3);
    instance->SetTimelineIndex(1);
    instance->SetTimelinePosition(6.0f);
    instance->SetTimelineSpeed(2.0f);
    instance->m_instanceFlags |= INSTANCE_TIMELINE_RUNNING | INSTANCE_VISIBLE | INSTANCE_BBOX_DIRTY | INSTANCE_ON_LAYER;
    instance->m_layerId = 7;
    instance->i_depth = -10.0f;
    // An impossible box, together with the dirty flag, shows whether the writer recomputes it
    // before sending.
    instance->i_bbox[0] = instance->i_bbox[1] = instance->i_bbox[2] = instance->i_bbox[3] = -999.0f;
    const int32_t userId = Variable_FindOrAddName("debug_score");
    RValue_SetReal(instance->GetSlot(userId), 12.0);

    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer format" : "older format");
        g_GameHeader.newerFormat = newer;
        // Writing the record clears the flag, so the second format needs it set again.
        instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
        const std::vector<uint8_t> record = Written([&](DebugReply& reply) { Debug_WriteInstance(reply, instance); });
        EXPECT_EQ(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
        EXPECT_NE(instance->i_bbox[0], -999.0f);
        Le expected;
        expected.U32(100001).U32(static_cast<uint32_t>(object)).F32(40.0f).F32(50.0f);
        expected.F32(instance->i_direction).F32(0.0f).F32(0.0f).F32(270.0f);
        expected.F32(0.0f).F32(0.0f).F32(0.0f).F32(38.0f).F32(47.0f);
        expected.U32(static_cast<uint32_t>(sprite)).F32(1.0f).F32(0.0f).U32(0xFFFFFF);
        expected.F32(instance->ImageIndex()).U32(1).F32(1.0f).F32(2.0f).F32(3.0f);
        // Twelve alarm words: 5 for the first, -1 for each of the ten that were never set, and 30
        // for the last.
        expected.U32(5);
        for (int32_t alarm = 1; alarm < 11; ++alarm) expected.S32(-1);
        expected.U32(30);
        expected.U32(2).F32(0.25f).F32(instance->m_path->pathPositionPrevious).U32(3).F32(1.5f).F32(4.0f).F32(90.0f);
        expected.F32(instance->i_xstart).F32(instance->i_ystart).U32(0).F32(-10.0f).U32(1).S32(instance->i_maskindex).U32(0);
        // The sides are sent in the order 1, 3, 0, 2 of i_bbox. They can be read here only because
        // the record was written first; before that they still held -999 in the first pass.
        expected.F32(instance->i_bbox[1]).F32(instance->i_bbox[3]).F32(instance->i_bbox[0]).F32(instance->i_bbox[2]);
        // Sprite size and origin after scaling by 2 and 3: 16 * 2 = 32, 8 * 3 = 24, 4 * 2 = 8 and
        // 2 * 3 = 6.
        expected.F32(32.0f).F32(24.0f).F32(8.0f).F32(6.0f);
        for (int32_t word = 0; word < 18; ++word) expected.U32(0); // no physics body
        expected.U32(1).U32(1).F32(2.0f).F32(6.0f).U32(0);
        // The newer format adds the layer id as a float, and these 4 bytes take the fixed part
        // from 316 to 320.
        if (newer) expected.F32(7.0f);
        const size_t fixed = expected.Get().size();
        EXPECT_EQ(fixed, newer ? 320u : 316u);
        ASSERT_GE(record.size(), fixed);
        EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + static_cast<long>(fixed)), expected.Get());
        // Then sequence_instance (a value) and the variables: one, debug_score.
        WireReader read(record);
        // Every fixed field is 4 bytes wide, so this skips 316 / 4 = 79 words, or 80 in the newer
        // format.
        for (size_t i = 0; i < fixed / 4; ++i) read.U32();
        const uint32_t sequenceKind = read.U32();
        // Neither kind has a payload, so the variable count follows directly after this word.
        EXPECT_TRUE(sequenceKind == KIND_UNDEFINED || sequenceKind == KIND_UNSET) << sequenceKind;
        EXPECT_EQ(read.U32(), 1u);
        EXPECT_EQ(read.S32(), userId);
        EXPECT_EQ(read.U32(), 0u);
        EXPECT_EQ(read.F64(), 12.0);
        EXPECT_EQ(read.Left(), 0u) << "the record's size is exact";
    }

    // Command 7 finds it by id; a missing or negative id answers 0 alone.
    const std::vector<uint8_t> record = Written([&](DebugReply& reply) { Debug_WriteInstance(reply, instance); });
    // Answers keep the order of the request. A found id is followed by 1 and the same bytes the
    // writer gives by itself.
    EXPECT_EQ(BodyOf(7, Le().U32(3).U32(100001).U32(100999).S32(-4)),
              Le().U32(3).U32(100001).U32(1).Raw(record).U32(100999).U32(0).S32(-4).U32(0).Get());
}

// Without path and timeline state the record says so with -1 and zeros.
TEST_F(DebugInstanceRecord, MissingPathAndTimelineStates) {
    g_GameHeader.newerFormat = false;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_plain");
    CInstance* instance = world.AddInstance(object, 100002);
    const std::vector<uint8_t> record = Written([&](DebugReply& reply) { Debug_WriteInstance(reply, instance); });
    WireReader read(record);
    // Fields are counted from 1 in 4-byte words. The twelve alarms end at field 34, so the next
    // read is the path index.
    for (int32_t field = 1; field < 35; ++field) read.U32();
    EXPECT_EQ(read.S32(), -1) << "path index";
    for (int32_t field = 36; field <= 41; ++field) EXPECT_EQ(read.U32(), 0u) << field;
    // Start position, depth, mask and box are passed over here; the test above compares them.
    for (int32_t field = 42; field <= 52; ++field) read.U32();
    for (int32_t field = 53; field <= 56; ++field) EXPECT_EQ(read.F32(), 0.0f) << "no sprite, field " << field;
    // The 18 words of the physics body, which the test above expects to be zero.
    for (int32_t field = 57; field <= 74; ++field) read.U32();
    EXPECT_EQ(read.S32(), -1) << "timeline index";
    // Not running, then speed and position, both -1 where the path's missing numbers were 0.
    EXPECT_EQ(read.U32(), 0u);
    EXPECT_EQ(read.F32(), -1.0f);
    EXPECT_EQ(read.F32(), -1.0f);
    EXPECT_EQ(read.U32(), 0u);
}

} // namespace
