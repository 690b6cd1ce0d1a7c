/*
 * Checks the removal order, storage handling and reference ownership of the stack, queue and
 * priority containers, used directly without the pools. The ownership tests put one counted string
 * into many slots and compare its refCount with the slots holding it, plus one for the test's own
 * variable. They look into the containers' item arrays, so they depend on the storage layout as
 * well as on the results. Each container is also copied onto itself, which has to leave its
 * contents alone.
 */
#include <vector>

#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "ds_fixture.h"

namespace {

TEST(DsStack, LastInFirstOut) {
    CDS_Stack stack;
    RValue out = Undefined();
    EXPECT_FALSE(stack.Pop(&out));
    EXPECT_EQ(stack.Top(), nullptr);
    for (double v : {1.0, 2.0, 3.0}) {
        RValue r = Real(v);
        stack.Push(&r);
    }
    ASSERT_TRUE(stack.Pop(&out));
    EXPECT_EQ(out.real, 3);
    ASSERT_TRUE(stack.Pop(&out));
    EXPECT_EQ(out.real, 2);
    EXPECT_EQ(stack.Top()->real, 1);
    EXPECT_EQ(stack.Size(), 1);
    // A copy that cleared the target before reading the source would lose the one remaining value
    // here.
    stack.Copy(&stack);
    EXPECT_EQ(stack.Size(), 1);
}

// Every slot owns exactly one reference: a pop takes the value out of its slot, a push over a
// popped slot releases nothing twice, and a clear releases each held value once.
TEST(DsStack, SlotsOwnOneReferenceEach) {
    RValue text = String("held");
    RefString* record = text.str;
    CDS_Stack stack;
    stack.Push(&text);
    stack.Push(&text);
    // One reference for the variable and one for each of the two slots.
    EXPECT_EQ(record->refCount, 3);
    RValue out = Undefined();
    stack.Pop(&out);
    EXPECT_EQ(record->refCount, 3) << "the reference moved to the caller";
    EXPECT_EQ(stack.m_items[1].kind, KIND_UNDEFINED);
    RValue other = Real(1);
    stack.Push(&other);
    EXPECT_EQ(record->refCount, 3);
    RValue_SetUndefined(&out);
    // What remains is the variable and slot 0, as slot 1 now holds a number.
    EXPECT_EQ(record->refCount, 2);
    CDS_Stack copy;
    copy.Copy(&stack);
    EXPECT_EQ(record->refCount, 3);
    copy.Clear();
    stack.Clear();
    EXPECT_EQ(record->refCount, 1);
    RValue_Free(&text);
}

TEST(DsQueue, CompactionMovesTheRemainingValuesDown) {
    CDS_Queue queue;
    for (int i = 1; i <= 40; ++i) {
        RValue r = Real(i);
        queue.Enqueue(&r);
    }
    RValue out = Undefined();
    for (int i = 0; i < 17; ++i) queue.Dequeue(&out);
    EXPECT_EQ(queue.m_head, 17) << "above 16 but not above 40 / 2: nothing moves";
    EXPECT_EQ(queue.m_end, 40);
    // Dequeues 18 to 21 follow. At 21 the head is above both 16 and 40 / 2, so the 19 remaining
    // values move down to slot 0.
    for (int i = 0; i < 4; ++i) queue.Dequeue(&out);
    EXPECT_EQ(out.real, 21);
    EXPECT_EQ(queue.m_head, 0);
    EXPECT_EQ(queue.m_end, 19);
    EXPECT_EQ(queue.Head()->real, 22);
    EXPECT_EQ(queue.Tail()->real, 40);
    EXPECT_EQ(queue.Size(), 19);

    CDS_Queue empty;
    EXPECT_FALSE(empty.Dequeue(&out));
    EXPECT_EQ(empty.Head(), nullptr);
    RValue one = Real(5);
    empty.Enqueue(&one);
    // With a single value both ends are the same slot, so the pointers themselves are equal.
    EXPECT_EQ(empty.Tail(), empty.Head());
    empty.Copy(&empty);
    EXPECT_EQ(empty.Size(), 1);
}

TEST(DsQueue, SlotsOwnOneReferenceEach) {
    RValue text = String("queued");
    RefString* record = text.str;
    CDS_Queue queue;
    for (int i = 0; i < 30; ++i) queue.Enqueue(&text);
    EXPECT_EQ(record->refCount, 31);
    RValue out = Undefined();
    queue.Dequeue(&out);
    // Unlike a stack's pop, a dequeue copies: 30 slots, the variable and the output make 32.
    EXPECT_EQ(record->refCount, 32) << "the caller has a copy and the dequeued slot keeps its own";
    RValue_SetUndefined(&out);
    // Dequeue past the compaction: the moved values keep one reference each, the vacated slots none.
    for (int i = 0; i < 16; ++i) {
        // The head goes from 1 to 17, above both 16 and 30 / 2, so the last pass compacts.
        queue.Dequeue(&out);
        RValue_SetUndefined(&out);
    }
    ASSERT_EQ(queue.m_head, 0) << "compacted";
    int held = 0;
    // Scans the whole allocation and not just the live range, so a string left in a vacated slot
    // is counted too.
    for (int32_t i = 0; i < queue.m_allocated; ++i) held += queue.m_items[i].kind == KIND_STRING ? 1 : 0;
    EXPECT_EQ(record->refCount, held + 1);
    queue.Clear();
    EXPECT_EQ(record->refCount, 1);
    for (int i = 0; i < 3; ++i) queue.Enqueue(&text);
    EXPECT_EQ(record->refCount, 4) << "a cleared queue reuses its storage";
    queue.Clear();
    EXPECT_EQ(record->refCount, 1);
    RValue_Free(&text);
}

// Empties the queue by repeated removal and returns the values in the order they came out. It
// reads them as reals, so the queue must hold only numbers.
std::vector<double> Drain(CDS_Priority* queue, bool max) {
    std::vector<double> values;
    RValue out = Undefined();
    while (!queue->Empty()) {
        if (max)
            queue->DeleteMax(&out);
        else
            queue->DeleteMin(&out);
        values.push_back(out.real);
    }
    return values;
}

TEST(DsPriority, TiesGoToTheEarlierStoredPair) {
    CDS_Priority queue;
    // Values a, b, c, d as 1 to 4 with priorities 5, 9, 9, 1.
    double priorities[] = {5, 9, 9, 1};
    for (int i = 0; i < 4; ++i) {
        RValue value = Real(i + 1), priority = Real(priorities[i]);
        queue.Add(&value, &priority);
    }
    // Values 2 and 3 share priority 9, and 2 sits in the lower slot.
    EXPECT_EQ(queue.FindMax()->real, 2) << "b";
    RValue out = Undefined();
    // The last pair fills the hole, leaving values 1, 4, 3 with priorities 5, 1, 9. Storage is not
    // sorted, and ties follow the slot order after such moves.
    queue.DeleteMax(&out);
    EXPECT_EQ(out.real, 2);
    EXPECT_EQ(queue.m_values[1].real, 4) << "d moved into b's place";
    EXPECT_EQ(queue.m_values[3].kind, KIND_UNDEFINED) << "the old last slots hold nothing";
    EXPECT_EQ(queue.FindMax()->real, 3) << "c";
    EXPECT_EQ(queue.FindMin()->real, 4) << "d";

    RValue absent = Real(42), priority = Real(100);
    // Had the absent value been added with priority 100, it would now be the maximum.
    queue.ChangePriority(&absent, &priority);
    EXPECT_EQ(queue.FindMax()->real, 3);
    RValue a = Real(1);
    queue.ChangePriority(&a, &priority);
    EXPECT_EQ(queue.FindMax()->real, 1);
    EXPECT_EQ(queue.FindPriority(&a)->real, 100);
    EXPECT_EQ(queue.FindPriority(&absent), nullptr);
    queue.DeleteValue(&a);
    EXPECT_EQ(Drain(&queue, true), (std::vector<double>{3, 4}));

    CDS_Priority empty;
    EXPECT_EQ(empty.FindMin(), nullptr);
    RValue result = Undefined();
    // An empty queue gives the number 0, not undefined.
    empty.DeleteMin(&result);
    EXPECT_EQ(result.kind, KIND_NUMBER);
    EXPECT_EQ(result.real, 0);

    CDS_Priority ints;
    RValue intOne = Int32(1), p = Real(3);
    ints.Add(&intOne, &p);
    EXPECT_NE(ints.FindPriority(&a), nullptr) << "the int32 1 is found with the real 1.0";
    ints.Copy(&ints);
    EXPECT_EQ(ints.Size(), 1);
}

TEST(DsPriority, SlotsOwnOneReferenceEach) {
    RValue text = String("pair");
    RefString* record = text.str;
    CDS_Priority queue;
    // Each pass stores the string once as a value and once as a priority, so both arrays are
    // checked: 10 slots and the variable make 11.
    for (int i = 0; i < 5; ++i) {
        RValue priority = Real(i);
        queue.Add(&text, &priority);
        queue.Add(&priority, &text);
    }
    EXPECT_EQ(record->refCount, 11);
    RValue out = Undefined();
    queue.DeleteMin(&out);
    RValue_SetUndefined(&out);
    queue.DeleteMax(&out);
    RValue_SetUndefined(&out);
    RValue zero = Real(0);
    queue.DeleteValue(&zero);
    // Which pairs left depends on how text and numbers compare, so the expected count is taken
    // from the slots themselves.
    int held = 0;
    for (int32_t i = 0; i < queue.m_capacity; ++i)
        held += (queue.m_values[i].kind == KIND_STRING) + (queue.m_priorities[i].kind == KIND_STRING);
    EXPECT_EQ(record->refCount, held + 1);
    CDS_Priority copy;
    copy.Copy(&queue);
    // The copy takes its own reference for every string slot, while the variable still counts
    // once.
    EXPECT_EQ(record->refCount, 2 * held + 1);
    copy.Clear();
    queue.Clear();
    EXPECT_EQ(record->refCount, 1);
    RValue_Free(&text);
}

} // namespace
