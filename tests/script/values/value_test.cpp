/*
 * Checks the script value itself: its layout, kind names, copying, freeing and hashing, and the
 * string record it may point to. Strings are counted and their block is freed with the last
 * reference, which the tests see as a drop in LiveHeapBlocks. Arrays are counted as well, but at 0
 * they stay with the collector. The block count is therefore taken right before the step it
 * measures, and the tests release their strings but not their arrays.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/script_fixture.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

namespace {

// Builds a value from its raw parts, so a test can set mark bits, flags or a null reference
// directly. The payload goes in as 64 plain bits: a double has to be given by its bit pattern.
RValue WithKind(uint32_t kindWord, int64_t bits = 0, uint32_t flags = 0) {
    RValue v{};
    v.i64 = bits;
    v.flags = flags;
    v.kind = kindWord;
    return v;
}

// Compares flags and mark bits as well as the payload. The three fields fill the 16 bytes, so no
// padding can make equal values differ.
bool SameBytes(const RValue& a, const RValue& b) { return std::memcmp(&a, &b, sizeof(RValue)) == 0; }

TEST(RValue, LayoutIsPayloadFlagsKind) {
    EXPECT_EQ(sizeof(RValue), 16u);
    EXPECT_EQ(offsetof(RValue, flags), 8u);
    EXPECT_EQ(offsetof(RValue, kind), 12u);
}

// Only string, array and object hold references; the test looks at the low five bits of the whole
// kind word, so marks never make a number a reference and unset (31) is outside the mask.
TEST(RValue, ReferenceTestAndKindNames) {
    struct Case {
        uint32_t kind;
        bool reference;
        const char* name;
    };
    // The name ignores the marks, so a marked number is still called number. The object row has a
    // null pointer and must be named without looking at an object.
    const Case cases[] = {
        {KIND_NUMBER, false, "number"},   {KIND_STRING, true, "string"},      {KIND_ARRAY, true, "array"},
        {KIND_PTR, false, "ptr"},         {KIND_VEC3, false, "vec3"},         {KIND_UNDEFINED, false, "undefined"},
        {KIND_OBJECT, true, "struct"},    {KIND_INT32, false, "int32"},       {KIND_VEC4, false, "vec4"},
        {KIND_VEC44, false, "vec44"},     {KIND_INT64, false, "int64"},       {KIND_ACCESSOR, false, "accessor"},
        {KIND_NULL, false, "null"},       {KIND_BOOL, false, "bool"},         {KIND_ITERATOR, false, "iterator"},
        {KIND_REF, false, "ref"},         {KIND_UNSET, false, "unknown"},     {16, false, "unknown"},
        {RVALUE_MARK_NESTED_LIST | KIND_NUMBER, false, "number"},
        {RVALUE_MARK_NESTED_MAP | KIND_NUMBER, false, "number"},
    };
    for (const Case& c : cases) {
        RValue v = WithKind(c.kind);
        EXPECT_EQ(RValue_HoldsReference(v.kind), c.reference) << c.kind;
        EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
    }
    // An object's name depends on what it points to: a script reference is a method, a plain one a
    // struct.
    RValue method{};
    RValue_NewScriptRef(&method);
    EXPECT_STREQ(RValue_KindName(&method), "method");
    RValue plain = ObjectValue(CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false));
    EXPECT_STREQ(RValue_KindName(&plain), "struct");
}

TEST(RValue, StringCountsThroughAssignAndFree) {
    RValue a = String("alpha");
    // Kept apart from the values, so the count can be read as they come and go: 1 for a alone, 2
    // once b shares the record, 1 again when b becomes a number.
    RefString* record = a.str;
    RValue b = Number(1);
    RValue_Assign(&b, &a);
    EXPECT_EQ(b.str, record);
    EXPECT_EQ(record->refCount, 2);

    RValue n = Number(5);
    RValue_Assign(&b, &n); // b's reference goes
    EXPECT_EQ(record->refCount, 1);
    EXPECT_EQ(b.kind, KIND_NUMBER);

    int64_t before = LiveHeapBlocks();
    RValue_Free(&a); // the last holder frees the record, its text in the same block
    EXPECT_EQ(LiveHeapBlocks(), before - 1);
    // The cleared pointer leaves a null string, which RValue_Free accepts, as
    // NullReferencesCopyAsNull shows.
    EXPECT_EQ(a.str, nullptr);
    EXPECT_EQ(a.kind, KIND_STRING) << "freeing leaves the kind word alone";
}

// A string is one block, its text right after its record, whatever its length; a null string's
// record has no text.
TEST(RValue, AStringIsOneBlockWithItsText) {
    for (int32_t length : {0, 1, 15, 16, 100000}) {
        SCOPED_TRACE(length);
        const std::string text(static_cast<size_t>(length), 'q');
        const int64_t before = LiveHeapBlocks();
        RefString* record = RefString_CreateFromBytes(text.data(), length);
        EXPECT_EQ(LiveHeapBlocks(), before + 1);
        EXPECT_EQ(record->length, length);
        // The text starts directly behind the record, so it must not be freed on its own and lives
        // exactly as long as the record.
        EXPECT_EQ(record->text, reinterpret_cast<char*>(record + 1));
        EXPECT_EQ(std::string(record->text), text) << "terminated after its bytes";
        RefString_Release(record);
        EXPECT_EQ(LiveHeapBlocks(), before);
    }
    const int64_t before = LiveHeapBlocks();
    // A null text is not the same as an empty one: both have length 0, but the empty string has a
    // text pointer to its terminator.
    RefString* null = RefString_Create(nullptr);
    EXPECT_EQ(null->text, nullptr);
    EXPECT_EQ(null->length, 0);
    RefString_Release(null);
    EXPECT_EQ(LiveHeapBlocks(), before);
}

TEST(RValue, AssigningOverTheOnlyReferenceFreesTheOldString) {
    RValue slot = String("old text");
    RValue source = String("new text");
    // Taken once both strings exist, so the drop by one below is the old text alone; the new one
    // is shared and allocates nothing.
    int64_t before = LiveHeapBlocks();
    RValue_Assign(&slot, &source);
    EXPECT_EQ(LiveHeapBlocks(), before - 1);
    EXPECT_EQ(source.str->refCount, 2);
    EXPECT_STREQ(RValue_GetText(&slot), "new text");
    RValue_SetUndefined(&slot);
    RValue_SetUndefined(&source);
}

TEST(RValue, SelfAssignmentChangesNothing) {
    // Each value here has something to lose: the string and the array hold their only reference,
    // and the flags and marks would vanish in a copy of the payload alone.
    RValue s = String("self");
    s.flags = 7;
    RValue array{};
    CreateArrayOfReals(&array, 2, 1.0, 2.0);
    RValue marked = WithKind(RVALUE_MARK_NESTED_MAP | KIND_NUMBER, 42, 3);
    for (RValue* v : {&s, &array, &marked}) {
        RValue before = *v;
        // Dropping the old reference before taking the new one would bring the string's count to 0
        // and free the text about to be assigned.
        RValue_Assign(v, v);
        EXPECT_TRUE(SameBytes(*v, before));
    }
    EXPECT_EQ(s.str->refCount, 1);
    EXPECT_EQ(array.arr->m_refCount, 1);
    RValue_SetUndefined(&s);
}

TEST(RValue, NullReferencesCopyAsNull) {
    for (uint32_t kind : {uint32_t{KIND_STRING}, uint32_t{KIND_ARRAY}, uint32_t{KIND_OBJECT}}) {
        RValue source = WithKind(kind);
        RValue destination = Number(3);
        // There is no record to count, so the copy must carry the kind over without following the
        // pointer.
        RValue_Assign(&destination, &source);
        EXPECT_EQ(destination.kind, kind);
        EXPECT_EQ(destination.ptr, nullptr);
        RValue_Free(&destination);
    }
}

TEST(RValue, MarkedNumbersCopyWholeAndFreeAsNumbers) {
    // The payload is the bit pattern of 5.0. The kind word carries a mark, so an exact copy shows
    // that the whole word is kept and not just the kind.
    RValue source = WithKind(RVALUE_MARK_NESTED_LIST | KIND_NUMBER, 0x4014000000000000, 9);
    RValue destination = String("replaced");
    RValue_Assign(&destination, &source);
    EXPECT_TRUE(SameBytes(destination, source));
    // A number owns nothing, so freeing it leaves payload, flags and marks as they were.
    RValue_Free(&destination);
    EXPECT_TRUE(SameBytes(destination, source));
}

// Counts its own deletions in an int that belongs to the test, because the object is gone by the
// time the count is read. The int must outlive the object. The two overrides only make the class
// concrete.
class CountedPointee final : public CInstanceBase {
public:
    explicit CountedPointee(int* deletions) : m_deletions(deletions) {}
    ~CountedPointee() override { ++*m_deletions; }
    RValue* GetOrCreate(int32_t) override { return nullptr; }
    RValue* GetOwnForWrite(int32_t) override { return nullptr; }

private:
    int* m_deletions;
};

TEST(RValue, OwnedPointerIsDeletedOnlyWithItsFlag) {
    int deletions = 0;
    // This one lives on the stack and must not be deleted by RValue_Free; without the flag the
    // value merely borrows it.
    CountedPointee kept(&deletions);
    RValue borrowed = WithKind(KIND_PTR);
    borrowed.ptr = &kept;
    RValue_Free(&borrowed);
    EXPECT_EQ(deletions, 0);

    RValue owned = WithKind(KIND_PTR, 0, RVALUE_FLAG_OWNED_POINTER);
    owned.ptr = new CountedPointee(&deletions);
    RValue_Free(&owned);
    EXPECT_EQ(deletions, 1);
}

TEST(RValue, FreeingAnArrayNeverFreesIt) {
    RValue v{};
    CreateArrayOfReals(&v, 3, 1.0, 2.0, 3.0);
    // The pointer is kept so that the array can be examined after the value has been freed.
    RefDynamicArrayOfRValue* array = v.arr;
    RValue_Free(&v);
    EXPECT_EQ(array->m_refCount, 0);
    EXPECT_EQ(GC_GetTableObject(array->m_tableSlot), array) << "still the collector's";
    EXPECT_EQ(array->m_length, 3);
    EXPECT_EQ(array->m_items[2].real, 3.0);
}

TEST(RValue, Hash) {
    struct Case {
        RValue value{};
        uint32_t hash;
    };
    // Numbers hash to their truncated integer part: 3.9 gives 3, and -3.9 gives -3 wrapped to
    // unsigned. NaN and numbers out of the 32-bit range share 0x80000000, and a 64-bit integer
    // gives its low 32 bits.
    const Case cases[] = {
        {Number(3.9), 3u},
        {Number(-3.9), static_cast<uint32_t>(-3)},
        {Number(std::nan("")), 0x80000000u},
        {Number(1e12), 0x80000000u},
        {WithKind(KIND_UNDEFINED), 1u},
        {WithKind(KIND_BOOL, 0x3FF0000000000000), 0u},
        {WithKind(KIND_INT64, 0x1234567800000009), 9u},
        {WithKind(KIND_STRING), 0u},
        {WithKind(KIND_ARRAY), 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(RValue_Hash(&c.value), c.hash) << c.value.kind;

    // The raw CRC-32 register: the complement of the conventional CRC that zlib gives.
    RValue text = String("The quick brown fox");
    uint32_t reference = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("The quick brown fox"), 19));
    EXPECT_EQ(RValue_Hash(&text), ~reference);
    RValue_SetUndefined(&text);

    RValue array{};
    CreateArrayOfReals(&array, 1, 5.0);
    // An array hashes by the address of its items and not by their contents, so two arrays with
    // equal items have different hashes unless the low 32 bits of the addresses happen to agree.
    EXPECT_EQ(RValue_Hash(&array), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(array.arr->m_items)));

    RValue unset = WithKind(KIND_UNSET);
    try {
        RValue_Hash(&unset);
        // Reached only when nothing was raised; without it the test would pass silently.
        ADD_FAILURE() << "an unset value is an error";
    } catch (const CVVTLException& error) {
        EXPECT_STREQ(error.Message(), "HASH argument is unset");
    }
}

TEST(RefString, CreationAndRelease) {
    RValue null{};
    RValue_InitString(&null, nullptr);
    EXPECT_EQ(null.kind, KIND_STRING);
    EXPECT_EQ(null.str->text, nullptr);
    EXPECT_EQ(null.str->length, 0);
    RValue_SetUndefined(&null);

    RValue a = String("h\xC3\xA9llo");
    EXPECT_EQ(a.str->length, 6) << "bytes, not characters";
    // The plain copy duplicates the bits without counting; RValue_CopyRef then adds the reference
    // for b. Once a has its new record, the old one is back to a count of 1.
    RValue b = a;
    RValue_CopyRef(&b, &a);
    RValue_SetString(&a, RValue_GetText(&a)); // a new record copied from the old text
    EXPECT_NE(a.str, b.str);
    EXPECT_EQ(b.str->refCount, 1);
    EXPECT_STREQ(RValue_GetText(&a), "h\xC3\xA9llo");
    RValue_SetUndefined(&a);
    RValue_SetUndefined(&b);

    // The new text may be the old string's own: it is copied before that string goes.
    RValue solo = String("solo");
    RValue_SetString(&solo, RValue_GetText(&solo));
    EXPECT_STREQ(RValue_GetText(&solo), "solo");
    RValue_SetUndefined(&solo);
}

} // namespace
