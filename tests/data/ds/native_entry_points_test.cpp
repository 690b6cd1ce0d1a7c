/*
 * Covers the plain C++ functions through which native code creates, fills, reads and destroys data
 * structures by index. Some adders answer a bool, some answer nothing, and the other routines
 * answer null on success or an error text. The tests call them, then look into the pools and
 * containers to see what was really stored. Destroyed indexes serve as dead ones, which works only
 * until another structure of that kind is created, because the lowest free slot is reused. The
 * run-time checks flag is global, so the tests that change it save it and put it back.
 */
#include "data/ds/native_entry_points.h"

#include <functional>
#include <string>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_fixture.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/runtime_checks.h"
#include "data/ds/text/async_maps.h"
#include "support/console_capture.h"

namespace {

// The value stored under a text key, or null.
const RValue* Stored(int32_t index, const char* key) {
    // The key is only needed for the lookup and is released at once. The result points into the
    // map's own entry, so it must not be used after that entry or the map is gone. The index must
    // name a live map, as the lookup does not test it.
    RValue keyValue = String(key);
    const DsMapEntry* entry = DS_GetMap(index)->Find(&keyValue);
    RValue_Free(&keyValue);
    return entry == nullptr ? nullptr : &entry->value;
}

// Each adder answers whether it added: a present key keeps its first value and answers false, and a
// null key or an index naming no live map adds nothing.
TEST(NativeEntryPoints, MapAddersAnswerWhetherThePairWasAdded) {
    const int32_t map = CreateDsMap(0);
    ASSERT_GE(map, 0);
    EXPECT_TRUE(DsMap_AddReal(map, "r", 1.5));
    EXPECT_FALSE(DsMap_AddReal(map, "r", 9)) << "the key was there";
    // The presence of the key decides, not the kind of the value: a string does not replace the
    // real.
    EXPECT_FALSE(DsMap_AddString(map, "r", "late"));
    EXPECT_TRUE(DsMap_AddString(map, "s", "text"));
    // Bit 40 lies outside 32 bits, so a value narrowed on the way would show up below.
    EXPECT_TRUE(DsMap_AddInt64(map, "i", int64_t{1} << 40));
    EXPECT_FALSE(DsMap_AddInt64(map, "i", 1));
    // Checked with an assert because the lines below use the results of Stored without testing
    // them for null.
    ASSERT_EQ(DS_GetMap(map)->Size(), 3);
    EXPECT_EQ(Stored(map, "r")->kind, KIND_NUMBER);
    EXPECT_EQ(Stored(map, "r")->real, 1.5) << "the first value stays";
    EXPECT_EQ(TextOf(Stored(map, "s")), "text");
    EXPECT_EQ(Stored(map, "i")->kind, KIND_INT64);
    EXPECT_EQ(Stored(map, "i")->i64, int64_t{1} << 40);

    EXPECT_FALSE(DsMap_AddReal(map, nullptr, 1));
    EXPECT_FALSE(DsMap_AddString(map, nullptr, "x"));
    EXPECT_FALSE(DsMap_AddInt64(map, nullptr, 1));
    EXPECT_EQ(DS_GetMap(map)->Size(), 3);

    const int32_t capacity = DsPool_Get(DS_KIND_MAP)->capacity;
    DS_DestroyMap(map);
    // Four ways to name no map: a freed slot, a negative index, the first index outside the slot
    // array and one far beyond it.
    for (int32_t dead : {map, -1, capacity, capacity + 100}) {
        EXPECT_FALSE(DsMap_AddReal(dead, "r", 1)) << dead;
        EXPECT_FALSE(DsMap_AddString(dead, "s", "x")) << dead;
        EXPECT_FALSE(DsMap_AddInt64(dead, "i", 1)) << dead;
    }
}

// The list and map routines a library calls: each answers the runtime error's text for an index
// that names nothing (changing nothing), else null.
TEST(NativeEntryPoints, ListsAndNestingAnswerTheirErrors) {
    const int32_t map = CreateDsMap(0);
    // The second map is never put into the list, so it outlives the list's clear and can serve as
    // a valid argument later.
    const int32_t live = CreateDsMap(0);
    const int32_t list = DsList_Create();
    ASSERT_GE(map, 0);
    ASSERT_GE(list, 0);
    CDS_List* made = static_cast<CDS_List*>(DsPool_Live(DsPool_Get(DS_KIND_LIST), list));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Size(), 0);

    // A list of two gains the map as its element 2, marked as a nested map.
    const RValue one = Real(1), two = Real(2);
    made->Add(&one);
    made->Add(&two);
    // Positions 0 and 1 are taken, so the map's index lands at position 2.
    EXPECT_EQ(DsList_AddMap(list, map), nullptr);
    ASSERT_EQ(made->Size(), 3);
    // The mark is a bit added to the kind, so comparing the stored kind with KIND_NUMBER alone
    // would fail. The value itself is just the map's index as a number.
    EXPECT_EQ(made->Get(2)->kind, KIND_NUMBER | RVALUE_MARK_NESTED_MAP);
    EXPECT_EQ(made->Get(2)->real, map);

    EXPECT_EQ(DsList_AddInt64(list, int64_t{1} << 50), nullptr);
    ASSERT_EQ(made->Size(), 4);
    EXPECT_EQ(made->Get(3)->kind, KIND_INT64);
    EXPECT_EQ(made->Get(3)->i64, int64_t{1} << 50);

    const int32_t nested = DsList_Create();
    EXPECT_EQ(DsMap_AddList(map, "inner", nested), nullptr);
    EXPECT_EQ(Stored(map, "inner")->kind, KIND_NUMBER | RVALUE_MARK_NESTED_LIST);
    // The entry "inner" keeps its marked index although that list is gone, so the clear of the map
    // below meets a nested index that names nothing.
    DS_DestroyList(nested);
    // A bad value index has its own text, different from the one for a bad map index, and no entry
    // is made.
    EXPECT_STREQ(DsMap_AddList(map, "gone", nested), "Invalid list index for value");
    EXPECT_EQ(Stored(map, "gone"), nullptr);

    // Has to come before the list is cleared, since that destroys this map. Clearing a map empties
    // it but leaves it live.
    EXPECT_EQ(DsMap_Clear(map), nullptr);
    EXPECT_EQ(DS_GetMap(map)->Size(), 0);
    EXPECT_EQ(DsList_Clear(list), nullptr) << "the list's nested map goes with it";
    // Only the contents went: the list object is still live, so this pointer is valid until the
    // destroy below.
    EXPECT_EQ(made->Size(), 0);
    EXPECT_EQ(DS_GetMap(map), nullptr);

    DS_DestroyList(list);
    struct Case {
        const char* routine;
        const char* error;
    };
    // The calls run while the array is being filled, with the list destroyed and the first map
    // already gone. In the DsMap_AddList row the dead map decides the answer, not the list index
    // passed as the value.
    const Case cases[] = {
        {"DsList_AddMap", DsList_AddMap(list, live)},
        {"DsList_AddInt64", DsList_AddInt64(list, 1)},
        {"DsList_Clear", DsList_Clear(list)},
        {"DsList_Clear -1", DsList_Clear(-1)},
        {"DsMap_AddList", DsMap_AddList(map, "k", live)},
        {"DsMap_Clear", DsMap_Clear(map)},
        {"DsMap_DestroyIndex -1", DsMap_DestroyIndex(-1)},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.error, kDsNoSuchStructure) << c.routine;
    // This map died with the list's clear, yet destroying it again is no error, whereas -1 above
    // was one.
    EXPECT_EQ(DsMap_DestroyIndex(map), nullptr) << "a freed slot below the count is accepted";
    EXPECT_EQ(DsMap_DestroyIndex(live), nullptr);
    EXPECT_EQ(DS_GetMap(live), nullptr);
}

// The bool and value adders add nothing for a null key, a null value or a missing map.
TEST(NativeEntryPoints, BoolAndValueAddersCopyWhatTheyAreGiven) {
    const int32_t map = CreateDsMap(0);
    DsMap_AddBool(map, "yes", true);
    RValue text = String("copied");
    DsMap_AddValue(map, "text", &text);
    RValue_Free(&text);
    // Neither of these two calls may add a pair, which the size of 2 confirms.
    DsMap_AddValue(map, "none", nullptr);
    DsMap_AddBool(map, nullptr, true);
    ASSERT_EQ(DS_GetMap(map)->Size(), 2);
    EXPECT_EQ(Stored(map, "yes")->kind, KIND_BOOL);
    // A bool keeps its payload in the real field, as 1 or 0, and only the kind tells it from a
    // number.
    EXPECT_EQ(Stored(map, "yes")->real, 1);
    EXPECT_EQ(TextOf(Stored(map, "text")), "copied") << "the map keeps its own copy";
    DS_DestroyMap(map);
    // These adders answer nothing, so all that can be checked is that the slot stays empty.
    DsMap_AddBool(map, "late", false);
    DsMap_AddValue(map, "late", &text);
    EXPECT_EQ(DS_GetMap(map), nullptr);
}

// Frees a stack or grid made by a test, as the destroy built-ins do.
template <typename Structure> void Destroy(int32_t kind, int32_t index) {
    // The slot holds an untyped pointer, so Structure must be the class belonging to the kind. The
    // delete comes first because clearing the slot forgets the pointer.
    DsPool* pool = DsPool_Get(kind);
    delete static_cast<Structure*>(DsPool_Live(pool, index));
    DsPool_Clear(pool, index);
}

// An index that names a live structure of one kind and none of another: a list's, made past the
// other pool's count (the lists made on the way are destroyed).
int32_t ListIndexNotIn(int32_t otherKind) {
    int32_t index = DsList_Create();
    while (index >= 0 && DsPool_Live(DsPool_Get(otherKind), index) != nullptr) {
        const int32_t next = DsList_Create();
        DS_DestroyList(index);
        index = next;
    }
    // The list returned is still live and belongs to the caller, who destroys it. A negative index
    // from a failed create is passed on, which is why the caller tests for it.
    return index;
}

// Every tested routine answers null for a live structure of its kind, and the error text (changing
// nothing) for a destroyed one, one outside the pool and a live structure of another kind.
TEST(NativeEntryPoints, TestedRoutinesAnswerTheErrorForAnIndexNamingNoStructureOfTheirKind) {
    const bool checks = g_DsState.runtimeChecks;
    // The grid routines look for a dead index only while the checks are on, so the grid rows below
    // need them on.
    SetRuntimeChecks(true);
    RValue scratch = Undefined();
    // These start at values that the last calls must replace; the checks after the loop expect 0,
    // 0 and null.
    double real = -1;
    int32_t size = -1;
    const char* text = "untouched";
    bool added = true;
    const RValue value = Real(4);
    struct Case {
        const char* routine;
        int32_t kind;
        // Several rows capture the outputs above by reference, which a plain function pointer
        // could not do.
        std::function<const char*(int32_t)> call;
    };
    // Every row fixes all arguments but the index, and they are valid ones, so an error can only
    // come from the index.
    const Case cases[] = {
        {"DsMap_AddRealValidated", DS_KIND_MAP, [](int32_t i) { return DsMap_AddRealValidated(i, "k", 1); }},
        {"DsMap_AddIntValidated", DS_KIND_MAP, [](int32_t i) { return DsMap_AddIntValidated(i, "k", 1); }},
        {"DsMap_AddInt64Validated", DS_KIND_MAP, [](int32_t i) { return DsMap_AddInt64Validated(i, "k", 1); }},
        {"DsMap_AddPointerValidated", DS_KIND_MAP, [](int32_t i) { return DsMap_AddPointerValidated(i, "k", &i); }},
        {"DsMap_AddValueValidated", DS_KIND_MAP, [&](int32_t i) { return DsMap_AddValueValidated(i, "k", &value); }},
        {"DsMap_AddStringValidated", DS_KIND_MAP, [](int32_t i) { return DsMap_AddStringValidated(i, "k", "v"); }},
        {"DsStack_Pop", DS_KIND_STACK, [&](int32_t i) { return DsStack_Pop(i, &scratch); }},
        {"DsList_AddReal", DS_KIND_LIST, [](int32_t i) { return DsList_AddReal(i, 1); }},
        {"DsList_AddInt", DS_KIND_LIST, [](int32_t i) { return DsList_AddInt(i, 1); }},
        {"DsList_AddString", DS_KIND_LIST, [](int32_t i) { return DsList_AddString(i, "v"); }},
        {"DsList_Size", DS_KIND_LIST, [&](int32_t i) { return DsList_Size(i, &size); }},
        {"DsList_FindReal", DS_KIND_LIST, [&](int32_t i) { return DsList_FindReal(i, 0, &real); }},
        {"DsList_FindText", DS_KIND_LIST, [&](int32_t i) { return DsList_FindText(i, 0, &text); }},
        {"DsGrid_Get", DS_KIND_GRID, [&](int32_t i) { return DsGrid_Get(&scratch, i, 0, 0); }},
        {"DsGrid_Set", DS_KIND_GRID, [&](int32_t i) { return DsGrid_Set(i, 0, 0, &value); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        // A fresh structure for each row. The grid is 2 by 2 so that cell 0,0 exists, and the
        // stack is empty, which a pop must not report as an error.
        int32_t live = -1;
        switch (c.kind) {
        case DS_KIND_MAP: live = DsMap_Create(); break;
        case DS_KIND_LIST: live = DsList_Create(); break;
        case DS_KIND_STACK: live = DsStack_Create(); break;
        default: live = DS_CreateGrid(2, 2); break;
        }
        ASSERT_GE(live, 0);
        EXPECT_EQ(c.call(live), nullptr) << "a live structure";
        switch (c.kind) {
        case DS_KIND_MAP: DS_DestroyMap(live); break;
        case DS_KIND_LIST: DS_DestroyList(live); break;
        case DS_KIND_STACK: Destroy<CDS_Stack>(DS_KIND_STACK, live); break;
        default: Destroy<CDS_Grid>(DS_KIND_GRID, live); break;
        }
        // The same index again, straight after the destroy and before another create of this kind
        // could take over its slot.
        EXPECT_STREQ(c.call(live), kDsNoSuchStructure) << "a destroyed one";
        EXPECT_STREQ(c.call(-1), kDsNoSuchStructure);
        // The capacity is read anew for each row, since creating structures may have grown the
        // pool.
        EXPECT_STREQ(c.call(DsPool_Get(c.kind)->capacity), kDsNoSuchStructure) << "past the pool";
        // Skipped for lists, where the index of a live list would rightly be accepted.
        if (c.kind != DS_KIND_LIST) {
            const int32_t list = ListIndexNotIn(c.kind);
            ASSERT_GE(list, 0);
            // Indexes are counted separately in each pool, so a live list at this number must not
            // pass for a structure of the row's kind.
            EXPECT_STREQ(c.call(list), kDsNoSuchStructure) << "a list's index";
            DS_DestroyList(list);
        }
        // Only the pop and grid read rows write to scratch. For the others it simply stays
        // undefined.
        EXPECT_TRUE(RValue_Kind(&scratch) == KIND_UNDEFINED) << "a failed read gives undefined";
    }
    // Failed reads still write their outputs, so a caller that ignores the error text sees a zero
    // or a null and not an old value.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(real, 0);
    EXPECT_EQ(text, nullptr);

    const int32_t map = DsMap_Create();
    DS_DestroyMap(map);
    const RValue key = Real(1);
    // This routine puts the index into its text, so the expected string is built from the map's
    // number and not taken from the shared constant.
    EXPECT_EQ(std::string(DsMap_AddValidated(map, &key, &value, &added)),
              "Data structure with index " + std::to_string(map) + ", does not exist");
    // It started as true, so the failing call itself must have written false.
    EXPECT_FALSE(added);
    RValue_Free(&scratch);
    SetRuntimeChecks(checks);
}

// What the routines store and read back on live structures.
TEST(NativeEntryPoints, FurtherAddersStoreTheirKindsAndReadersReadThem) {
    const int32_t map = DsMap_Create();
    ASSERT_GE(map, 0);
    EXPECT_TRUE(DsMap_AddNumberKeyReal(map, 7, 1.5));
    EXPECT_FALSE(DsMap_AddNumberKeyReal(map, 7, 2)) << "the key was there";
    EXPECT_TRUE(DsMap_AddNumberKeyString(map, 8, "eight"));
    const RValue raw = Real(3);
    EXPECT_TRUE(DsMap_AddValueRaw(map, "raw", &raw));
    EXPECT_FALSE(DsMap_AddValueRaw(map, "none", nullptr));
    bool added = false;
    RValue key = String("checked");
    const RValue first = Real(9), second = Real(10);
    // Two answers come back: the returned text concerns the index, while the flag says whether the
    // pair was new. A duplicate key therefore gives null together with false.
    EXPECT_EQ(DsMap_AddValidated(map, &key, &first, &added), nullptr);
    EXPECT_TRUE(added);
    EXPECT_EQ(DsMap_AddValidated(map, &key, &second, &added), nullptr);
    EXPECT_FALSE(added) << "the key was there";
    // Only the address of this variable matters, as it is stored and compared again below.
    int anchor = 0;
    EXPECT_EQ(DsMap_AddIntValidated(map, "int", 5), nullptr);
    EXPECT_EQ(DsMap_AddInt64Validated(map, "i64", int64_t{1} << 45), nullptr);
    EXPECT_EQ(DsMap_AddPointerValidated(map, "ptr", &anchor), nullptr);
    EXPECT_EQ(DsMap_AddStringValidated(map, "str", "text"), nullptr);
    // A null answer thus means that the map exists, not that something was stored; the size below
    // shows that nothing was.
    EXPECT_EQ(DsMap_AddRealValidated(map, nullptr, 1), nullptr) << "a null key adds nothing";

    // Both keys are numbers; textKey is the 8 under which a text was stored.
    RValue numberKey = Real(7), textKey = Real(8);
    EXPECT_EQ(DS_GetMap(map)->Find(&numberKey)->value.real, 1.5);
    EXPECT_EQ(TextOf(&DS_GetMap(map)->Find(&textKey)->value), "eight");
    EXPECT_EQ(Stored(map, "raw")->real, 3);
    EXPECT_EQ(Stored(map, "checked")->real, 9);
    // An int is stored as an ordinary number, while an int64 keeps a kind of its own, so bit 45
    // survives as an integer.
    EXPECT_EQ(Stored(map, "int")->kind, KIND_NUMBER);
    EXPECT_EQ(Stored(map, "int")->real, 5);
    EXPECT_EQ(Stored(map, "i64")->kind, KIND_INT64);
    EXPECT_EQ(Stored(map, "i64")->i64, int64_t{1} << 45);
    EXPECT_EQ(Stored(map, "ptr")->kind, KIND_PTR);
    EXPECT_EQ(Stored(map, "ptr")->ptr, &anchor);
    EXPECT_EQ(TextOf(Stored(map, "str")), "text");
    // The keys 7, 8, "raw", "checked", "int", "i64", "ptr" and "str"; the duplicates, the null key
    // and the null value left nothing.
    EXPECT_EQ(DS_GetMap(map)->Size(), 8);
    DS_DestroyMap(map);
    RValue_Free(&key);

    const int32_t list = DsList_Create();
    EXPECT_EQ(DsList_AddReal(list, 2.5), nullptr);
    EXPECT_EQ(DsList_AddInt(list, -3), nullptr);
    EXPECT_EQ(DsList_AddString(list, "word"), nullptr);
    int32_t size = 0;
    EXPECT_EQ(DsList_Size(list, &size), nullptr);
    EXPECT_EQ(size, 3);
    struct Read {
        int32_t position;
        double real;
        const char* text;
    };
    // Reading the word as a real gives 0, and reading a number as text gives null. Positions 3 and
    // -1, just past either end, give the same defaults and no error.
    for (const Read& r : {Read{0, 2.5, nullptr}, Read{1, -3, nullptr}, Read{2, 0, "word"}, Read{3, 0, nullptr},
                          Read{-1, 0, nullptr}}) {
        // Set again on each pass, so a routine that left its output alone could not pass on the
        // result of the row before.
        double real = 99;
        const char* text = "untouched";
        EXPECT_EQ(DsList_FindReal(list, r.position, &real), nullptr) << r.position;
        EXPECT_EQ(DsList_FindText(list, r.position, &text), nullptr) << r.position;
        EXPECT_EQ(real, r.real) << r.position;
        // Building a std::string from a null pointer is undefined, so null is turned into a marker
        // first.
        EXPECT_EQ(text == nullptr ? std::string("(null)") : std::string(text),
                  r.text == nullptr ? std::string("(null)") : std::string(r.text))
            << r.position;
    }
    DS_DestroyList(list);
}

// A pop takes the top; an empty live stack gives undefined and no error. A push needs the stack's
// index as a number and at least one value after it.
TEST(NativeEntryPoints, StackPopAndPushValues) {
    const int32_t stack = DsStack_Create();
    ASSERT_GE(stack, 0);
    RValue index = Real(stack), one = Real(1), two = String("two"), text = String("x");
    // The first entry is the stack's index and the count includes it, so 3 means one index and two
    // values.
    const RValue* values[] = {&index, &one, &two};
    EXPECT_EQ(DsStack_PushValues(3, values), nullptr);
    const RValue* wrongIndex[] = {&text, &one};
    EXPECT_STREQ(DsStack_PushValues(2, wrongIndex), kDsNoSuchStructure) << "an index that is no number";
    EXPECT_STREQ(DsStack_PushValues(1, values), kDsNoSuchStructure) << "no value to push";
    // With a count of 0 the array is null, so the count must be tested before the first entry is
    // read.
    EXPECT_STREQ(DsStack_PushValues(0, nullptr), kDsNoSuchStructure);
    // The three refused calls pushed nothing, not even the value after the wrong index.
    EXPECT_EQ(static_cast<CDS_Stack*>(DsPool_Live(DsPool_Get(DS_KIND_STACK), stack))->Size(), 2);

    RValue out = Real(-1);
    EXPECT_EQ(DsStack_Pop(stack, &out), nullptr);
    EXPECT_EQ(TextOf(&out), "two");
    EXPECT_EQ(DsStack_Pop(stack, &out), nullptr);
    EXPECT_EQ(out.real, 1);
    // The output is still overwritten, so the 1 from the previous pop does not linger as if it
    // were a new value.
    EXPECT_EQ(DsStack_Pop(stack, &out), nullptr) << "an empty stack is no error";
    EXPECT_EQ(RValue_Kind(&out), KIND_UNDEFINED);
    Destroy<CDS_Stack>(DS_KIND_STACK, stack);
    // The index and the 1 are plain numbers that hold no reference, so only the values that
    // carried text are released.
    for (RValue* v : {&two, &text, &out}) RValue_Free(v);
}

// A cell outside the grid (negative coordinates too) prints its line while the run-time checks are
// on and is passed over silently while they are off; either way a read gives undefined and a write
// changes nothing. With the checks off a dead grid is no error.
TEST(NativeEntryPoints, GridCellsOutsideTheGrid) {
    const bool checks = g_DsState.runtimeChecks;
    const int32_t grid = DS_CreateGrid(3, 2);
    ASSERT_GE(grid, 0);
    CDS_Grid* made = static_cast<CDS_Grid*>(DsPool_Live(DsPool_Get(DS_KIND_GRID), grid));
    const RValue seven = Real(7);
    // The far corner of a grid 3 wide and 2 high: x runs from 0 to 2 and y from 0 to 1.
    ASSERT_EQ(DsGrid_Set(grid, 2, 1, &seven), nullptr);
    struct Case {
        bool checks;
        int32_t x, y;
        std::string read, write;
    };
    // Width comes first, the same order as the coordinates in the message.
    const std::string size = " - size is [3,2]\n";
    const std::string where = "Grid " + std::to_string(grid) + ", index out of bounds ";
    // 3 and 2 are the first coordinates past each edge. The rows with the checks off expect no
    // output at all.
    const Case cases[] = {
        {true, 3, 0, where + "reading [3,0]" + size, where + "writing [3,0]" + size},
        {true, 0, 2, where + "reading [0,2]" + size, where + "writing [0,2]" + size},
        {true, -1, 0, where + "reading [-1,0]" + size, where + "writing [-1,0]" + size},
        {false, 3, 0, "", ""},
        {false, 0, -1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checks << " " << c.x << "," << c.y);
        SetRuntimeChecks(c.checks);
        // A new capture for each row. The text is taken once after the read and once after the
        // write, so each must have printed exactly its own line.
        ConsoleCapture console;
        RValue out = Real(-1);
        EXPECT_EQ(DsGrid_Get(&out, grid, c.x, c.y), nullptr);
        EXPECT_EQ(RValue_Kind(&out), KIND_UNDEFINED);
        EXPECT_EQ(console.Take(&ErrorConsole), c.read);
        // Being out of bounds is no error for the caller: the answer stays null and the console
        // line is the only sign.
        EXPECT_EQ(DsGrid_Set(grid, c.x, c.y, &seven), nullptr);
        EXPECT_EQ(console.Take(&ErrorConsole), c.write);
        // All six cells are scanned, so a write clamped from [3,0] to [2,0], or wrapped into the
        // next row, would make two sevens.
        int32_t sevens = 0;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) sevens += made->Cell(x, y)->real == 7;
        EXPECT_EQ(sevens, 1) << "only the cell written inside";
        // A valid read right after the refused ones still finds the stored value and replaces the
        // undefined.
        EXPECT_EQ(DsGrid_Get(&out, grid, 2, 1), nullptr);
        EXPECT_EQ(out.real, 7);
    }
    Destroy<CDS_Grid>(DS_KIND_GRID, grid);
    // From here the grid is destroyed and the checks are off. Null comes back although no grid
    // exists, and only the undefined output shows that nothing was read.
    SetRuntimeChecks(false);
    RValue out = Real(-1);
    EXPECT_EQ(DsGrid_Get(&out, grid, 0, 0), nullptr) << "no grid test with the checks off";
    EXPECT_EQ(RValue_Kind(&out), KIND_UNDEFINED);
    EXPECT_EQ(DsGrid_Set(grid, 0, 0, &seven), nullptr);
    // Restores the setting found at the start, since later tests share the flag.
    SetRuntimeChecks(checks);
}

} // namespace
