/*
 * Tests that a room state written by WriteRoomState can be read back by the rollback reader. A
 * typical test builds live instances in an InstanceFixture, saves them to a byte blob plus an id
 * list, reads the blob into other instances and compares the two sides. The blob begins with a
 * 32-bit record count followed by the records. The id list begins with its own count. Some tests
 * cut the blob short or append hand-made values, which ties them to the exact byte layout of a
 * record. The last test reads into the live instance itself, to see what happens to a string
 * already in the slot.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "objects/instances/builtins_instances.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rollback/rollback_registrars.h"
#include "rollback/state/state_bytes.h"
#include "rollback/state/state_reader.h"
#include "rollback/state/state_writer.h"
#include "rollback/state_room.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/structs/method_values.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/instance_fixture.h"

namespace {

// Instances a blob is read into, outside the room, freed with the test.
struct Fresh {
    std::vector<CInstance*> instances;
    explicit Fresh(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            instances.push_back(new CInstance(0.0f, 0.0f, 0, -1, false));
            // No room holds these instances, so the root is what keeps the collector from taking
            // them while a read allocates objects around them.
            GC_AddGlobalRoot(instances.back());
        }
    }
    ~Fresh() {
        for (CInstance* instance : instances) {
            // The object record must let go of the instance before it is freed, or it would keep a
            // pointer to dead memory while the fixture is still in use. The guard covers an
            // instance that has no object record.
            if (instance->m_objectRecord != nullptr) Object_RemoveInstance(instance->m_objectRecord, instance);
            GC_RemoveGlobalRoot(instance);
            GC_FreeObject(instance, false);
        }
    }
    // A copy would hold the same raw pointers, and both destructors would then free them.
    Fresh(const Fresh&) = delete;
    Fresh& operator=(const Fresh&) = delete;
};

// Reads the saved records into `into` with the saved id list; the error's text, "" for none.
std::string ReadInto(const std::vector<uint8_t>& bytes, const std::vector<int32_t>& ids, Fresh& into,
                     bool* ok = nullptr) {
    ByteReader in(bytes.data(), bytes.size());
    // Element 0 of the id list is its length and the ids start at element 1, so {2, 100001,
    // 100002} is passed as a pointer to 100001 with count 2.
    RollbackDeserializer reader(in, ids.data() + 1, ids.empty() ? 0 : ids[0]);
    bool whole = false;
    // A read can fail in two ways. A false result leaves the text empty, while a thrown runtime
    // error gives its message; `ok` is false for both, so a test that needs to know the read was
    // complete has to check `ok` and not just the text.
    try {
        // The record count is only checked for being present and not negative. How many records
        // are read depends on the size of `into`, so the caller must match it to the blob.
        whole = in.S32() >= 0 && in.Ok();
        for (size_t i = 0; whole && i < into.instances.size(); ++i) whole = reader.ReadInstance(into.instances[i], true);
        // References to instances are settled only after the last record has been read, since a
        // value in one record may name an instance that comes later.
        whole = whole && reader.ResolveInstanceFixups();
    } catch (const CVVTLException& error) {
        if (ok != nullptr) *ok = false;
        return error.Message();
    }
    if (ok != nullptr) *ok = whole;
    return "";
}

// Works for writing a variable the object does not have yet, as the name is registered when
// unknown. Where a missing variable should show up as null, the tests call FindMemberByName
// instead.
RValue* Slot(CVObjectBase* object, const char* name) { return object->GetSlot(Variable_FindOrAdd(name)); }

// The slot holds the new struct; the returned pointer is only a handle for filling it in, so the
// slot's value has to be assigned somewhere lasting before the slot is cleared.
CVObjectBase* NewStruct(RValue* slot) {
    CVObjectBase* object = RValue_NewStruct(slot);
    slot->flags = 0;
    InitPlainObject(&object);
    return object;
}

// Instance `a` gets a value in each kind of field and variable under test, while `b` stays nearly
// bare to show that nothing leaks from one record into the next.
TEST(StateReader, FieldsAndVariablesComeBack) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_m");
    CInstance* a = AddManaged(world, object, 100001);
    CInstance* b = AddManaged(world, object, 100002);
    // With the dirty bit off, the box edge set by hand two lines below counts as current and is
    // expected back as 7.
    a->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    a->i_x = 5.5f;
    a->i_bbox[1] = 7.0f;
    a->SetAlarm(11, 3);
    a->m_layerId = 9;
    a->m_mouseOver = 1;
    // The two flags are set together because they are treated differently: the persistent bit must
    // come back from the record, the layer bit must not.
    a->m_instanceFlags |= INSTANCE_PERSISTENT | INSTANCE_ON_LAYER;
    a->SetPathPosition(0.75f);
    b->i_y = -4.0f;
    RValue_SetReal(Slot(a, "rb_read_number"), 2.5);
    RValue_SetString(Slot(a, "rb_read_string"), "text");
    RValue_SetInt32(Slot(a, "rb_read_int"), -9);
    RValue* big = Slot(a, "rb_read_int64");
    // The slot is reset first and then filled by hand. The other way round, the reset would wipe
    // the number and its kind.
    RValue_SetUndefined(big);
    // 2 to the power 40 does not fit in 32 bits, so a reader or writer that cut the value to an
    // int would be caught.
    big->i64 = int64_t{1} << 40;
    big->kind = KIND_INT64;
    RValue_SetBool(Slot(a, "rb_read_bool"), true);
    RValue_SetNull(Slot(a, "rb_read_null"));
    RValue_SetInstanceRef(Slot(a, "rb_read_ref"), 100002);
    RValue_SetArray(Slot(a, "rb_read_none"), nullptr);
    const RoomState saved = WriteRoomState();
    // The order of the ids matters as well as their presence: fresh.instances[0] is compared with
    // 100001 and fresh.instances[1] with 100002.
    ASSERT_EQ(saved.ids, (std::vector<int32_t>{2, 100001, 100002}));

    Fresh fresh(2);
    bool ok = false;
    ASSERT_EQ(ReadInto(saved.bytes, saved.ids, fresh, &ok), "");
    ASSERT_TRUE(ok);
    CInstance* ra = fresh.instances[0];
    CInstance* rb = fresh.instances[1];
    EXPECT_EQ(ra->i_objindex, object);
    EXPECT_EQ(ra->i_x, 5.5f);
    EXPECT_EQ(ra->i_bbox[1], 7.0f);
    EXPECT_EQ(ra->GetAlarm(11), 3);
    EXPECT_EQ(ra->m_layerId, 9);
    EXPECT_EQ(ra->m_mouseOver, 1);
    EXPECT_NE(ra->m_instanceFlags & INSTANCE_PERSISTENT, 0u);
    EXPECT_EQ(ra->m_instanceFlags & INSTANCE_ON_LAYER, 0u) << "the place bits stay the live instance's";
    ASSERT_NE(ra->m_path, nullptr);
    EXPECT_EQ(ra->m_path->pathPosition, 0.75f);
    // Only `a` was given a path position, so a path object here would mean that reading makes one
    // without need.
    EXPECT_EQ(rb->m_path, nullptr);
    EXPECT_EQ(rb->i_y, -4.0f);
    EXPECT_EQ(Slot(ra, "rb_read_number")->real, 2.5);
    ASSERT_EQ(RValue_Kind(Slot(ra, "rb_read_string")), uint32_t{KIND_STRING});
    EXPECT_STREQ(Slot(ra, "rb_read_string")->str->text, "text");
    EXPECT_EQ(Slot(ra, "rb_read_int")->i32, -9);
    EXPECT_EQ(Slot(ra, "rb_read_int64")->i64, int64_t{1} << 40);
    EXPECT_EQ(RValue_Kind(Slot(ra, "rb_read_bool")), uint32_t{KIND_BOOL});
    EXPECT_EQ(RValue_Kind(Slot(ra, "rb_read_null")), uint32_t{KIND_NULL});
    ASSERT_EQ(RValue_Kind(Slot(ra, "rb_read_ref")), uint32_t{KIND_REF});
    // Only the low 32 bits are compared, which is where the instance id sits in the 64-bit
    // reference.
    EXPECT_EQ(static_cast<int32_t>(Slot(ra, "rb_read_ref")->i64), 100002);
    RValue* none = Slot(ra, "rb_read_none");
    ASSERT_EQ(RValue_Kind(none), uint32_t{KIND_ARRAY});
    ASSERT_NE(none->arr, nullptr) << "a missing array comes back as an empty one";
    EXPECT_EQ(none->arr->m_length, 0);
}

// Checks identity rather than content: what was one object before saving must be one object
// afterwards, and a cycle must close on the new copy, not on the saved original.
TEST(StateReader, SharingCyclesAndInstanceMembersComeBack) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_m");
    CInstance* a = AddManaged(world, object, 100001);
    AddManaged(world, object, 100002);
    RValue held;
    RValue_InitUndefined(&held);
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue item = RValue_Number(8.0);
    RefDynamicArray_Push(array, &item);
    RValue_SetArray(&held, array);
    // Both variables receive the same array, so the blob has to express the second one as a repeat
    // of the first. Two separate but equal arrays would fail the pointer comparison below.
    RValue_Assign(Slot(a, "rb_share_one"), &held);
    RValue_Assign(Slot(a, "rb_share_two"), &held);
    CVObjectBase* loop = NewStruct(&held);
    RValue_Assign(Slot(a, "rb_share_loop"), &held);
    // `held` still refers to the struct itself here, which makes the struct a member of itself.
    loop->SetMemberValue("rb_share_self", &held, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
    loop->SetMemberObject("rb_share_owner", a, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
    loop->SetMemberObject("rb_share_other", Instance_FindById(100002), ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
    // Drops the local hold; from here on the struct is kept by the variable of `a` and by its own
    // member.
    RValue_SetUndefined(&held);
    const RoomState saved = WriteRoomState();

    Fresh fresh(2);
    ASSERT_EQ(ReadInto(saved.bytes, saved.ids, fresh), "");
    CInstance* ra = fresh.instances[0];
    RValue* one = Slot(ra, "rb_share_one");
    RValue* two = Slot(ra, "rb_share_two");
    ASSERT_EQ(RValue_Kind(one), uint32_t{KIND_ARRAY});
    ASSERT_EQ(RValue_Kind(two), uint32_t{KIND_ARRAY});
    EXPECT_EQ(one->arr, two->arr) << "one array in both";
    EXPECT_NE(one->arr, array) << "a new array";
    ASSERT_EQ(one->arr->m_length, 1);
    EXPECT_EQ(one->arr->m_items[0].real, 8.0);
    RValue* loopValue = Slot(ra, "rb_share_loop");
    ASSERT_EQ(RValue_Kind(loopValue), uint32_t{KIND_OBJECT});
    CVObjectBase* back = loopValue->obj;
    ASSERT_NE(back, loop);
    RValue* self = back->FindMemberByName("rb_share_self");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->obj, back) << "the struct holds itself again";
    EXPECT_EQ(back->FindMemberByName("rb_share_owner")->obj, ra) << "the owner is the instance read into";
    // An instance other than the owner is found by its id, so this gives the live one in the room
    // and not fresh.instances[1], which was read from the same record.
    EXPECT_EQ(back->FindMemberByName("rb_share_other")->obj, Instance_FindById(100002));
}

// Cut at every length, a state fails to read with the runtime error of a short blob and nothing
// is read past its end (the sanitizers watch each cut, a copy of exactly that size).
TEST(StateReader, EveryCutShortStateFailsCleanly) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_m");
    CInstance* a = AddManaged(world, object, 100001);
    a->SetPathSpeed(1.0f);
    RValue held;
    RValue_InitUndefined(&held);
    CVObjectBase* s = NewStruct(&held);
    s->SetMemberString("rb_cut_text", "abc", ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
    RValue_Assign(Slot(a, "rb_cut_struct"), &held);
    // The second variable makes the blob contain a repeated reference as well, so the cuts also
    // fall inside that shorter form.
    RValue_Assign(Slot(a, "rb_cut_again"), &held);
    RValue_SetUndefined(&held);
    RValue_SetArray(Slot(a, "rb_cut_array"), RefDynamicArray_Create());
    const RoomState saved = WriteRoomState();
    // The full length is left out of the loop, since that blob is complete and must succeed; it is
    // read on its own after the loop.
    for (size_t size = 0; size < saved.bytes.size(); ++size) {
        const std::vector<uint8_t> cut(saved.bytes.begin(), saved.bytes.begin() + static_cast<std::ptrdiff_t>(size));
        Fresh fresh(1);
        // Starts as the opposite of what is expected, so the check passes only if ReadInto really
        // reports the failure.
        bool ok = true;
        const std::string message = ReadInto(cut, saved.ids, fresh, &ok);
        EXPECT_FALSE(ok) << size;
        // With 0 to 3 bytes even the record count is incomplete. ReadInto then stops before any
        // record and returns no text, so only `ok` tells of the failure. From 4 bytes on the
        // record reader runs and throws.
        if (size >= 4) {
            EXPECT_EQ(message, "Rollback state ends before its last record") << size;
        }
    }
    // Shows that the uncut blob is readable, so the failures above come from the cuts and not from
    // something in the state itself.
    Fresh whole(1);
    bool ok = false;
    EXPECT_EQ(ReadInto(saved.bytes, saved.ids, whole, &ok), "");
    EXPECT_TRUE(ok);
}

// Malformed values after one plain record: each refused with its text.
TEST(StateReader, MalformedValuesAreRefusedWithTheirTexts) {
    InstanceFixture world;
    AddManaged(world, world.AddObject("obj_m"), 100001);
    const RoomState plain = WriteRoomState();
    // Guards the offsets used below: 4 bytes of record count, then one record of 202 bytes. If a
    // field is added to the record, this fails first and the offset 198 has to be changed along
    // with it.
    ASSERT_EQ(plain.bytes.size(), 4u + 202u);
    const int32_t variable = Variable_FindOrAdd("rb_malformed");
    struct Case {
        const char* name;
        std::vector<uint8_t> value; // the kind word and what follows
        std::vector<int32_t> ids;
        const char* message;
    };
    auto word = [](int32_t v) {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &v, 4);
        return bytes;
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<int32_t> oneId = {1, 100001};
    // An array value is its kind word, a byte telling how the reference is given, and then what
    // that byte calls for. An instance reference is an index from zero into the id list, so with
    // one id only index 0 is valid, and both 1 and -1 are refused.
    const Case cases[] = {
        {"a kind that cannot be stored", word(KIND_VEC3), oneId, "Invalid RValue in deserialisation"},
        {"an invalid reference kind", join({word(KIND_ARRAY), {9}}), oneId, "Invalid ReferenceKind 9 (malformed input?)"},
        {"a RefID never seen", join({word(KIND_ARRAY), {1}, word(5)}), oneId, "RefID 5 has no object (malformed input?)"},
        {"the owner as an array", join({word(KIND_ARRAY), {2}}), oneId, "Invalid ReferenceKind 2 (malformed input?)"},
        {"an index past the list", join({word(KIND_REF), word(1)}), oneId,
         "Instance mapping is enabled but we tried to deserialise an out of range index"},
        {"a negative index", join({word(KIND_REF), word(-1)}), oneId,
         "Instance mapping is enabled but we tried to deserialise an out of range index"},
        {"an object of a kind not made", join({word(KIND_OBJECT), word(0), word(OBJECT_KIND_WEAKREF), {0}, word(0)}),
         oneId, "No idea how to create OBJECT_KIND=6"},
        {"an instance that never comes", join({word(KIND_OBJECT), word(0), word(OBJECT_KIND_INSTANCE), word(777), word(0)}),
         oneId, "Couldn't find instance 777 of object 0 (obj_m) referenced in rollback data"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = plain.bytes;
        const int32_t one = 1;
        // The number of variables is the last word of a plain record, at bytes 198 to 201. Setting
        // it to 1 makes the reader go on to the variable id and value appended behind the record.
        std::memcpy(bytes.data() + 4 + 198, &one, 4);
        const std::vector<uint8_t> id = word(variable);
        bytes.insert(bytes.end(), id.begin(), id.end());
        bytes.insert(bytes.end(), c.value.begin(), c.value.end());
        Fresh fresh(1);
        bool ok = true;
        EXPECT_EQ(ReadInto(bytes, c.ids, fresh, &ok), c.message) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
}

// Here the callee makes the instances itself and also reads the record count, so the reader is
// handed over at the very start of the blob.
TEST(StateReader, DetachedInstancesReadEveryRecord) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_m");
    AddManaged(world, object, 100001)->i_x = 1.0f;
    AddManaged(world, object, 100002)->i_x = 2.0f;
    const RoomState saved = WriteRoomState();
    ByteReader in(saved.bytes.data(), saved.bytes.size());
    RollbackDetachedInstances detached;
    ASSERT_TRUE(Rollback_ReadInstancesDetached(in, detached));
    ASSERT_EQ(detached.instances.size(), 2u);
    EXPECT_EQ(detached.instances[0]->i_x, 1.0f);
    EXPECT_EQ(detached.instances[1]->i_x, 2.0f);
    // The id list is not passed in, so the instance has no id of its own, although its object
    // index does come from the record.
    EXPECT_EQ(detached.instances[1]->i_id, 0);
    EXPECT_EQ(detached.instances[1]->i_objindex, object);
    // Both records were consumed to the last byte, so the reader and the writer agree on the
    // record length.
    EXPECT_EQ(in.Remaining(), 0u);
}

} // namespace

namespace {

// A method is stored as its function index; read back, it is bound to the struct that holds it.
TEST(StateReader, AMethodComesBackBoundToItsHolder) {
    int32_t function = -1;
    // Registered only when the name is not found yet, because another test in the same process may
    // already have done it.
    if (!Function_Find("rollback_define_player", &function)) RegisterRollbackFunctions();
    ASSERT_TRUE(Function_Find("rollback_define_player", &function));
    InstanceFixture world;
    CInstance* a = AddManaged(world, world.AddObject("obj_m"), 100001);
    RValue held;
    RValue_InitUndefined(&held);
    CVObjectBase* holder = NewStruct(&held);
    RValue_Assign(Slot(a, "rb_method_holder"), &held);
    RValue method;
    RValue_InitUndefined(&method);
    ASSERT_TRUE(Method_FromFunctionIndex(&method, function, a)); // bound elsewhere when saved
    holder->SetMemberValue("rb_method_call", &method, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
    // The struct's member now keeps the method, and the variable of `a` keeps the struct, so both
    // locals can be released before saving.
    RValue_SetUndefined(&method);
    RValue_SetUndefined(&held);
    const RoomState saved = WriteRoomState();
    ASSERT_TRUE(saved.ok);

    Fresh fresh(1);
    ASSERT_EQ(ReadInto(saved.bytes, saved.ids, fresh), "");
    CVObjectBase* back = Slot(fresh.instances[0], "rb_method_holder")->obj;
    ASSERT_NE(back, nullptr);
    RValue* call = back->FindMemberByName("rb_method_call");
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(RValue_Kind(call), uint32_t{KIND_OBJECT});
    EXPECT_EQ(call->obj->m_kind, OBJECT_KIND_METHOD);
    EXPECT_EQ(Method_GetFunctionIndex(call->obj), function);
    const RValue& self = static_cast<CScriptRef*>(call->obj)->m_boundSelf;
    ASSERT_EQ(RValue_Kind(&self), uint32_t{KIND_OBJECT});
    // The method was bound to `a` when saved, so finding the new struct here proves that the
    // binding is made anew from the holder and not restored.
    EXPECT_EQ(self.obj, back);
}

} // namespace

namespace {

// Nesting deeper than any native stack would bear saves and reads back: a chain of structs
// through the writer, a chain of arrays made by hand for the reader.
TEST(StateReader, VeryDeepNestingSavesAndReadsBack) {
    constexpr int32_t kLevels = 100000;
    InstanceFixture world;
    CInstance* a = AddManaged(world, world.AddObject("obj_m"), 100001);
    a->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
    {
        CVObjectBase* inner = a;
        // Each round hangs a new struct on the previous one and moves down to it. The local is
        // cleared every time, so each struct is held only by its parent and the chain hangs on
        // `a`.
        for (int32_t i = 0; i < kLevels; ++i) {
            RValue held;
            RValue_InitUndefined(&held);
            CVObjectBase* next = NewStruct(&held);
            RValue_Assign(Slot(inner, "rb_deep_next"), &held);
            RValue_SetUndefined(&held);
            inner = next;
        }
        RValue_SetReal(Slot(inner, "rb_deep_end"), 6.0);
        const RoomState saved = WriteRoomState();
        ASSERT_TRUE(saved.ok);
        Fresh fresh(1);
        bool ok = false;
        ASSERT_EQ(ReadInto(saved.bytes, saved.ids, fresh, &ok), "");
        ASSERT_TRUE(ok);
        CVObjectBase* level = fresh.instances[0];
        int32_t depth = 0;
        // Walks down in a loop, as recursion in the test would itself run out of stack. The
        // innermost struct has no such member, which gives null and ends the walk after 100000
        // steps.
        for (RValue* next = level->FindMemberByName("rb_deep_next"); next != nullptr && RValue_Kind(next) == KIND_OBJECT;
             next = level->FindMemberByName("rb_deep_next")) {
            level = next->obj;
            ++depth;
        }
        EXPECT_EQ(depth, kLevels);
        ASSERT_NE(level->FindMemberByName("rb_deep_end"), nullptr);
        EXPECT_EQ(level->FindMemberByName("rb_deep_end")->real, 6.0);
        // The chain is released first and the slot is marked unset afterwards. The size check
        // below depends on this, as a variable still present would make the record longer than 202
        // bytes.
        RValue_SetUndefined(Slot(a, "rb_deep_next"));
        RValue_InitUnset(Slot(a, "rb_deep_next")); // gone from the record again
    }
    RoomState plain = WriteRoomState();
    ASSERT_TRUE(plain.ok);
    ASSERT_EQ(plain.bytes.size(), 4u + 202u);
    std::vector<uint8_t> bytes = plain.bytes;
    auto put = [&bytes](int32_t v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        bytes.insert(bytes.end(), p, p + 4);
    };
    const int32_t one = 1;
    std::memcpy(bytes.data() + 4 + 198, &one, 4);
    put(Variable_FindOrAdd("rb_deep_array"));
    // Each level adds 13 bytes: a kind word, the reference byte, a RefID and a length. An array's
    // elements follow its header directly, so nesting is just one header after another, 1300000
    // bytes in all, with the RefIDs running from 0 to 99999.
    for (int32_t level = 0; level < kLevels; ++level) {
        put(KIND_ARRAY);
        bytes.push_back(0); // first occurrence
        put(level);         // RefID
        put(1);             // one element: the next level
    }
    // The single element of the innermost array, a plain number that ends the nesting.
    put(KIND_INT32);
    put(42);
    Fresh fresh(1);
    bool ok = false;
    ASSERT_EQ(ReadInto(bytes, plain.ids, fresh, &ok), "");
    EXPECT_TRUE(ok);
    const RValue* value = Slot(fresh.instances[0], "rb_deep_array");
    int32_t depth = 0;
    // The length is checked before the first element is touched. The loop ends at the number,
    // whose kind is no longer an array.
    while (RValue_Kind(value) == KIND_ARRAY && value->arr != nullptr && value->arr->m_length == 1) {
        value = &value->arr->m_items[0];
        ++depth;
    }
    EXPECT_EQ(depth, kLevels);
    EXPECT_EQ(value->i32, 42);
}

// A loaded string is the saved text whatever the slot held; a record already holding exactly that
// text is kept (another holder of it sees no change), any other is replaced.
TEST(StateReader, AStringSlotEndsWithTheSavedTextKeepingAnEqualRecord) {
    // What the live slot holds just before the read. The shared variants have a second holder of
    // the same string record.
    enum Before { kSameText, kSharedSameText, kSharedOtherText, kPrefix, kLonger, kEmbeddedZero, kNumber, kNullRecord };
    struct Case {
        const char* name;
        const char* saved;
        Before before;
        bool kept; // the live record stays in the slot
    };
    const Case cases[] = {
        {"same text", "same", kSameText, true},
        {"same text, shared", "same", kSharedSameText, true},
        {"other text, shared", "same", kSharedOtherText, false},
        {"a prefix of it", "same", kPrefix, false},
        {"longer", "same", kLonger, false},
        {"with a zero inside", "same", kEmbeddedZero, false},
        {"a number", "same", kNumber, false},
        {"a null string", "", kNullRecord, false},
    };
    const int32_t id = Variable_FindOrAdd("rb_read_kept_string");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceFixture world;
        CInstance* a = AddManaged(world, world.AddObject("obj_m"), 100001);
        RValue_SetString(a->GetSlot(id), c.saved);
        const RoomState saved = WriteRoomState();
        ASSERT_TRUE(saved.ok);

        RValue* slot = a->GetSlot(id);
        switch (c.before) {
        case kSameText:
        case kSharedSameText: RValue_SetString(slot, c.saved); break;
        case kSharedOtherText: RValue_SetString(slot, "other"); break;
        case kPrefix: RValue_SetString(slot, "sam"); break;
        case kLonger: RValue_SetString(slot, "same!"); break;
        // The six bytes are "same", a zero and "x". Compared only up to the zero this equals the
        // saved text, so the length has to be compared too for the record to be replaced.
        case kEmbeddedZero: RValue_SetStringRecord(slot, RefString_CreateFromBytes("same\0x", 6)); break;
        case kNumber: RValue_SetReal(slot, 4.0); break;
        // A record made from a null pointer does not count as equal, and after the read the slot
        // must hold a record whose text is not null.
        case kNullRecord: RValue_SetStringRecord(slot, RefString_Create(nullptr)); break;
        }
        const bool shared = c.before == kSharedSameText || c.before == kSharedOtherText;
        RValue other;
        RValue_InitUndefined(&other);
        if (shared) {
            // Makes `other` a second holder of the slot's record, so its reference count is 2 when
            // the read begins.
            RValue_CopyRef(&other, slot);
            other.kind = slot->kind;
        }
        const RefString* before = RValue_Kind(slot) == KIND_STRING ? slot->str : nullptr;
        // Copied out as a string of its own, so a later overwrite of the shared record in place
        // would show up as a difference.
        const std::string otherText = shared ? other.str->text : "";

        ByteReader in(saved.bytes.data(), saved.bytes.size());
        RollbackDeserializer reader(in, saved.ids.data() + 1, saved.ids[0]);
        // The record count must be taken off the reader first, as ReadInstance expects to stand at
        // the start of a record.
        ASSERT_EQ(in.S32(), 1);
        // Reads into the live instance instead of a Fresh one, so the reader meets the slot
        // content prepared above.
        ASSERT_TRUE(reader.ReadInstance(a, false));
        EXPECT_EQ(in.Remaining(), 0u);

        // Fetched again after the read instead of relying on the earlier pointer into the
        // instance's variables.
        slot = a->GetSlot(id);
        ASSERT_EQ(slot->kind, uint32_t{KIND_STRING});
        EXPECT_EQ(slot->flags, 0u);
        ASSERT_NE(slot->str, nullptr);
        ASSERT_NE(slot->str->text, nullptr);
        // Built from the stored length, so extra bytes behind a zero would be noticed too.
        EXPECT_EQ(std::string(slot->str->text, static_cast<size_t>(slot->str->length)), c.saved);
        EXPECT_EQ(slot->str == before, c.kept);
        // A kept shared record still has both holders, which gives 2. A replaced one leaves the
        // slot as the sole holder of the new record and `other` as the sole holder of the old one,
        // so each count is 1.
        EXPECT_EQ(slot->str->refCount, c.kept && shared ? 2 : 1);
        if (shared) {
            EXPECT_EQ(std::string(other.str->text), otherText) << "another holder's text is untouched";
            EXPECT_EQ(other.str->refCount, c.kept ? 2 : 1);
            RValue_SetUndefined(&other);
        }
    }
}

} // namespace
