#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "debugger/debug_wire.h"
#include "debugger/link/debug_link.h"
#include "script/values/ref_string.h"

namespace {

enum : uint32_t { kList = 0, kMap = 1, kStack = 2, kQueue = 3, kPriority = 4, kGrid = 5 };

RValue Real(double number) {
    RValue value;
    RValue_InitUndefined(&value);
    RValue_SetReal(&value, number);
    return value;
}

// A real as the debugger writes a value: kind word 0, then the f64.
Le& RealValue(Le& le, double number) { return le.U32(0).F64(number); }

// Every structure a test makes sits in its pool, and every pool is emptied around each test.
class DebugDataStructures : public ::testing::Test {
protected:
    void SetUp() override {
        DS_FreeAll();
        DebugLink_Reset();
    }
    void TearDown() override {
        DS_FreeAll();
        DebugLink_Reset();
    }

    static int32_t Place(int32_t poolKind, void* structure) {
        DsPool* pool = DsPool_Get(poolKind);
        const int32_t index = DsPool_AllocIndex(pool);
        pool->slots[index] = structure;
        return index;
    }
    static int32_t ListOf(int32_t count, double first = 0) {
        auto* list = new CDS_List();
        for (int32_t i = 0; i < count; ++i) {
            RValue value = Real(first + i);
            list->Add(&value);
        }
        return Place(DS_KIND_LIST, list);
    }
    static CDS_List* ListAt(int32_t index) { return static_cast<CDS_List*>(DsPool_Live(DsPool_Get(DS_KIND_LIST), index)); }
    // Cell (x, y) holds 100 x + y.
    static int32_t GridOf(int32_t width, int32_t height) {
        const int32_t index = DS_CreateGrid(width, height);
        auto* grid = static_cast<CDS_Grid*>(DsPool_Live(DsPool_Get(DS_KIND_GRID), index));
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t y = 0; y < height; ++y) RValue_SetReal(grid->Cell(x, y), 100.0 * x + y);
        }
        return index;
    }

    // The command 13 reply for one request.
    static std::vector<uint8_t> Page(uint32_t kind, int32_t index, int32_t start) {
        return BodyOf(13, Le().U32(1).U32(kind).S32(index).S32(start));
    }
    // The command 17 request with a real.
    static bool SetReal(uint32_t kind, int32_t index, int32_t position, int32_t row, double number) {
        return BodyOf(17, Le().U32(kind).S32(index).S32(position).S32(row).U32(0).F64(number)) == Le().U32(1).Get();
    }
};

// A list of 60 paged from several starts: a negative start asks for everything, which is more than
// a page, so nothing; a page is at most 50; a start at or past the end gives none.
TEST_F(DebugDataStructures, ListPagesFollowTheStart) {
    const int32_t index = ListOf(60);
    struct Case {
        int32_t start;
        uint32_t echoed;
        int32_t first;
        int32_t count;
    };
    for (const Case& c : {Case{-1, 0, 0, 0}, Case{0, 0, 0, 50}, Case{50, 50, 50, 10}, Case{59, 59, 59, 1},
                          Case{60, 60, 0, 0}, Case{70, 70, 0, 0}}) {
        SCOPED_TRACE(c.start);
        Le expected;
        expected.U32(1).U32(kList).S32(index).U32(c.echoed).U32(60).U32(static_cast<uint32_t>(c.count));
        for (int32_t i = 0; i < c.count; ++i) RealValue(expected, c.first + i);
        EXPECT_EQ(Page(kList, index, c.start), expected.Get());
    }
    // A short list is sent whole for a negative start.
    const int32_t small = ListOf(3, 7);
    Le expected;
    expected.U32(1).U32(kList).S32(small).U32(0).U32(3).U32(3);
    for (double v : {7.0, 8.0, 9.0}) RealValue(expected, v);
    EXPECT_EQ(Page(kList, small, -1), expected.Get());
}

// Grids are sent by column: all of them for a negative start while the grid has at most 400
// cells, else one column from the start.
TEST_F(DebugDataStructures, GridPagesAreColumns) {
    struct Case {
        int32_t width;
        int32_t height;
        int32_t start;
        int32_t first;
        int32_t columns;
    };
    for (const Case& c : {Case{20, 20, -1, 0, 20}, Case{21, 20, -1, 0, 0}, Case{20, 20, 3, 3, 1},
                          Case{20, 20, 19, 19, 1}, Case{20, 20, 20, 0, 0}, Case{4, 2, 0, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " from " << c.start);
        const int32_t index = GridOf(c.width, c.height);
        Le expected;
        expected.U32(1).U32(kGrid).S32(index).U32(c.start < 0 ? 0 : static_cast<uint32_t>(c.start));
        expected.U32(static_cast<uint32_t>(c.width)).U32(static_cast<uint32_t>(c.height)).U32(static_cast<uint32_t>(c.columns));
        for (int32_t x = c.first; x < c.first + c.columns; ++x) {
            for (int32_t y = 0; y < c.height; ++y) RealValue(expected, 100.0 * x + y);
        }
        EXPECT_EQ(Page(kGrid, index, c.start), expected.Get());
    }
}

// Stacks from the top, queues from the head (a dequeued value is gone), maps in iteration order
// with keys, priority queues with their priorities in storage order.
TEST_F(DebugDataStructures, EachKindPagesInItsOwnOrder) {
    auto* stack = new CDS_Stack();
    auto* queue = new CDS_Queue();
    auto* priority = new CDS_Priority();
    auto* map = new CDS_Map();
    for (double v : {1.0, 2.0, 3.0}) {
        RValue value = Real(v);
        RValue weight = Real(10 - v);
        RValue key = Real(v * 11);
        stack->Push(&value);
        queue->Enqueue(&value);
        priority->Add(&value, &weight);
        map->Add(&key, &value);
    }
    RValue out = Real(0);
    queue->Dequeue(&out);
    const int32_t stackIndex = Place(DS_KIND_STACK, stack);
    const int32_t queueIndex = Place(DS_KIND_QUEUE, queue);
    const int32_t priorityIndex = Place(DS_KIND_PRIORITY, priority);
    const int32_t mapIndex = DS_AddMap(map);

    Le stackPage;
    stackPage.U32(1).U32(kStack).S32(stackIndex).U32(1).U32(3).U32(2);
    RealValue(RealValue(stackPage, 2), 1);
    EXPECT_EQ(Page(kStack, stackIndex, 1), stackPage.Get());

    Le queuePage;
    queuePage.U32(1).U32(kQueue).S32(queueIndex).U32(0).U32(2).U32(2);
    RealValue(RealValue(queuePage, 2), 3);
    EXPECT_EQ(Page(kQueue, queueIndex, -1), queuePage.Get());

    Le priorityPage;
    priorityPage.U32(1).U32(kPriority).S32(priorityIndex).U32(1).U32(3).U32(2);
    RealValue(priorityPage, 2).F64(8);
    RealValue(priorityPage, 3).F64(7);
    EXPECT_EQ(Page(kPriority, priorityIndex, 1), priorityPage.Get());

    Le mapPage;
    mapPage.U32(1).U32(kMap).S32(mapIndex).U32(1).U32(3).U32(2);
    int32_t position = 0;
    for (auto* element = map->FirstElement(); element != nullptr; element = map->NextElement(element), ++position) {
        if (position < 1) continue;
        RealValue(RealValue(mapPage, element->value->key.real), element->value->value.real);
    }
    EXPECT_EQ(Page(kMap, mapIndex, 1), mapPage.Get());
}

// A structure that does not exist writes the missing word in place of its page; a kind the
// debugger does not know writes nothing after the echo; a count is cut to what the request holds.
TEST_F(DebugDataStructures, MissingStructuresAnswerTheMissingWord) {
    const int32_t freed = ListOf(2);
    delete ListAt(freed);
    DsPool_Clear(DsPool_Get(DS_KIND_LIST), freed);
    struct Case {
        uint32_t kind;
        int32_t index;
    };
    for (const Case& c : {Case{kList, freed}, Case{kList, -1}, Case{kList, 1000}, Case{kMap, 0}, Case{kStack, 0},
                          Case{kQueue, 5}, Case{kPriority, 0}, Case{kGrid, 0}}) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.index);
        EXPECT_EQ(Page(c.kind, c.index, 0), Le().U32(1).U32(c.kind).S32(c.index).U32(0).U32(0xFFFFFFFF).Get());
    }
    EXPECT_EQ(Page(6, 0, -4), Le().U32(1).U32(6).U32(0).U32(0).Get());
    EXPECT_EQ(BodyOf(13, Le().U32(5).U32(kList).S32(-1).S32(2)),
              Le().U32(1).U32(kList).S32(-1).U32(2).U32(0xFFFFFFFF).Get());
}

// Command 17 over every kind: a cell inside the structure takes the value, one outside it (or a
// structure that does not exist) is refused and nothing changes.
TEST_F(DebugDataStructures, CellsAreSetInsideTheStructureOnly) {
    auto* queue = new CDS_Queue();
    auto* stack = new CDS_Stack();
    auto* priority = new CDS_Priority();
    auto* map = new CDS_Map();
    for (double v : {1.0, 2.0, 3.0}) {
        RValue value = Real(v);
        RValue key = Real(v * 11);
        queue->Enqueue(&value);
        stack->Push(&value);
        priority->Add(&value, &value);
        map->Add(&key, &value);
    }
    const int32_t listIndex = ListOf(3);
    const int32_t queueIndex = Place(DS_KIND_QUEUE, queue);
    const int32_t stackIndex = Place(DS_KIND_STACK, stack);
    const int32_t priorityIndex = Place(DS_KIND_PRIORITY, priority);
    const int32_t mapIndex = DS_AddMap(map);
    const int32_t gridIndex = GridOf(4, 2);
    auto* grid = static_cast<CDS_Grid*>(DsPool_Live(DsPool_Get(DS_KIND_GRID), gridIndex));
    DsMapEntry* second = map->NextElement(map->FirstElement())->value;
    const double secondKey = second->key.real;

    struct Case {
        const char* name;
        uint32_t kind;
        int32_t index;
        int32_t position;
        int32_t row;
        const RValue* cell; // the slot that must take the value, or null when refused
    };
    const Case cases[] = {
            {"queue past its end", kQueue, queueIndex, 3, 0, nullptr},
            {"queue from the head", kQueue, queueIndex, 2, 0, &queue->m_items[2]},
            {"list", kList, listIndex, 1, 0, ListAt(listIndex)->Get(1)},
            {"list negative", kList, listIndex, -1, 0, nullptr},
            {"stack from the top", kStack, stackIndex, 0, 0, &stack->m_items[2]},
            {"stack past its end", kStack, stackIndex, 3, 0, nullptr},
            {"priority value", kPriority, priorityIndex, 1, 0, &priority->m_values[1]},
            {"map value by position", kMap, mapIndex, 1, 0, &second->value},
            {"map past its end", kMap, mapIndex, 3, 0, nullptr},
            {"grid cell", kGrid, gridIndex, 3, 1, grid->Cell(3, 1)},
            {"grid column outside", kGrid, gridIndex, 4, 0, nullptr},
            {"grid row outside", kGrid, gridIndex, 0, 2, nullptr},
            {"grid negative row", kGrid, gridIndex, 0, -1, nullptr},
            {"missing list", kList, listIndex + 5, 0, 0, nullptr},
            {"unknown kind", 6, 0, 0, 0, nullptr},
    };
    double number = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        number += 1;
        const double before = c.cell != nullptr ? c.cell->real : 0;
        EXPECT_EQ(SetReal(c.kind, c.index, c.position, c.row, number), c.cell != nullptr);
        if (c.cell != nullptr) {
            EXPECT_EQ(RValue_Kind(c.cell), static_cast<uint32_t>(KIND_NUMBER));
            EXPECT_EQ(c.cell->real, number);
            EXPECT_NE(before, number);
        }
    }
    // Nothing refused changed: the queue, the stack and the grid keep their sizes and values.
    EXPECT_EQ(queue->Size(), 3);
    EXPECT_EQ(queue->m_items[0].real, 1.0);
    EXPECT_EQ(stack->m_items[0].real, 1.0);
    EXPECT_EQ(ListAt(listIndex)->Size(), 3);
    EXPECT_EQ(ListAt(listIndex)->Get(0)->real, 0.0);
    EXPECT_EQ(grid->Cell(0, 0)->real, 0.0);
    // The map's key stays, and the priority stays with its pair.
    EXPECT_EQ(second->key.real, secondKey);
    EXPECT_EQ(priority->m_priorities[1].real, 2.0);
}

// A string cell comes as a blob, with or without its zero; a blob longer than the request takes
// what the request holds.
TEST_F(DebugDataStructures, StringCellsComeFromTheBlob) {
    const int32_t index = ListOf(3);
    struct Case {
        std::vector<uint8_t> blob;
        uint32_t length;
        const char* text;
    };
    const Case cases[] = {
            {{'a', 'b', 'c', 0}, 4, "abc"},
            {{'x', 'y'}, 2, "xy"},
            {{'h', 'i', 0, 'z'}, 4, "hi"},
            {{'e', 'n', 'd'}, 1000, "end"},
            {{}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BodyOf(17, Le().U32(kList).S32(index).S32(2).S32(0).U32(1).U32(c.length).Raw(c.blob)), Le().U32(1).Get());
        const RValue* cell = ListAt(index)->Get(2);
        ASSERT_EQ(RValue_Kind(cell), static_cast<uint32_t>(KIND_STRING));
        EXPECT_STREQ(RValue_GetText(cell), c.text);
    }
    // A string replaced by a number releases the string (checked under the address sanitizer).
    EXPECT_TRUE(SetReal(kList, index, 2, 0, 4));
    EXPECT_EQ(ListAt(index)->Get(2)->real, 4.0);
}

} // namespace
