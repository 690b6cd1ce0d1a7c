#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/globals_record.h"
#include "data/buffer/value_serialise.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/gc/global_object.h"
#include "script/gc/object_base.h"
#include "script/package/package_data.h"
#include "script/package/variable_chunk.h"
#include "script/script_fixture.h"
#include "script/structs/object_model.h"
#include "script/values/ref_array.h"
#include "script/values/value_nesting.h"
#include "support/scope_end.h"

namespace {

// Little-endian pieces of the expected bytes.
std::string U32(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }
std::string F64(double value) { return std::string(reinterpret_cast<const char*>(&value), 8); }
std::string U64(uint64_t value) { return std::string(reinterpret_cast<const char*>(&value), 8); }

struct OwnedBuffer {
    IBuffer* buffer;
    explicit OwnedBuffer(int32_t kind = BUFFER_GROW, int32_t size = 16) : buffer(new Buffer_Standard(size, kind, 1)) {}
    // A fixed buffer holding exactly these bytes, read from the start.
    explicit OwnedBuffer(const std::string& bytes, int32_t kind = BUFFER_FIXED)
        : buffer(new Buffer_Standard(static_cast<int32_t>(bytes.size()), kind, 1)) {
        if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
    }
    ~OwnedBuffer() { delete buffer; }
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    std::string Written() const { return std::string(reinterpret_cast<const char*>(buffer->data), buffer->position); }
};

struct Held {
    RValue value{};
    Held() { RValue_InitUndefined(&value); }
    explicit Held(const RValue& v) : value(v) {}
    ~Held() { RValue_SetUndefined(&value); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// An array value of the given elements (each copied).
RValue ArrayOf(const std::vector<RValue>& items) {
    RValue value{};
    value.arr = RefDynamicArray_Create();
    value.flags = 0;
    value.kind = KIND_ARRAY;
    for (const RValue& item : items) ArrayPushValue(&value, &item);
    return value;
}

std::string Serialised(const RValue& value, bool* whole = nullptr) {
    OwnedBuffer out;
    const bool done = RValue_WriteToBuffer(&value, out.buffer);
    if (whole != nullptr) *whole = done;
    return out.Written();
}

// Reads one record from the bytes: whether it loaded, the value, and how many bytes it took.
struct Loaded {
    bool ok;
    Held held;
    int32_t taken;
};
void Load(const std::string& bytes, Loaded* loaded, int32_t kind = BUFFER_FIXED) {
    OwnedBuffer in(bytes, kind);
    loaded->held.value.flags = 0;
    loaded->ok = RValue_ReadFromBuffer(&loaded->held.value, in.buffer);
    loaded->taken = in.buffer->position;
}

TEST(ValueSerialise, RecordsAreByteExact) {
    Held pair(ArrayOf({Number(1), Number(2)}));
    EXPECT_EQ(Serialised(pair.value), U32(2) + U32(2) + U32(0) + F64(1.0) + U32(0) + F64(2.0));
    Held empty(ArrayOf({}));
    EXPECT_EQ(Serialised(empty.value), U32(2) + U32(0));
    EXPECT_EQ(Serialised(RawValue(KIND_ARRAY, 0)), U32(2) + U32(0));
    Held text(String("abc"));
    EXPECT_EQ(Serialised(text.value), U32(1) + std::string("abc\0", 4));
    EXPECT_EQ(Serialised(RawValue(KIND_STRING, 0)), U32(1) + std::string("\0", 1)); // a null record
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    EXPECT_EQ(Serialised(undefined), U32(5));
    RValue unset{};
    RValue_InitUnset(&unset);
    EXPECT_EQ(Serialised(unset), U32(0xFFFFFF));
    EXPECT_EQ(Serialised(BoolValue(1)), U32(13) + F64(1.0));
    EXPECT_EQ(Serialised(RawValue(KIND_INT64, -2)), U32(10) + U64(0xFFFFFFFFFFFFFFFEull));
    EXPECT_EQ(Serialised(RawValue(KIND_REF, 0x0100000000000007)), U32(15) + U64(0x0100000000000007));
    EXPECT_EQ(Serialised(RawValue(KIND_INT32, -5)), U32(7) + U32(0xFFFFFFFB));
    EXPECT_EQ(Serialised(RawValue(KIND_NULL, 0)), U32(12));
    // A marked number keeps its marks and loses its payload.
    RValue marked = Number(3);
    marked.kind |= RVALUE_MARK_NESTED_LIST;
    EXPECT_EQ(Serialised(marked), U32(0x40000000));

    RValue object{};
    JS_NewPlainObject(&object);
    EXPECT_EQ(Serialised(object), U32(6));
}

TEST(ValueSerialise, ValuesComeBackAsTheyWere) {
    Held x(String("x"));
    Held inner(ArrayOf({BoolValue(1), x.value}));
    Held nested(ArrayOf({Number(-0.5), inner.value, RawValue(KIND_INT64, INT64_MIN), RawValue(KIND_INT32, 7),
                         RawValue(KIND_REF, 0x0200000000000003), ArrayOf({})}));
    // ArrayOf copied the empty array it was given; the copy's own reference is dropped here.
    RefDynamicArray_DropRef(nested.value.arr->m_items[5].arr);
    const std::string bytes = Serialised(nested.value);

    Loaded loaded;
    Load(bytes, &loaded);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.taken, static_cast<int32_t>(bytes.size()));
    const RValue& back = loaded.held.value;
    ASSERT_EQ(back.kind, KIND_ARRAY);
    EXPECT_EQ(back.arr->m_refCount, 1);
    EXPECT_EQ(back.arr->m_owner, 0);
    ASSERT_EQ(back.arr->m_length, 6);
    const RValue* items = back.arr->m_items;
    EXPECT_EQ(items[0].kind, KIND_NUMBER);
    EXPECT_EQ(items[0].real, -0.5);
    ASSERT_EQ(items[1].kind, KIND_ARRAY);
    ASSERT_EQ(items[1].arr->m_length, 2);
    EXPECT_EQ(items[1].arr->m_items[0].kind, KIND_BOOL);
    EXPECT_EQ(items[1].arr->m_items[0].real, 1.0);
    EXPECT_STREQ(RValue_GetText(&items[1].arr->m_items[1]), "x");
    EXPECT_EQ(items[2].kind, KIND_INT64);
    EXPECT_EQ(items[2].i64, INT64_MIN);
    EXPECT_EQ(items[3].kind, KIND_INT32);
    EXPECT_EQ(items[3].i32, 7);
    EXPECT_EQ(items[4].kind, KIND_REF);
    EXPECT_EQ(items[4].i64, 0x0200000000000003);
    ASSERT_EQ(items[5].kind, KIND_ARRAY);
    ASSERT_NE(items[5].arr, nullptr);
    EXPECT_EQ(items[5].arr->m_length, 0);
    // Written again, the value gives the same bytes.
    EXPECT_EQ(Serialised(back), bytes);

    // A null array comes back as an empty one; a struct as kind object without an object.
    Load(U32(2) + U32(0), &loaded);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.held.value.kind, KIND_ARRAY);
    ASSERT_NE(loaded.held.value.arr, nullptr);
    EXPECT_EQ(loaded.held.value.arr->m_length, 0);
    RValue_SetUndefined(&loaded.held.value);
    Load(U32(6), &loaded);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.held.value.kind, KIND_OBJECT);
    EXPECT_EQ(loaded.held.value.obj, nullptr);

    // The flags word is the caller's.
    OwnedBuffer in(U32(0) + F64(4.0));
    RValue slot{};
    slot.flags = ATTR_WRITABLE;
    ASSERT_TRUE(RValue_ReadFromBuffer(&slot, in.buffer));
    EXPECT_EQ(slot.flags, ATTR_WRITABLE);
    EXPECT_EQ(slot.real, 4.0);
}

// Kind words without a payload come back whole, with nothing read after them.
TEST(ValueSerialise, KindWordsWithoutPayloadLoadWhole) {
    for (uint32_t word : {4u, 5u, 8u, 9u, 11u, 12u, 14u, 0xFFFFFFu, 0x40000000u, 0x80000000u, 0x12345678u}) {
        Loaded loaded;
        Load(U32(word) + U32(0xDEADBEEF), &loaded);
        EXPECT_TRUE(loaded.ok) << word;
        EXPECT_EQ(loaded.held.value.kind, word);
        EXPECT_EQ(loaded.held.value.i64, 0) << word;
        EXPECT_EQ(loaded.taken, 4) << word;
        loaded.held.value.kind = KIND_UNDEFINED;
    }
}

// A pointer is stored as undefined, never as its address, alone or inside an array.
TEST(ValueSerialise, PointersAreStoredAsUndefined) {
    int target = 0;
    RValue pointer = RawValue(KIND_PTR, reinterpret_cast<int64_t>(&target));
    bool whole = false;
    EXPECT_EQ(Serialised(pointer, &whole), U32(5));
    EXPECT_TRUE(whole);
    Held pair(ArrayOf({RawValue(KIND_PTR, reinterpret_cast<int64_t>(&target)), Number(9)}));
    const std::string bytes = Serialised(pair.value);
    EXPECT_EQ(bytes, U32(2) + U32(2) + U32(5) + U32(0) + F64(9.0));
    const uint64_t address = reinterpret_cast<uint64_t>(&target);
    EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(&address), 8)), std::string::npos);
}

// Files written before pointers were stored as undefined hold the kind and 8 address bytes; such a
// record still loads, as undefined: an owned pointer in a slot whose flags say so would be deleted
// through that address when the slot is freed.
TEST(ValueSerialise, PointersOfOlderFilesLoadAsUndefined) {
    int target = 0;
    const std::string bytes = U32(3) + U64(reinterpret_cast<uint64_t>(&target));

    OwnedBuffer in(U32(2) + U32(2) + U32(3) + U64(0x1234) + U32(0) + F64(9.0));
    RValue slot{};
    slot.flags = RVALUE_FLAG_OWNED_POINTER;
    ASSERT_TRUE(RValue_ReadFromBuffer(&slot, in.buffer));
    ASSERT_EQ(slot.kind, KIND_ARRAY);
    EXPECT_EQ(slot.arr->m_items[0].kind, KIND_UNDEFINED);
    EXPECT_EQ(slot.arr->m_items[0].i64, 0);
    EXPECT_EQ(slot.arr->m_items[1].real, 9); // the 8 bytes were read past
    RValue_SetUndefined(&slot);

    Loaded loaded;
    Load(bytes, &loaded);
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.held.value.kind, KIND_UNDEFINED);
    EXPECT_EQ(loaded.held.value.ptr, nullptr);
}

// Every prefix of a good record, and records whose counts the bytes cannot hold, load nothing.
TEST(ValueSerialise, DamagedRecordsFailCleanly) {
    Held text(String("text"));
    Held nested(ArrayOf({Number(1), text.value, RawValue(KIND_INT32, 3), RawValue(KIND_INT64, 4)}));
    Held outer(ArrayOf({nested.value, BoolValue(0), RawValue(KIND_PTR, 1)}));
    const std::string bytes = Serialised(outer.value);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        Loaded loaded;
        Load(bytes.substr(0, cut), &loaded);
        EXPECT_FALSE(loaded.ok) << cut;
        EXPECT_EQ(loaded.held.value.kind, KIND_UNDEFINED) << cut;
    }

    const std::string hostile[] = {
        U32(2) + U32(0x7FFFFFFF) + U32(5),               // far more elements than bytes
        U32(2) + U32(0x80000000),                        // a negative length
        U32(2) + U32(3) + U32(5) + U32(5) + U32(2),      // the third element's length is missing
        U32(1) + "no terminator",                        // a text cut short
        U32(2) + U32(1) + U32(2) + U32(0x40000000),      // an inner length past the bytes
        // Each array claims most of the bytes for its elements: lengths that each fit alone but
        // not together, which would otherwise make storage for far more values than the bytes hold.
        U32(2) + U32(10) + U32(2) + U32(10) + std::string(40, '\0'),
    };
    for (const std::string& record : hostile) {
        Loaded loaded;
        Load(record, &loaded);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.held.value.kind, KIND_UNDEFINED);
    }

    // A wrap buffer's reads never run out; the bytes of one pass still bound the record.
    Loaded wrapped;
    Load(U32(2) + U32(1), &wrapped, BUFFER_WRAP);
    EXPECT_FALSE(wrapped.ok);
    EXPECT_EQ(wrapped.held.value.kind, KIND_UNDEFINED);
}

std::string NestedArrays(int32_t depth) {
    std::string bytes;
    for (int32_t i = 0; i < depth; ++i) bytes += U32(2) + U32(1);
    return bytes + U32(5);
}

TEST(ValueSerialise, NestingIsBounded) {
    Loaded loaded;
    Load(NestedArrays(VALUE_NESTING_LIMIT), &loaded);
    EXPECT_TRUE(loaded.ok);
    RValue_SetUndefined(&loaded.held.value);
    for (int32_t depth : {VALUE_NESTING_LIMIT + 1, 200000}) {
        Load(NestedArrays(depth), &loaded);
        EXPECT_FALSE(loaded.ok) << depth;
        EXPECT_EQ(loaded.held.value.kind, KIND_UNDEFINED) << depth;
    }

    // The writer keeps to the same limit, so whatever it writes loads again; an array past it is a
    // runtime error.
    for (int32_t depth : {VALUE_NESTING_LIMIT, VALUE_NESTING_LIMIT + 1}) {
        RValue chain = ArrayOf({});
        for (int32_t i = 1; i < depth; ++i) {
            RValue outer = ArrayOf({chain});
            RValue_SetUndefined(&chain);
            chain = outer;
        }
        if (depth > VALUE_NESTING_LIMIT) {
            OwnedBuffer out(BUFFER_GROW, 64);
            EXPECT_EQ(RaisedMessage([&] { RValue_WriteToBuffer(&chain, out.buffer); }),
                      "game_save: values nested deeper than 10000 levels")
                << depth;
            RValue_SetUndefined(&chain);
            continue;
        }
        bool whole = false;
        const std::string bytes = Serialised(chain, &whole);
        RValue_SetUndefined(&chain);
        EXPECT_TRUE(whole);
        EXPECT_EQ(bytes, NestedArrays(depth - 1).substr(0, 8 * (depth - 1)) + U32(2) + U32(0));
        Load(bytes, &loaded);
        EXPECT_TRUE(loaded.ok) << depth;
        RValue_SetUndefined(&loaded.held.value);
    }
}

// An array that holds itself would make an endless record: the inner reference is written as
// undefined and the writer says the value was not stored whole.
TEST(ValueSerialise, CyclesAreCut) {
    Held self(ArrayOf({Number(1)}));
    ArrayPushValue(&self.value, &self.value);
    bool whole = true;
    EXPECT_EQ(Serialised(self.value, &whole), U32(2) + U32(2) + U32(0) + F64(1) + U32(5));
    EXPECT_FALSE(whole);
    // The same array twice side by side is no cycle.
    Held shared(ArrayOf({}));
    Held twice(ArrayOf({shared.value, shared.value}));
    EXPECT_EQ(Serialised(twice.value, &whole), U32(2) + U32(2) + U32(2) + U32(0) + U32(2) + U32(0));
    EXPECT_TRUE(whole);
}

// A buffer that cannot take the record says so.
TEST(ValueSerialise, AFullBufferIsReported) {
    Held text(String("longer than the buffer"));
    OwnedBuffer small(BUFFER_FIXED, 8);
    EXPECT_FALSE(RValue_WriteToBuffer(&text.value, small.buffer));
    OwnedBuffer exact(BUFFER_FIXED, 12);
    const RValue one = Number(1);
    EXPECT_TRUE(RValue_WriteToBuffer(&one, exact.buffer));
}

// Globals: slot i is the global object's member of user variable i. The names are made before the
// global object, whose own member ("ObjectContainer") then lies past the saved slots, as it does
// for a loaded package.
void WithGlobals(const std::function<void()>& body) {
    Run_SetGlobalObject(nullptr); // a fresh global object, made after the names
    Variable_InitTables(3, 8);
    for (const char* name : {"score", "never", "title", "other"}) Variable_FindOrAdd(name);
    TestGlobalRoots();
    ASSERT_GE(Variable_FindId("ObjectContainer"), VARIABLE_USER_BASE + 3);
    g_Package.globalVariableCount = 3;
    g_Package.globalSlotCount = 3;
    g_Package.builtinNamedGlobals.clear();
    Variable_SetGlobalFlags(std::vector<uint8_t>{0, 1, 0, 1}.data(), 4);
    RValue_SetReal(GlobalObject->GetSlot(VARIABLE_USER_BASE + 0), 5);
    RValue_SetString(GlobalObject->GetSlot(VARIABLE_USER_BASE + 2), "hi");
    body();
}

std::string SavedGlobals() {
    OwnedBuffer out;
    EXPECT_TRUE(Variable_SaveGlobals(out.buffer));
    return out.Written();
}

const RValue* Global(int32_t i) { return Variable_OwnSlot(GlobalObject, VARIABLE_USER_BASE + i); }

TEST(GlobalsRecord, SavesEverySlotAndFlag) {
    WithGlobals([] {
        EXPECT_EQ(SavedGlobals(), U32(3) + U32(0) + F64(5) + U32(0xFFFFFF) + U32(1) + std::string("hi\0", 3) + U32(4) +
                                      U32(0) + U32(1) + U32(0) + U32(1));
    });
}

TEST(GlobalsRecord, LoadPutsSlotsAndFlagsBack) {
    WithGlobals([] {
        const std::string saved = SavedGlobals();
        RValue_SetString(GlobalObject->GetSlot(VARIABLE_USER_BASE + 0), "changed");
        RValue_SetReal(GlobalObject->GetSlot(VARIABLE_USER_BASE + 2), 1);
        Variable_FreeGlobalFlags();
        Variable_DeclareGlobal(VARIABLE_USER_BASE + 2);

        OwnedBuffer in(saved);
        ASSERT_TRUE(Variable_LoadGlobals(in.buffer));
        EXPECT_EQ(Global(0)->kind, KIND_NUMBER);
        EXPECT_EQ(Global(0)->real, 5);
        EXPECT_EQ(Global(1), nullptr); // never written, and not made by the load
        EXPECT_STREQ(RValue_GetText(Global(2)), "hi");
        EXPECT_EQ(Variable_GetGlobalFlagCount(), 4);
        EXPECT_FALSE(Variable_IsDeclaredGlobal(VARIABLE_USER_BASE + 2));
        EXPECT_TRUE(Variable_IsDeclaredGlobal(VARIABLE_USER_BASE + 3));

        // A saved value reaching a slot that was never set gets the attributes of a script write;
        // a saved flag table of no entries frees the table.
        OwnedBuffer other(U32(3) + U32(5) + U32(7) + U32(9) + U32(5) + U32(0));
        ASSERT_TRUE(Variable_LoadGlobals(other.buffer));
        EXPECT_EQ(Global(0)->kind, KIND_UNDEFINED);
        ASSERT_NE(Global(1), nullptr);
        EXPECT_EQ(Global(1)->kind, KIND_INT32);
        EXPECT_EQ(Global(1)->flags, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
        EXPECT_EQ(Variable_GetGlobalFlagCount(), 0);
    });
}

// A global whose id lies past the global count (ids go by first use, instance variables among
// them) is saved with every slot up to it; a save made when only the global count was recorded
// still loads, and a count that is neither is another game's.
TEST(GlobalsRecord, EverySlotUpToTheLastGlobalIsSavedAndOlderSavesLoad) {
    WithGlobals([] {
        const std::string older = SavedGlobals();
        g_Package.globalSlotCount = 4;
        RValue_SetReal(GlobalObject->GetSlot(VARIABLE_USER_BASE + 3), 8);
        const std::string saved = SavedGlobals();
        EXPECT_EQ(saved, U32(4) + U32(0) + F64(5) + U32(0xFFFFFF) + U32(1) + std::string("hi\0", 3) + U32(0) + F64(8) +
                             U32(4) + U32(0) + U32(1) + U32(0) + U32(1));
        RValue_SetReal(GlobalObject->GetSlot(VARIABLE_USER_BASE + 3), 0);
        OwnedBuffer in(saved);
        ASSERT_TRUE(Variable_LoadGlobals(in.buffer));
        EXPECT_EQ(Global(3)->real, 8);
        RValue_SetReal(GlobalObject->GetSlot(VARIABLE_USER_BASE + 0), 1);
        OwnedBuffer before(older);
        ASSERT_TRUE(Variable_LoadGlobals(before.buffer));
        EXPECT_EQ(Global(0)->real, 5);
        EXPECT_EQ(Global(3)->real, 8) << "an older save leaves the slots past it";
        OwnedBuffer other(U32(5) + older.substr(4));
        EXPECT_EQ(RaisedMessage([&] { Variable_LoadGlobals(other.buffer); }), "Save game format has changed");
    });
}

// Globals named like built-in variables (members of the global object under the built-ins' ids)
// follow the user variables' slots, in the package's order; a save made before they were recorded
// still loads and leaves them as they were.
TEST(GlobalsRecord, GlobalsNamedLikeBuiltInsFollowTheUserSlots) {
    WithGlobals([] {
        const std::string older = SavedGlobals();
        AtScopeEnd forget([] { g_Package.builtinNamedGlobals.clear(); });
        g_Package.builtinNamedGlobals = {7, 3};
        RValue_SetReal(GlobalObject->GetSlot(7), 70);
        const std::string saved = SavedGlobals();
        EXPECT_EQ(saved, U32(5) + U32(0) + F64(5) + U32(0xFFFFFF) + U32(1) + std::string("hi\0", 3) + U32(0) + F64(70) +
                             U32(0xFFFFFF) + U32(4) + U32(0) + U32(1) + U32(0) + U32(1));
        RValue_SetReal(GlobalObject->GetSlot(7), 1);
        RValue_SetReal(GlobalObject->GetSlot(VARIABLE_USER_BASE + 0), 1);
        OwnedBuffer in(saved);
        ASSERT_TRUE(Variable_LoadGlobals(in.buffer));
        EXPECT_EQ(Variable_OwnSlot(GlobalObject, 7)->real, 70);
        EXPECT_EQ(Global(0)->real, 5);
        EXPECT_EQ(Variable_OwnSlot(GlobalObject, 3), nullptr) << "never written, and not made by the load";

        RValue_SetReal(GlobalObject->GetSlot(7), 1);
        RValue_SetReal(GlobalObject->GetSlot(VARIABLE_USER_BASE + 0), 1);
        OwnedBuffer before(older);
        ASSERT_TRUE(Variable_LoadGlobals(before.buffer));
        EXPECT_EQ(Global(0)->real, 5);
        EXPECT_EQ(Variable_OwnSlot(GlobalObject, 7)->real, 1) << "an older save leaves the slots past it";
    });
}

// Neither a save of another game nor a damaged one changes anything.
TEST(GlobalsRecord, ForeignAndDamagedSavesChangeNothing) {
    WithGlobals([] {
        const std::string saved = SavedGlobals();
        auto unchanged = [] {
            EXPECT_EQ(Global(0)->real, 5);
            EXPECT_STREQ(RValue_GetText(Global(2)), "hi");
            EXPECT_EQ(Variable_GetGlobalFlagCount(), 4);
            EXPECT_TRUE(Variable_IsDeclaredGlobal(VARIABLE_USER_BASE + 1));
        };
        g_Package.globalVariableCount = g_Package.globalSlotCount = 4;
        OwnedBuffer foreign(saved);
        EXPECT_EQ(RaisedMessage([&] { Variable_LoadGlobals(foreign.buffer); }), "Save game format has changed");
        unchanged();
        g_Package.globalVariableCount = g_Package.globalSlotCount = 3;

        for (size_t cut = 0; cut < saved.size(); ++cut) {
            OwnedBuffer damaged(saved.substr(0, cut));
            EXPECT_EQ(RaisedMessage([&] { Variable_LoadGlobals(damaged.buffer); }), "Save game is damaged") << cut;
        }
        for (const std::string& record : {U32(3) + U32(5) + U32(5) + U32(5) + U32(0x7FFFFFFF),
                                          U32(3) + U32(5) + U32(5) + U32(5) + U32(0xFFFFFFFF),
                                          U32(3) + U32(2) + U32(0x10000000) + U32(5) + U32(5) + U32(0)}) {
            OwnedBuffer hostile(record);
            EXPECT_EQ(RaisedMessage([&] { Variable_LoadGlobals(hostile.buffer); }), "Save game is damaged");
        }
        unchanged();

        // With errors captured the report returns and the load answers false.
        ErrorCaptureScope capture;
        OwnedBuffer cut(saved.substr(0, 10));
        EXPECT_FALSE(Variable_LoadGlobals(cut.buffer));
        EXPECT_TRUE(capture.Failed());
        unchanged();
    });
}

} // namespace
