#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "foundation/memory/memory_manager.h"
#include "platform/sanitizer_build.h"
#include "script/calls/access_state.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/script_fixture.h"
#include "script/structs/native_property.h"
#include "script/values/ref_array.h"

namespace {

// Every test starts with copy-on-write off and no owner, as a game starts.
class ArrayTest : public testing::Test {
protected:
    void SetUp() override {
        Array_SetCopyOnWrite(false);
        g_Access.CurrentArrayOwner = 0;
        g_Access.ArrayIndexError = {};
    }
    void TearDown() override { Array_SetCopyOnWrite(false); }

    static RValue EmptyArray() {
        RValue v{};
        CreateArrayOfReals(&v, 0);
        return v;
    }
    static bool IsZero(const RValue& v) { return v.kind == KIND_NUMBER && v.i64 == 0 && v.flags == 0; }
};

TEST_F(ArrayTest, WritingPastTheEndGrowsToExactlyThatIndex) {
    RValue array = EmptyArray();
    RValue seven = Number(7);
    RValue_SetElement(&array, &seven, nullptr, 5);
    ASSERT_EQ(array.arr->m_length, 6);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(IsZero(array.arr->m_items[i])) << i;
    EXPECT_EQ(array.arr->m_items[5].real, 7.0);

    RValue number = Number(3);
    RValue_SetElement(&number, &seven, nullptr, 2);
    ASSERT_EQ(number.kind, KIND_ARRAY) << "a number written by index becomes an array";
    EXPECT_EQ(number.arr->m_length, 3);
    EXPECT_EQ(number.arr->m_refCount, 1);
}

// A value made an array by an element write gives up the reference it held.
TEST_F(ArrayTest, AValueMadeAnArrayReleasesItsOldContent) {
    for (bool read : {false, true}) {
        RValue kept = String("replaced by an array");
        RValue value = Number(0);
        RValue_Assign(&value, &kept);
        ASSERT_EQ(kept.str->refCount, 2);
        RValue seven = Number(7);
        if (read) {
            RValue slot = Number(0);
            RValue_GetElement(&slot, &value, nullptr, 0, true, true);
        } else {
            RValue_SetElement(&value, &seven, nullptr, 0);
        }
        ASSERT_EQ(value.kind, KIND_ARRAY);
        EXPECT_EQ(kept.str->refCount, 1) << read;
        RValue_SetUndefined(&kept);
    }
}

TEST_F(ArrayTest, WholeValueWritesAndImpossibleIndexes) {
    RValue array{};
    CreateArrayOfReals(&array, 1, 1.0);
    RefDynamicArrayOfRValue* record = array.arr;
    RValue_SetElement(&array, &array, nullptr, ARRAY_INDEX_NONE);
    EXPECT_EQ(array.kind, KIND_ARRAY) << "writing an array value over itself keeps it";
    EXPECT_EQ(array.arr, record);
    EXPECT_EQ(record->m_refCount, 1);

    RValue value = Number(1);
    g_Access.ArrayIndexError.set = 0;
    RValue_SetElement(&array, &value, nullptr, INT32_MAX); // no length can hold this index
    EXPECT_EQ(record->m_length, 1);
    EXPECT_EQ(g_Access.ArrayIndexError.set, 1) << "recorded for the caller to report, as a negative index is";
    EXPECT_EQ(g_Access.ArrayIndexError.index, INT32_MAX);
}

TEST_F(ArrayTest, EdgeReadsFailAndRecordTheIndex) {
    RValue array{};
    CreateArrayOfReals(&array, 3, 1.0, 2.0, 3.0);
    for (int32_t index : {-1, 3}) {
        RValue result = String("stale");
        EXPECT_FALSE(RValue_GetElement(&result, &array, nullptr, index, false, false));
        EXPECT_TRUE(IsZero(result)) << index;
        EXPECT_EQ(g_Access.ArrayIndexError.set, 1);
        EXPECT_EQ(g_Access.ArrayIndexError.index, index);
        EXPECT_EQ(g_Access.ArrayIndexError.length, 3);
    }
    RValue result = Number(0);
    EXPECT_TRUE(RValue_GetElement(&result, &array, nullptr, 2, false, false));
    EXPECT_EQ(result.real, 3.0);
    EXPECT_EQ(RValue_ElementPointer(&array, 3), nullptr);
    EXPECT_EQ(RValue_ElementPointer(&array, 0), &array.arr->m_items[0]);
}

TEST_F(ArrayTest, NegativeWriteWritesNothing) {
    RValue array{};
    CreateArrayOfReals(&array, 2, 1.0, 2.0);
    RValue value = Number(9);
    RValue_SetElement(&array, &value, nullptr, -1);
    EXPECT_EQ(array.arr->m_length, 2);
    EXPECT_EQ(g_Access.ArrayIndexError.index, -1);
    EXPECT_EQ(g_Access.ArrayIndexError.length, 2);
    EXPECT_EQ(RValue_GetElementSlot(&array, -4), nullptr);
}

TEST_F(ArrayTest, WritingAnElementOfTheSameArrayPastItsEnd) {
    RValue array = EmptyArray();
    RValue text = String("first");
    RValue other = Number(2);
    RValue_SetElement(&array, &text, nullptr, 0);
    RValue_SetElement(&array, &other, nullptr, 1);
    RValue_SetElement(&array, &other, nullptr, 2);
    RefString* record = text.str;
    RValue_SetUndefined(&text);
    EXPECT_EQ(record->refCount, 1);

    // The source lies in the storage that the growth moves.
    RValue_SetElement(&array, &array.arr->m_items[0], nullptr, 10);
    ASSERT_EQ(array.arr->m_length, 11);
    EXPECT_STREQ(RValue_GetText(&array.arr->m_items[10]), "first");
    EXPECT_EQ(record->refCount, 2);
    EXPECT_TRUE(IsZero(array.arr->m_items[7]));
}

// Two values hold one array owned by owner 1; the write comes from `writer`.
TEST_F(ArrayTest, CopyOnWriteByOwnerAndCount) {
    struct Case {
        bool option;
        intptr_t writer;
        bool shared;
        bool cloned;
    };
    const Case cases[] = {
        {true, 2, true, true},    // another self writes a shared array: it gets its own copy
        {true, 1, true, false},   // the owner writes in place
        {true, 2, false, false},  // a count of 1 writes in place
        {false, 2, true, false},  // with the option off every write changes the shared array
    };
    for (const Case& c : cases) {
        Array_SetCopyOnWrite(c.option);
        g_Access.CurrentArrayOwner = 1;
        RValue mine{};
        CreateArrayOfReals(&mine, 2, 10.0, 20.0);
        RefDynamicArray_SetDefaultOwner(mine.arr);
        RefDynamicArrayOfRValue* original = mine.arr;
        RValue theirs = Number(0);
        if (c.shared) RValue_Assign(&theirs, &mine);

        g_Access.CurrentArrayOwner = c.writer;
        RValue value = Number(99);
        RValue_SetElement(&mine, &value, nullptr, 0);
        EXPECT_EQ(mine.arr != original, c.cloned) << c.option << c.writer << c.shared;
        EXPECT_EQ(mine.arr->m_items[0].real, 99.0);
        EXPECT_EQ(original->m_items[0].real, c.cloned ? 10.0 : 99.0);
        if (c.cloned) {
            EXPECT_EQ(mine.arr->m_owner, 2);
            EXPECT_EQ(mine.arr->m_refCount, 1);
            EXPECT_EQ(original->m_refCount, 1) << "the writer's reference moved to the copy";
            EXPECT_EQ(theirs.arr->m_items[0].real, 10.0);
        }
        RValue_Free(&theirs);
    }
}

TEST_F(ArrayTest, CloneSharesElementsOneLevelDeep) {
    RValue array = EmptyArray();
    RValue text = String("shared");
    RValue inner{};
    CreateArrayOfReals(&inner, 1, 4.0);
    RValue_SetElement(&array, &text, nullptr, 0);
    RValue_SetElement(&array, &inner, nullptr, 1);
    RefDynamicArray_AddRef(array.arr); // a second holder, whose reference the clone takes over
    RefDynamicArrayOfRValue* clone = RefDynamicArray_Clone(array.arr, 77);
    EXPECT_EQ(text.str->refCount, 3) << "text, the original element and the clone's element";
    EXPECT_EQ(clone->m_items[1].arr, inner.arr);
    EXPECT_EQ(inner.arr->m_refCount, 3);
    EXPECT_EQ(clone->m_owner, 77);
    EXPECT_EQ(clone->m_refCount, 1);
    EXPECT_EQ(array.arr->m_refCount, 1);
    EXPECT_EQ(RefDynamicArray_Clone(nullptr, 1), nullptr);
    RValue_SetUndefined(&text);
}

TEST_F(ArrayTest, ReadForWriteMakesTheElementAnArray) {
    RValue grid{};
    CreateArrayOfReals(&grid, 2, 1.0, 2.0);
    RValue slot = Number(0);
    ASSERT_TRUE(RValue_GetElement(&slot, &grid, nullptr, 1, true, true));
    ASSERT_EQ(slot.kind, KIND_PTR);
    auto* element = static_cast<RValue*>(slot.ptr);
    EXPECT_EQ(element, &grid.arr->m_items[1]);
    EXPECT_EQ(element->kind, KIND_ARRAY);
    EXPECT_EQ(g_Access.ElementSlotArray, grid.arr);

    // The second level writes into the slot the first returned: grid[1][3] = 5.
    RValue five = Number(5);
    RValue_SetElement(element, &five, nullptr, 3);
    EXPECT_EQ(grid.arr->m_items[1].arr->m_length, 4);
    EXPECT_EQ(grid.arr->m_items[1].arr->m_items[3].real, 5.0);

    ASSERT_TRUE(RValue_GetElement(&slot, &grid, nullptr, 4, true, true)) << "grows when asked";
    EXPECT_EQ(grid.arr->m_length, 5);
}

TEST_F(ArrayTest, ArraysTakeTheCurrentOwnerWhenReachedWithoutOne) {
    g_Access.CurrentArrayOwner = 0x1234;
    RValue array{};
    CreateArrayOfReals(&array, 1, 1.0);
    EXPECT_EQ(array.arr->m_owner, 0);
    RValue copy = Number(0);
    RValue_Assign(&copy, &array);
    EXPECT_EQ(array.arr->m_owner, 0x1234);
    g_Access.CurrentArrayOwner = 0x5678;
    RValue_Free(&copy);
    EXPECT_EQ(array.arr->m_owner, 0x1234) << "an owner, once given, stays";
}

TEST_F(ArrayTest, Errors) {
    EXPECT_EQ(RaisedMessage([] {
                  RValue array{};
                  CreateArrayOfReals(&array, 1, 1.0);
                  array.arr->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
                  RValue value = Number(2);
                  RValue_SetElement(&array, &value, nullptr, 0);
              }),
              "Unable to write to immutable array");
    EXPECT_EQ(RaisedMessage([] {
                  RValue number = Number(1);
                  RValue result = Number(0);
                  RValue_GetElement(&result, &number, nullptr, 0, false, false);
              }),
              "trying to index a variable which is not an array");
    EXPECT_EQ(RaisedMessage([] {
                  RValue unset{};
                  RValue_InitUnset(&unset);
                  RValue_ElementPointer(&unset, 0);
              }),
              "ARRAY argument is unset");
}

TEST_F(ArrayTest, PushAndArraysOfReals) {
    RValue array{};
    CreateArrayOfReals(&array, 3, 0.5, -1.0, 8.0);
    EXPECT_EQ(array.arr->m_refCount, 1);
    EXPECT_EQ(array.arr->m_owner, 0);
    RValue text = String("pushed");
    ArrayPushValue(&array, &text);
    ArrayPushValue(&array, &array.arr->m_items[0]); // an element of the same array
    ASSERT_EQ(array.arr->m_length, 5);
    EXPECT_EQ(array.arr->m_items[1].real, -1.0);
    EXPECT_STREQ(RValue_GetText(&array.arr->m_items[3]), "pushed");
    EXPECT_EQ(array.arr->m_items[4].real, 0.5);
    EXPECT_EQ(text.str->refCount, 2);
    RValue_SetUndefined(&text);
}

// Appending one element at a time takes time in proportion to the elements: a million appends,
// by each way a game appends, finish within a second of this thread's processor time (more under
// a sanitizer, which is still far below what growing by one element at a time takes), and the
// length a game reads is exact after every append.
TEST_F(ArrayTest, AppendingAMillionElementsTakesLinearTime) {
#if defined(KESTLE_ADDRESS_SANITIZER) || defined(KESTLE_THREAD_SANITIZER)
    constexpr double kLimitSeconds = 5.0;
#else
    constexpr double kLimitSeconds = 1.0;
#endif
    constexpr int32_t kCount = 1000000;
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    const struct {
        const char* way;
        void (*append)(RValue* array, int32_t index);
    } ways[] = {
        {"element write past the end",
         [](RValue* array, int32_t index) {
             RValue number = Number(index);
             RValue_SetElement(array, &number, nullptr, index);
         }},
        {"push",
         [](RValue* array, int32_t index) {
             RValue number = Number(index);
             ArrayPushValue(array, &number);
         }},
        {"resize by one, then write",
         [](RValue* array, int32_t index) {
             RefDynamicArray_Resize(array->arr, index + 1);
             array->arr->m_items[index] = Number(index);
         }},
    };
    for (const auto& way : ways) {
        RValue array = EmptyArray();
        GCRootScope root(array.arr);
        int32_t lengthsWrong = 0;
        const double start = threadSeconds();
        int32_t appended = 0;
        // Growth by one element at a time would take minutes: the walk stops at the limit.
        for (; appended < kCount && (appended % 4096 != 0 || threadSeconds() - start < kLimitSeconds); ++appended) {
            way.append(&array, appended);
            if (array.arr->m_length != appended + 1) ++lengthsWrong;
        }
        const double seconds = threadSeconds() - start;
        EXPECT_LT(seconds, kLimitSeconds) << way.way;
        ASSERT_EQ(appended, kCount) << way.way << " stopped at the limit";
        EXPECT_EQ(lengthsWrong, 0) << way.way;
        int32_t misplaced = 0;
        for (int32_t i = 0; i < kCount; ++i) misplaced += array.arr->m_items[i].real != i ? 1 : 0;
        EXPECT_EQ(misplaced, 0) << way.way;
        RValue_SetUndefined(&array);
    }
}

// Storage kept for growth never shows: elements a shrink dropped read as the number 0 when the
// array grows again, whether or not the storage moved in between, and a reference they held was
// let go of at the shrink.
TEST_F(ArrayTest, GrowingAgainAfterAShrinkReadsZeros) {
    const struct {
        int32_t length, shrunk, grown;
    } cases[] = {
        {10, 8, 10},   // within the kept storage
        {10, 1, 12},   // past it
        {100, 4, 50},  // the storage given back first (a quarter or less), then grown
        {100, 0, 3},   // emptied
    };
    for (const auto& c : cases) {
        RValue array = EmptyArray();
        GCRootScope root(array.arr);
        RValue text = String("held");
        for (int32_t i = 0; i < c.length; ++i) {
            RValue number = Number(i + 1);
            ArrayPushValue(&array, i == c.length - 1 ? &text : &number);
        }
        ASSERT_EQ(text.str->refCount, 2);
        ASSERT_TRUE(RefDynamicArray_Resize(array.arr, c.shrunk));
        EXPECT_EQ(text.str->refCount, 1) << c.length << " to " << c.shrunk;
        ASSERT_TRUE(RefDynamicArray_Resize(array.arr, c.grown));
        ASSERT_EQ(array.arr->m_length, c.grown);
        for (int32_t i = 0; i < c.grown; ++i) {
            if (i < c.shrunk) {
                EXPECT_EQ(array.arr->m_items[i].real, i + 1) << i;
            } else {
                EXPECT_TRUE(IsZero(array.arr->m_items[i])) << c.length << " to " << c.shrunk << " to " << c.grown
                                                             << ": element " << i;
            }
        }
        RValue_SetUndefined(&text);
        RValue_SetUndefined(&array);
    }
}

// The storage an array grows into is cleared by the growth itself, whatever the block held
// before: a big block written over, freed and handed out again (the memory manager keeps one for
// reuse) reads as zeros once an array has grown into it, from nothing and from a length already
// there.
TEST_F(ArrayTest, GrowingIntoAReusedBlockReadsZeros) {
    constexpr int32_t kCount = 1 << 19; // 8 MiB of elements
    for (const int32_t start : {0, 3}) {
        MemoryManager_ReleaseKeptBlocks();
        RValue array = EmptyArray();
        GCRootScope root(array.arr);
        for (int32_t i = 0; i < start; ++i) {
            RValue number = Number(i + 1);
            ArrayPushValue(&array, &number);
        }
        auto* dirty = static_cast<uint8_t*>(MemoryManager_Alloc(sizeof(RValue) * kCount, __FILE__, __LINE__, false));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, sizeof(RValue) * kCount);
        MemoryManager_Free(dirty);
        ASSERT_TRUE(RefDynamicArray_Resize(array.arr, kCount));
        int32_t wrong = 0;
        for (int32_t i = 0; i < kCount; ++i) {
            const bool right = i < start ? array.arr->m_items[i].real == i + 1 : IsZero(array.arr->m_items[i]);
            wrong += right ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0) << "from " << start;
        RValue_SetUndefined(&array);
    }
    MemoryManager_ReleaseKeptBlocks();
}

// Once no value holds an array whose items take a large block, the block goes back at once (the
// array reads as empty until the collector frees it): its strings are released, the arrays among
// its items lose a count; a smaller array, or one still held, keeps its items.
TEST_F(ArrayTest, AnArrayNoValueHoldsGivesItsLargeItemsBack) {
    struct Case {
        int32_t length;
        bool secondHolder;
        bool released;
    };
    for (const Case c : {Case{kArrayItemsReleasedAtZero + 1, false, true}, Case{kArrayItemsReleasedAtZero, false, false},
                         Case{kArrayItemsReleasedAtZero + 1, true, false}}) {
        SCOPED_TRACE(std::to_string(c.length) + (c.secondHolder ? " held twice" : ""));
        RValue text = String("held by an item");
        RValue inner = EmptyArray();
        RValue array = EmptyArray();
        RefDynamicArrayOfRValue* record = array.arr;
        GCRootScope root(record);
        ASSERT_TRUE(RefDynamicArray_Resize(record, c.length));
        RValue_Assign(&record->m_items[0], &text);
        RValue_Assign(&record->m_items[1], &inner);
        record->m_items[2] = Number(5);
        RValue other{};
        if (c.secondHolder) RValue_Assign(&other, &array);
        const int64_t storage = GC_GetArrayStorageBytes();

        RValue_SetUndefined(&array);
        EXPECT_EQ(record->m_length, c.released ? 0 : c.length);
        EXPECT_EQ(record->m_items == nullptr, c.released);
        EXPECT_EQ(GC_GetArrayStorageBytes(), storage - (c.released ? int64_t{c.length} * 16 : 0));
        EXPECT_EQ(text.str->refCount, c.released ? 1 : 2);
        EXPECT_EQ(inner.arr->m_refCount, c.released ? 1 : 2);
        RValue_SetUndefined(&other);
        RValue_SetUndefined(&inner);
        RValue_SetUndefined(&text);
    }
}

// A native property in an element runs its routines with the element's index.
int32_t g_getterIndex;
RValue g_written;
void ArrayIndexGetter(CVObjectBase*, CVObjectBase*, RValue* result, int32_t, RValue** arguments) {
    g_getterIndex = static_cast<int32_t>(arguments[0]->i64);
    *result = Number(123);
}
void RecordingSetter(CVObjectBase*, CVObjectBase*, RValue*, int32_t, RValue** arguments) { g_written = *arguments[0]; }

TEST_F(ArrayTest, NativePropertyElements) {
    CVObjectBase* owner = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    RValue property = ObjectValue(CreateNativeProperty(owner, ArrayIndexGetter, RecordingSetter));
    RValue array = EmptyArray();
    RValue_SetElement(&array, &property, nullptr, 2);

    RValue result = Number(0);
    ASSERT_TRUE(RValue_GetElement(&result, &array, nullptr, 2, false, false));
    EXPECT_EQ(result.real, 123.0);
    EXPECT_EQ(g_getterIndex, 2);

    RValue value = Number(6);
    RValue_SetElement(&array, &value, nullptr, 2);
    EXPECT_EQ(g_written.real, 6.0);
    EXPECT_TRUE(RValue_IsNativeProperty(&array.arr->m_items[2])) << "the property stays in the element";

    RValue whole = Number(0);
    RValue_GetElement(&whole, &property, nullptr, ARRAY_INDEX_NONE, false, false);
    EXPECT_EQ(g_getterIndex, ARRAY_INDEX_NONE);
}

TEST_F(ArrayTest, CopyCloningArraysKeepsTheSourceCount) {
    RValue array{};
    CreateArrayOfReals(&array, 2, 1.0, 2.0);
    RValue copy{};
    RValue_CopyCloningArrays(&copy, &array);
    EXPECT_NE(copy.arr, array.arr);
    EXPECT_EQ(array.arr->m_refCount, 1);
    EXPECT_EQ(copy.arr->m_refCount, 1);
    EXPECT_EQ(copy.arr->m_items[1].real, 2.0);
}

} // namespace
