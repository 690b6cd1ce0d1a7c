/*
 * Runs the script-level stack, queue and priority-queue functions by name and checks their
 * results, their errors and what they give for an empty container. A first test puts the three
 * kinds through the same bad-index calls, then one test per kind follows values in and out.
 * Containers are global and known only by index, so the fixture frees them around each test. The
 * per-kind tests also write a container to text, clear something and read the text back, and they
 * feed the readers a hand-built text in the legacy layout.
 */
#include <string>

#include "data/ds/ds_free_all.h"
#include "ds_builtin_call.h"

// The stack, queue and priority-queue built-ins.
namespace {

class DsSequenceBuiltins : public testing::Test {
protected:
    void SetUp() override { DS_FreeAll(); }
    void TearDown() override { DS_FreeAll(); }
};

TEST_F(DsSequenceBuiltins, BadIndexesAreReportedByEveryKind) {
    for (const char* kind : {"stack", "queue", "priority"}) {
        std::string prefix = std::string("ds_") + kind + "_";
        // The names are glued together from the kind, so "stack" gives ds_stack_create,
        // ds_stack_destroy and so on. The first destroy must succeed without an error; only the
        // repeat reports the bad index.
        int32_t index = CallIndex((prefix + "create").c_str());
        EXPECT_EQ(Call((prefix + "destroy").c_str(), {Real(index)}).error, "");
        EXPECT_EQ(Call((prefix + "destroy").c_str(), {Real(index)}).error, kBadIndex) << "destroyed twice";
        // These calls use the dead index before another container is created, so the outcome does
        // not depend on whether create hands out a freed index again.
        for (const char* name : {"size", "empty", "clear", "write"}) {
            Outcome outcome = Call((prefix + name).c_str(), {Real(index)});
            EXPECT_EQ(outcome.error, kBadIndex) << prefix + name;
            EXPECT_TRUE(outcome.Undefined()) << prefix + name;
        }
        int32_t live = CallIndex((prefix + "create").c_str());
        // Only one container of this kind is alive here, so live + 1 is a bad index. The
        // destination comes first: this call has a bad source, the next a bad destination.
        EXPECT_EQ(Call((prefix + "copy").c_str(), {Real(live), Real(live + 1)}).error, kBadIndex);
        EXPECT_EQ(Call((prefix + "copy").c_str(), {Real(live + 1), Real(live)}).error, kBadIndex);
        // The reads take all their arguments before the index test.
        EXPECT_EQ(Call((prefix + "read").c_str(), {Real(live + 1), Real(0), String("x")}).error,
                  prefix + "read argument 3 incorrect type (string) expecting a " +
                      (std::string(kind) == "priority" ? "Boolean (CVQB)" : "Number (CVQI32)"));
    }
}

TEST_F(DsSequenceBuiltins, Stacks) {
    int32_t stack = CallIndex("ds_stack_create");
    // Arguments are pushed from left to right, so 3 is popped first, 2 is then on top and two
    // values remain.
    Call("ds_stack_push", {Real(stack), Real(1), Real(2), Real(3)});
    EXPECT_EQ(CallReal("ds_stack_size", {Real(stack)}), 3);
    EXPECT_EQ(CallReal("ds_stack_pop", {Real(stack)}), 3) << "the last argument ends on top";
    EXPECT_EQ(CallReal("ds_stack_top", {Real(stack)}), 2);
    EXPECT_EQ(Call("ds_stack_push", {Real(stack)}).error, kBadIndex) << "nothing to push, live stack or not";
    EXPECT_EQ(CallReal("ds_stack_size", {Real(stack)}), 2);

    int32_t copy = CallIndex("ds_stack_create");
    Call("ds_stack_copy", {Real(copy), Real(stack)});
    // Equal texts stand for equal contents in equal order. The text is kept because the stack it
    // describes is cleared next and then refilled from it, after which the pop gives 2 again.
    std::string text = Call("ds_stack_write", {Real(copy)}).Text();
    EXPECT_EQ(text, Call("ds_stack_write", {Real(stack)}).Text());
    Call("ds_stack_clear", {Real(stack)});
    EXPECT_EQ(CallReal("ds_stack_empty", {Real(stack)}), 1);
    EXPECT_TRUE(Call("ds_stack_pop", {Real(stack)}).Undefined());
    EXPECT_TRUE(Call("ds_stack_top", {Real(stack)}).Undefined());
    Call("ds_stack_read", {Real(stack), String(text.c_str())});
    EXPECT_EQ(CallReal("ds_stack_pop", {Real(stack)}), 2);

    // The legacy flag is an integer here: 0.7 truncates to 0 and reads the current layout.
    std::string legacy = Hex().U32(103).U32(1).U32(0).F64(9).Text("old").str();
    // The same text holds both the real 9 and the text "old", so the value on top afterwards shows
    // which layout the reader followed: 9 for the current one, "old" for the legacy one.
    Call("ds_stack_read", {Real(stack), String(legacy.c_str()), Real(0.7)});
    EXPECT_EQ(CallReal("ds_stack_top", {Real(stack)}), 9);
    Call("ds_stack_read", {Real(stack), String(legacy.c_str()), Real(1)});
    EXPECT_EQ(Call("ds_stack_top", {Real(stack)}).Text(), "old");
}

TEST_F(DsSequenceBuiltins, Queues) {
    int32_t queue = CallIndex("ds_queue_create");
    // Unlike a push without values, which reports a bad index even for a live stack, this is
    // accepted, though the index is still tested first.
    EXPECT_EQ(Call("ds_queue_enqueue", {Real(queue)}).error, "") << "nothing to enqueue: quietly nothing";
    EXPECT_EQ(Call("ds_queue_enqueue", {Real(queue + 1)}).error, kBadIndex) << "after the index test";
    Call("ds_queue_enqueue", {Real(queue), Real(1), String("two")});
    EXPECT_EQ(CallReal("ds_queue_head", {Real(queue)}), 1);
    EXPECT_EQ(Call("ds_queue_tail", {Real(queue)}).Text(), "two");
    EXPECT_EQ(CallReal("ds_queue_dequeue", {Real(queue)}), 1);
    EXPECT_EQ(CallReal("ds_queue_size", {Real(queue)}), 1);

    int32_t copy = CallIndex("ds_queue_create");
    Call("ds_queue_copy", {Real(copy), Real(queue)});
    // Emptying the copy must not touch the original. The text written from the original further
    // down still brings "two" back, which a shared store could not do.
    EXPECT_EQ(Call("ds_queue_dequeue", {Real(copy)}).Text(), "two");
    EXPECT_TRUE(Call("ds_queue_dequeue", {Real(copy)}).Undefined()) << "empty";
    EXPECT_TRUE(Call("ds_queue_head", {Real(copy)}).Undefined());
    EXPECT_EQ(CallReal("ds_queue_empty", {Real(copy)}), 1);

    std::string text = Call("ds_queue_write", {Real(queue)}).Text();
    Call("ds_queue_clear", {Real(queue)});
    EXPECT_EQ(CallReal("ds_queue_size", {Real(queue)}), 0);
    Call("ds_queue_read", {Real(copy), String(text.c_str())});
    EXPECT_EQ(Call("ds_queue_head", {Real(copy)}).Text(), "two");

    std::string legacy = Hex().U32(203).U32(1).U32(0).U32(1).U32(0).F64(9).Text("old").str();
    // Any nonzero integer picks the legacy layout, not just 1; the 3 shows that.
    Call("ds_queue_read", {Real(copy), String(legacy.c_str()), Real(3)});
    EXPECT_EQ(Call("ds_queue_head", {Real(copy)}).Text(), "old");
}

TEST_F(DsSequenceBuiltins, PriorityQueues) {
    int32_t queue = CallIndex("ds_priority_create");
    // The delete functions answer 0 on an empty queue while the find functions answer undefined,
    // so a script cannot tell an empty queue from a stored 0 by deleting.
    EXPECT_EQ(CallReal("ds_priority_delete_min", {Real(queue)}), 0) << "an empty queue gives the real 0";
    EXPECT_EQ(CallReal("ds_priority_delete_max", {Real(queue)}), 0);
    EXPECT_TRUE(Call("ds_priority_find_min", {Real(queue)}).Undefined());
    EXPECT_TRUE(Call("ds_priority_find_max", {Real(queue)}).Undefined());

    const char* values[] = {"a", "b", "c", "d"};
    double priorities[] = {5, 9, 9, 1};
    // The queue holds a:5, b:9, c:9 and d:1. The tie at 9 goes to b, and once b is deleted c is
    // the largest, with d the smallest.
    for (int i = 0; i < 4; ++i) Call("ds_priority_add", {Real(queue), String(values[i]), Real(priorities[i])});
    EXPECT_EQ(Call("ds_priority_find_max", {Real(queue)}).Text(), "b") << "of equal priorities the first stored";
    EXPECT_EQ(Call("ds_priority_delete_max", {Real(queue)}).Text(), "b");
    EXPECT_EQ(Call("ds_priority_find_max", {Real(queue)}).Text(), "c");
    EXPECT_EQ(Call("ds_priority_find_min", {Real(queue)}).Text(), "d");
    EXPECT_EQ(CallReal("ds_priority_find_priority", {Real(queue), String("a")}), 5);
    EXPECT_TRUE(Call("ds_priority_find_priority", {Real(queue), String("z")}).Undefined());
    // Priority 0 puts "a" below d's 1, so the next delete_min returns it. Changing the absent "z"
    // must not add it: with b, a and c gone the size is 1, and an added "z" would make it 2.
    Call("ds_priority_change_priority", {Real(queue), String("a"), Real(0)});
    Call("ds_priority_change_priority", {Real(queue), String("z"), Real(100)});
    EXPECT_EQ(Call("ds_priority_delete_min", {Real(queue)}).Text(), "a");
    Call("ds_priority_delete_value", {Real(queue), String("c")});
    EXPECT_EQ(CallReal("ds_priority_size", {Real(queue)}), 1);
    EXPECT_EQ(CallReal("ds_priority_empty", {Real(queue)}), 0);

    int32_t copy = CallIndex("ds_priority_create");
    Call("ds_priority_copy", {Real(copy), Real(queue)});
    std::string text = Call("ds_priority_write", {Real(copy)}).Text();
    Call("ds_priority_clear", {Real(queue)});
    EXPECT_EQ(CallReal("ds_priority_empty", {Real(queue)}), 1);
    Call("ds_priority_read", {Real(queue), String(text.c_str())});
    EXPECT_EQ(Call("ds_priority_find_min", {Real(queue)}).Text(), "d");

    // The legacy flag is a bool here: 0.7 is above 0.5 and reads the legacy layout.
    std::string legacy =
        Hex().U32(503).U32(1).U32(0).F64(1).Text("p").U32(0).F64(2).Text("old").str();
    // A priority need not be a number: in this text "old" is stored under the priority "p", and
    // find_priority returns that text.
    Call("ds_priority_read", {Real(queue), String(legacy.c_str()), Real(0.7)});
    EXPECT_EQ(Call("ds_priority_find_max", {Real(queue)}).Text(), "old");
    EXPECT_EQ(Call("ds_priority_find_priority", {Real(queue), String("old")}).Text(), "p");
}

} // namespace
