/*
 * Pins down the hex text form of the list, stack, queue, priority queue, map and grid: exact
 * bytes, round trips, older layouts, damaged input, pointers and cyclic arrays. Apart from an old
 * colon-separated map form, a text opens with a marker for structure and layout, followed by
 * counts and then value records, each a kind word with a payload that depends on the kind.
 * Expected texts are mostly built with Hex and compared with WriteText; ReadText then fills a
 * structure whose contents are inspected.
 */
#include <cstring>
#include <string>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_fixture.h"
#include "data/ds/text/ds_text.h"
#include "support/console_capture.h"

namespace {

TEST(DsText, ListedTextsAreByteExact) {
    CDS_List list;
    // 2F010000 is 303 with its low byte first, the list marker, and the next eight digits are the
    // count, 0.
    EXPECT_EQ(Take(list.WriteText()), "2F01000000000000");
    RValue one = Real(1);
    list.Add(&one);
    // After marker 303 and count 1 comes one record: kind 0 for a number, then the eight bytes of
    // the double 1.0, which is 3FF0000000000000 with the high byte first.
    EXPECT_EQ(Take(list.WriteText()), "2F0100000100000000000000000000000000F03F");

    CDS_Stack stack;
    RValue id = String("id");
    stack.Push(&id);
    EXPECT_EQ(Take(stack.WriteText()), "670000000100000001000000020000006964");

    // A grid writes column by column.
    RValue a = String("a"), b = String("b");
    CDS_Grid wide(2, 1), tall(1, 2);
    wide.SetCell(0, DS_GRID_SET, 0, 0, &a);
    wide.SetCell(0, DS_GRID_SET, 1, 0, &b);
    tall.SetCell(0, DS_GRID_SET, 0, 0, &a);
    tall.SetCell(0, DS_GRID_SET, 0, 1, &b);
    // Both grids hold a and then b along their only row or column, so the cell records are equal
    // and just the width and height words differ.
    std::string cells = Hex().U32(1).Text("a").U32(1).Text("b").str();
    EXPECT_EQ(Take(wide.WriteText()), Hex().U32(603).U32(2).U32(1).str() + cells);
    EXPECT_EQ(Take(tall.WriteText()), Hex().U32(603).U32(1).U32(2).str() + cells);
    for (RValue* v : {&id, &a, &b}) RValue_Free(v);
}

TEST(DsText, EveryValueKindRoundTrips) {
    CDS_List list;
    RValue text = String("héllo"), array = NewArray(), inner = NewArray();
    RValue seven = Int32(-7);
    ArrayPushValue(&inner, &seven);
    ArrayPushValue(&array, &inner);
    RValue values[] = {Real(2.5), Bool(true), text, array, Pointer(reinterpret_cast<void*>(0x1234)), Int64(-3),
                       Ref(0x7FF8000000000009), Undefined(), Int32(-7)};
    for (const RValue& v : values) list.Add(&v);
    std::string written = Take(list.WriteText());

    CDS_List back;
    ASSERT_TRUE(back.ReadText(written.c_str(), false));
    ASSERT_EQ(back.Size(), 9);
    EXPECT_EQ(back.Get(0)->real, 2.5);
    EXPECT_EQ(back.Get(1)->kind, KIND_BOOL);
    EXPECT_EQ(TextOf(back.Get(2)), "héllo");
    ASSERT_EQ(back.Get(3)->kind, KIND_ARRAY);
    ASSERT_EQ(back.Get(3)->arr->m_length, 1);
    EXPECT_EQ(back.Get(3)->arr->m_items[0].arr->m_items[0].i32, -7);
    EXPECT_EQ(back.Get(4)->kind, KIND_UNDEFINED) << "a pointer has no text form";
    EXPECT_EQ(back.Get(5)->i64, -3);
    EXPECT_EQ(back.Get(6)->kind, KIND_REF);
    // Compared as an integer because these bits form a NaN when taken as a double, and a NaN is
    // unequal even to itself.
    EXPECT_EQ(back.Get(6)->i64, 0x7FF8000000000009);
    EXPECT_EQ(back.Get(7)->kind, KIND_UNDEFINED);
    EXPECT_EQ(back.Get(8)->kind, KIND_INT32);
    // Writing again matches although the pointer came back as undefined, because it had already
    // been written as undefined the first time.
    EXPECT_EQ(Take(back.WriteText()), written);
    EXPECT_NE(back.m_proxy, nullptr) << "an array read from text gives the list its proxy";
    RValue_Free(&text);

    // A mark is not part of the text; a struct has no text form.
    CDS_List marked;
    RValue index = Real(3);
    // The mark is set in the kind word itself, while the expected text below has plain kind 0, so
    // the writer must strip it before it writes the kind.
    index.kind |= RVALUE_MARK_NESTED_MAP;
    RValue object = NewStruct();
    marked.Add(&index);
    marked.Add(&object);
    ConsoleCapture console;
    std::string markedText = Take(marked.WriteText());
    EXPECT_EQ(console.Take(), "Attempting to WriteValue for unsupported type 6\n");
    // The struct leaves its kind word 6 with no payload behind it, so the record still counts
    // towards the 2 and the reader can step over it.
    EXPECT_EQ(markedText, Hex().U32(303).U32(2).U32(0).F64(3).U32(6).str());
    ASSERT_TRUE(back.ReadText(markedText.c_str(), false));
    EXPECT_EQ(console.Take(), "Attempting to ReadValue for unsupported type 6\n");
    EXPECT_EQ(back.Get(0)->kind, KIND_NUMBER);
    EXPECT_EQ(back.Get(1)->kind, KIND_UNDEFINED);
}

TEST(DsText, StructuresRoundTrip) {
    RValue word = String("w");
    CDS_Queue queue;
    for (int i = 0; i < 3; ++i) {
        RValue r = Real(i);
        queue.Enqueue(&r);
    }
    queue.Enqueue(&word);
    RValue out = Undefined();
    // One Dequeue moves the head to 1 and leaves the end at 4, so the text must carry both
    // positions, end first, and not just a count of 3.
    queue.Dequeue(&out);
    std::string queueText = Take(queue.WriteText());
    EXPECT_EQ(queueText.substr(0, 32), Hex().U32(203).U32(4).U32(1).U32(16).str());
    CDS_Queue queueBack;
    ASSERT_TRUE(queueBack.ReadText(queueText.c_str(), false));
    EXPECT_EQ(queueBack.m_head, 1);
    EXPECT_EQ(queueBack.Size(), 3);
    EXPECT_EQ(TextOf(queueBack.Tail()), "w");
    EXPECT_EQ(Take(queueBack.WriteText()), queueText);

    CDS_Priority priority;
    RValue p1 = Real(5), p2 = Real(9);
    priority.Add(&word, &p1);
    priority.Add(&p1, &p2);
    std::string priorityText = Take(priority.WriteText());
    // Both priorities come first, 5 and 9, and then the values in the same order, w and 5. The
    // pair with priority 9 holds the value 5, which is what FindMax gives below.
    EXPECT_EQ(priorityText, Hex().U32(503).U32(2).U32(0).F64(5).U32(0).F64(9).U32(1).Text("w").U32(0).F64(5).str());
    CDS_Priority priorityBack;
    ASSERT_TRUE(priorityBack.ReadText(priorityText.c_str(), false));
    EXPECT_EQ(priorityBack.FindMax()->real, 5);

    CDS_Map map;
    RValue key = String("key");
    map.Add(&key, &word);
    std::string mapText = Take(map.WriteText());
    EXPECT_EQ(mapText, Hex().U32(403).U32(1).U32(1).Text("key").U32(1).Text("w").str());
    CDS_Map mapBack;
    ASSERT_TRUE(mapBack.ReadText(mapText.c_str()));
    EXPECT_EQ(TextOf(&mapBack.Find(&key)->value), "w");

    CDS_Grid grid(2, 2);
    grid.SetCell(0, DS_GRID_SET, 1, 1, &word);
    CDS_Grid gridBack(1, 1);
    ASSERT_TRUE(gridBack.ReadText(Take(grid.WriteText()).c_str(), false));
    EXPECT_EQ(gridBack.m_width, 2);
    EXPECT_EQ(TextOf(gridBack.Cell(1, 1)), "w");

    // Lower-case hex reads like upper-case.
    std::string lower = mapText;
    // Only one digit changes here: the k of key is 6B and becomes 6b, and the rest of this text
    // has no letters.
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    ASSERT_TRUE(mapBack.ReadText(lower.c_str()));
    EXPECT_EQ(mapBack.Size(), 1);
    for (RValue* v : {&word, &key, &out}) RValue_SetUndefined(v);
}

TEST(DsText, WrongMarkersAndOlderLayouts) {
    CDS_List list;
    RValue one = Real(1);
    list.Add(&one);
    CDS_Map map;
    map.Add(&one, &one);
    std::string mapText = Take(map.WriteText());
    std::string listText = Take(list.WriteText());
    // The list checks the marker before it gives up its contents, while the map below is emptied
    // even on a wrong marker, so its old pairs do not survive a failed read.
    EXPECT_FALSE(list.ReadText(mapText.c_str(), false));
    EXPECT_EQ(list.Size(), 1) << "a list reading a map's text is left unchanged";
    EXPECT_FALSE(map.ReadText(listText.c_str()));
    EXPECT_EQ(map.Size(), 0) << "a map reading a list's text is left empty";
    EXPECT_FALSE(map.ReadText("2"));
    EXPECT_FALSE(map.ReadText(nullptr));

    // Marker 302: an array whose row count is 1 is one flat row.
    std::string middle = Hex().U32(302).U32(1).U32(2).U32(1).U32(2).U32(0).F64(4).U32(0).F64(5).str();
    ASSERT_TRUE(list.ReadText(middle.c_str(), false));
    ASSERT_EQ(list.Get(0)->kind, KIND_ARRAY);
    ASSERT_EQ(list.Get(0)->arr->m_length, 2);
    EXPECT_EQ(list.Get(0)->arr->m_items[1].real, 5);
    // Otherwise rows of arrays.
    std::string rows = Hex().U32(302).U32(1).U32(2).U32(2).U32(1).U32(0).F64(4).U32(0).str();
    ASSERT_TRUE(list.ReadText(rows.c_str(), false));
    ASSERT_EQ(list.Get(0)->arr->m_length, 2);
    EXPECT_EQ(list.Get(0)->arr->m_items[0].arr->m_items[0].real, 4);
    EXPECT_EQ(list.Get(0)->arr->m_items[1].arr->m_length, 0);

    // Marker 301: the oldest layout stores no payload for most kinds, and kinds that need one
    // (or carry a structure mark) read as undefined.
    std::string oldest = Hex().U32(301).U32(4).U32(7).U32(0x80000000).U32(6).U32(1).Text("t").str();
    ASSERT_TRUE(list.ReadText(oldest.c_str(), false));
    ASSERT_EQ(list.Size(), 4);
    EXPECT_EQ(list.Get(0)->kind, KIND_INT32);
    EXPECT_EQ(list.Get(1)->kind, KIND_UNDEFINED);
    EXPECT_EQ(list.Get(2)->kind, KIND_UNDEFINED);
    EXPECT_EQ(TextOf(list.Get(3)), "t");

    // The legacy flag: every value is a kind, a real and a text, read as the text.
    std::string legacy = Hex().U32(303).U32(1).U32(0).F64(9).Text("old").str();
    ASSERT_TRUE(list.ReadText(legacy.c_str(), true));
    EXPECT_EQ(TextOf(list.Get(0)), "old");

    // The colon-separated map form: flag digit, key, value; bit 0 a string key, bit 1 a string value.
    ASSERT_TRUE(map.ReadText("1:6964:3FF0000000000000"));
    RValue id = String("id");
    ASSERT_NE(map.Find(&id), nullptr);
    EXPECT_EQ(map.Find(&id)->value.real, 1.0);
    // A comma starts the next pair: flag 3 gives id and hi as strings, flag 0 gives the numbers 2
    // and 3. The earlier value of id is replaced.
    ASSERT_TRUE(map.ReadText("3:6964:6869,0:4000000000000000:4008000000000000"));
    EXPECT_EQ(TextOf(&map.Find(&id)->value), "hi");
    RValue two = Real(2);
    EXPECT_EQ(map.Find(&two)->value.real, 3.0);
    EXPECT_FALSE(map.ReadText("1:69G4:00"));
    EXPECT_EQ(map.Size(), 0);
    // The key has 17 digits, one more than a double takes.
    EXPECT_FALSE(map.ReadText("0:11112222333344445:00"));
    EXPECT_FALSE(map.ReadText("1:6964"));
    RValue_Free(&id);
}

// Hostile texts fail cleanly or read only what they hold.
TEST(DsText, HostileTexts) {
    CDS_List list;
    RValue keep = Real(42);
    list.Add(&keep);
    // Marker 303 and a count of 0xFFFFFFFF with nothing after them: the read succeeds, makes no
    // value and also drops the 42 held before.
    ASSERT_TRUE(list.ReadText("2F010000FFFFFFFF", false));
    EXPECT_EQ(list.Size(), 0) << "a huge count makes no more values than the text holds";
    ASSERT_TRUE(list.ReadText(Hex().U32(303).U32(0x7FFFFFFF).U32(0).F64(1).str().c_str(), false));
    EXPECT_EQ(list.Size(), 1);
    ASSERT_TRUE(list.ReadText(Hex().U32(303).U32(1).U32(2).U32(0xFFFFFFFF).U32(5).str().c_str(), false));
    EXPECT_EQ(list.Get(0)->arr->m_length, 1) << "an array count is bounded the same way";
    // The count is 1 but just one byte of the kind word follows; kind and payload both fall back
    // to 0, which makes the number 0.
    ASSERT_TRUE(list.ReadText("2F0100000100000000", false)) << "a value cut short reads its missing words as 0";
    EXPECT_EQ(list.Size(), 1);
    EXPECT_EQ(list.Get(0)->real, 0);
    // The bad digit is the last one of the count, which still reads as 0. The size of 1 checked
    // further down, after one Add, depends on this.
    ASSERT_TRUE(list.ReadText("2f0100000000000Zjunk", false));

    // Arrays nested past the reader's depth reject the text; the list keeps what it had.
    list.Add(&keep);
    Hex deep;
    deep.U32(303).U32(1);
    for (int i = 0; i < 100000; ++i) deep.U32(2).U32(1);
    deep.U32(0).F64(1);
    EXPECT_FALSE(list.ReadText(deep.c_str(), false));
    EXPECT_EQ(list.Size(), 1);

    // Queues whose head and end do not lie in order inside their slots are rejected.
    CDS_Queue queue;
    queue.Enqueue(&keep);
    // Builds a header of end, head and slot count, then the numbers 0, 1, 2 and so on, so that a
    // value tells which slot it came from.
    auto queueText = [](uint32_t end, uint32_t head, uint32_t slots, int values) {
        Hex text;
        text.U32(203).U32(end).U32(head).U32(slots);
        for (int i = 0; i < values; ++i) text.U32(0).F64(i);
        return text.str();
    };
    EXPECT_FALSE(queue.ReadText(queueText(1, 2, 2, 2).c_str(), false)) << "head past the end";
    EXPECT_FALSE(queue.ReadText(queueText(3, 0, 2, 2).c_str(), false)) << "end past the slots";
    EXPECT_FALSE(queue.ReadText(queueText(2, 0, 4, 1).c_str(), false)) << "end past the slots the text holds";
    EXPECT_FALSE(queue.ReadText(queueText(2, 0xFFFFFFFF, 2, 2).c_str(), false)) << "a negative head";
    EXPECT_FALSE(queue.ReadText(queueText(0x80000000, 0, 2, 2).c_str(), false)) << "a negative end";
    EXPECT_EQ(queue.Size(), 1);
    EXPECT_EQ(queue.Head()->real, 42);
    ASSERT_TRUE(queue.ReadText(queueText(2, 1, 2, 2).c_str(), false));
    EXPECT_EQ(queue.Head()->real, 1);

    // Grids larger than the limit, or than the cells their text holds, are rejected.
    CDS_Grid grid(1, 1);
    // 65536 times 65536 is 2 to the 32nd, which is 0 in 32-bit arithmetic, so the size check must
    // not rely on a wrapped product.
    EXPECT_FALSE(grid.ReadText(Hex().U32(603).U32(65536).U32(65536).str().c_str(), false));
    EXPECT_FALSE(grid.ReadText(Hex().U32(603).U32(1000).U32(1000).U32(0).F64(1).str().c_str(), false));
    EXPECT_EQ(grid.m_width, 1);
    // 0xFFFFFFFF is read as the signed width -1 and accepted as given, so code that walks a grid
    // must cope with a negative side and null cells.
    ASSERT_TRUE(grid.ReadText(Hex().U32(603).U32(0xFFFFFFFF).U32(3).str().c_str(), false));
    EXPECT_EQ(grid.m_width, -1) << "a side of 0 or less gives no cells";
    EXPECT_EQ(grid.m_cells, nullptr);

    // Priority queues make as many pairs as priorities the text holds.
    CDS_Priority priority;
    // Two of the 1000 claimed priorities are present and use up the text, so the size is cut to 2
    // and the values, with nothing left to read, become 0.
    ASSERT_TRUE(priority.ReadText(Hex().U32(503).U32(1000).U32(0).F64(1).U32(0).F64(2).str().c_str(), false));
    EXPECT_EQ(priority.Size(), 2);
    EXPECT_EQ(priority.m_values[1].real, 0);

    CDS_Map map;
    ASSERT_TRUE(map.ReadText(Hex().U32(403).U32(0xFFFFFFFF).U32(0).F64(1).str().c_str()));
    EXPECT_EQ(map.Size(), 1);
}

// A pointer is written as undefined by every structure, wherever it sits, so no address reaches a
// text; and a text that holds a pointer record (a crafted one, or one written before) never makes
// a pointer: the record reads as undefined and the values after it read as written.
TEST(DsText, PointersAreWrittenAsUndefinedAndNeverReadBack) {
    // An address whose bytes would be easy to find in the text.
    void* address = reinterpret_cast<void*>(0x1122334455667788);
    const std::string addressHex = Hex().I64(0x1122334455667788).str();
    RValue pointer = Pointer(address), one = Real(1), holder = NewArray();
    ArrayPushValue(&holder, &pointer);
    ArrayPushValue(&holder, &one);
    const std::string undefinedThenOne = Hex().U32(KIND_UNDEFINED).U32(0).F64(1).str();

    CDS_List list;
    list.Add(&pointer);
    list.Add(&one);
    list.Add(&holder);
    CDS_Stack stack;
    stack.Push(&pointer);
    stack.Push(&one);
    CDS_Queue queue;
    queue.Enqueue(&pointer);
    queue.Enqueue(&one);
    CDS_Priority priority;
    // The pointer is once a value and once a priority, so both sections of the text are covered:
    // priorities 1 and undefined, then values undefined and 1.
    priority.Add(&pointer, &one);
    priority.Add(&one, &pointer);
    CDS_Map map;
    map.Add(&pointer, &one);
    CDS_Grid grid(2, 1);
    grid.SetCell(0, DS_GRID_SET, 0, 0, &pointer);
    grid.SetCell(0, DS_GRID_SET, 1, 0, &one);
    const struct {
        const char* structure;
        std::string text;
        std::string expected; // the whole text, or the part after its counts
    } written[] = {
        {"list", Take(list.WriteText()),
         Hex().U32(303).U32(3).str() + undefinedThenOne + Hex().U32(KIND_ARRAY).U32(2).str() + undefinedThenOne},
        {"stack", Take(stack.WriteText()), Hex().U32(103).U32(2).str() + undefinedThenOne},
        {"priority", Take(priority.WriteText()),
         Hex().U32(503).U32(2).U32(0).F64(1).U32(KIND_UNDEFINED).U32(KIND_UNDEFINED).U32(0).F64(1).str()},
        {"map", Take(map.WriteText()), Hex().U32(403).U32(1).str() + undefinedThenOne},
        {"grid", Take(grid.WriteText()), Hex().U32(603).U32(2).U32(1).str() + undefinedThenOne},
        {"queue", Take(queue.WriteText()), Hex().U32(203).U32(2).U32(0).U32(16).str() + undefinedThenOne},
    };
    for (const auto& w : written) {
        EXPECT_EQ(w.text.find(addressHex), std::string::npos) << w.structure;
        EXPECT_EQ(w.text.substr(0, w.expected.size()), w.expected) << w.structure;
    }

    // Crafted texts: a pointer record in every layout that has one, in every structure and inside
    // an array, followed by a number that must still be read.
    const Hex pointerRecord = Hex().U32(KIND_PTR).I64(0x1122334455667788);
    const std::string thenOne = pointerRecord.str() + Hex().U32(0).F64(1).str();
    ASSERT_TRUE(list.ReadText((Hex().U32(303).U32(3).str() + thenOne + Hex().U32(KIND_ARRAY).U32(2).str() + thenOne).c_str(), false));
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list.Get(0)->kind, KIND_UNDEFINED);
    EXPECT_EQ(list.Get(1)->real, 1);
    ASSERT_EQ(list.Get(2)->kind, KIND_ARRAY);
    ASSERT_EQ(list.Get(2)->arr->m_length, 2);
    EXPECT_EQ(list.Get(2)->arr->m_items[0].kind, KIND_UNDEFINED);
    EXPECT_EQ(list.Get(2)->arr->m_items[1].real, 1);
    // The middle layout stores the same record; the oldest stored the kind alone.
    ASSERT_TRUE(list.ReadText((Hex().U32(302).U32(2).str() + thenOne).c_str(), false));
    EXPECT_EQ(list.Get(0)->kind, KIND_UNDEFINED);
    EXPECT_EQ(list.Get(1)->real, 1);
    // No payload follows the pointer kind here, so skipping eight bytes as in the newer layouts
    // would eat into the number.
    ASSERT_TRUE(list.ReadText(Hex().U32(301).U32(2).U32(KIND_PTR).U32(0).F64(1).c_str(), false));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.Get(0)->kind, KIND_UNDEFINED);
    EXPECT_EQ(list.Get(1)->real, 1);

    ASSERT_TRUE(stack.ReadText((Hex().U32(103).U32(2).str() + thenOne).c_str(), false));
    ASSERT_EQ(stack.Size(), 2);
    EXPECT_EQ(stack.Top()->real, 1);
    RValue popped = Undefined();
    ASSERT_TRUE(stack.Pop(&popped));
    RValue_SetUndefined(&popped);
    EXPECT_EQ(stack.Top()->kind, KIND_UNDEFINED);

    ASSERT_TRUE(queue.ReadText((Hex().U32(203).U32(2).U32(0).U32(2).str() + thenOne).c_str(), false));
    EXPECT_EQ(queue.Head()->kind, KIND_UNDEFINED);
    EXPECT_EQ(queue.Tail()->real, 1);

    ASSERT_TRUE(priority.ReadText((Hex().U32(503).U32(1).str() + thenOne).c_str(), false));
    ASSERT_EQ(priority.Size(), 1);
    EXPECT_EQ(priority.m_priorities[0].kind, KIND_UNDEFINED);
    EXPECT_EQ(priority.m_values[0].real, 1);

    ASSERT_TRUE(map.ReadText((Hex().U32(403).U32(2).str() + thenOne + Hex().U32(0).F64(2).str() + pointerRecord.str()).c_str()));
    RValue two = Real(2), undefinedKey = Undefined();
    ASSERT_NE(map.Find(&undefinedKey), nullptr);
    EXPECT_EQ(map.Find(&undefinedKey)->value.real, 1);
    ASSERT_NE(map.Find(&two), nullptr);
    EXPECT_EQ(map.Find(&two)->value.kind, KIND_UNDEFINED);

    ASSERT_TRUE(grid.ReadText((Hex().U32(603).U32(2).U32(1).str() + thenOne).c_str(), false));
    EXPECT_EQ(grid.Cell(0, 0)->kind, KIND_UNDEFINED);
    EXPECT_EQ(grid.Cell(1, 0)->real, 1);
    RValue_SetUndefined(&holder);
}

// An array inside itself is written once, its repetition as an empty array.
TEST(DsText, ArraysInsideThemselvesAreWrittenOnce) {
    RValue array = NewArray();
    ArrayPushValue(&array, &array);
    ArrayPushValue(&array, &array);
    CDS_List list;
    list.Add(&array);
    ConsoleCapture console;
    std::string text = Take(list.WriteText());
    // The outer array is written with both its items; each item is that same array, already being
    // written, so it becomes kind 2 with length 0.
    EXPECT_EQ(text, Hex().U32(303).U32(1).U32(2).U32(2).U32(2).U32(0).U32(2).U32(0).str());
    EXPECT_NE(console.Output().find("an array inside itself"), std::string::npos);

    // Arrays nested deeper than the reader accepts are cut where it would stop, so the text that
    // is written can always be read back.
    RValue deep = NewArray();
    RefDynamicArrayOfRValue* level = deep.arr;
    // Makes 601 levels with the outermost one. The last check needs kDsTextMaxDepth to be no more
    // than that, so a higher limit calls for more steps here.
    for (int i = 0; i < 600; ++i) {
        RValue next = NewArray();
        RefDynamicArray_Push(level, &next);
        level = next.arr;
    }
    CDS_List nested;
    nested.Add(&deep);
    CDS_List back;
    ASSERT_TRUE(back.ReadText(Take(nested.WriteText()).c_str(), false));
    int32_t depth = 1;
    // Follows the first item down to the empty array left by the cut, counting the outermost as 1.
    for (level = back.Get(0)->arr; level->m_length > 0; level = level->m_items[0].arr) ++depth;
    EXPECT_EQ(depth, kDsTextMaxDepth);
}

} // namespace
