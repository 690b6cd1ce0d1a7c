/*
 * Calls the data-structure built-ins by name through Call, and the by-index services for engine
 * code directly, and checks that the two see the same structures. The pools are shared by the
 * whole program, so every test after the first begins and ends with DS_FreeAll; that is what lets
 * a test expect exact live counts or use index 0. Errors arrive in two ways: Call records a raised
 * message in its Outcome, while direct service calls go through RaisedError. The precision and the
 * choice of grid accessors are settings outside any one structure, and the tests that change them
 * set them again before they finish.
 */
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

#include "data/data_hooks.h"
#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_priority.h"
#include "data/ds/containers/ds_queue.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_builtin_tables.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_queue_services.h"
#include "ds_builtin_call.h"
#include "support/console_capture.h"
#include "support/saved_floor_hooks.h"

namespace {

// The secure map forms take their JSON from the file built-ins: without them installed they say so
// and do nothing.
TEST(DsBuiltins, SecureMapFormsNeedTheJsonForms) {
    SavedFloorHooks saved;
    DataHooks_Reset();
    for (const char* name :
         {"ds_map_secure_save", "ds_map_secure_load", "ds_map_secure_load_buffer", "ds_map_secure_save_buffer"}) {
        Outcome outcome = Call(name, {Real(0), String("file.dat")});
        // The message starts with the built-in's own name, so each of the four forms has to report
        // for itself.
        EXPECT_EQ(outcome.error, std::string(name) + " is not available yet");
    }
}

// The counts are not enforced at calls: a call that passes fewer values than a built-in reads (a
// damaged package) must not read past them. The arguments sit in a block of exactly their size,
// so the sanitizer build sees any read beyond it; with none at all the block is null.
TEST(DsBuiltins, CallsWithTooFewArgumentsReadNothingMissing) {
    DS_FreeAll();
    EnsureDsBuiltins();
    // Puts a live structure at index 0 of every pool. The calls below pass only zeros, and without
    // a structure there a built-in would stop at the bad index before it came to its missing
    // arguments.
    auto liveAtZero = [] {
        // The grid has no entry because its creator needs a size. Kinds below the grid therefore
        // sit at kind - 1, and kinds above it close the gap at kind - 2.
        const char* creators[] = {"ds_map_create", "ds_list_create", "ds_stack_create",
                                  "ds_queue_create", "ds_priority_create"};
        for (int32_t kind = DS_KIND_FIRST; kind <= DS_KIND_LAST; ++kind) {
            if (DsPool_Live(DsPool_Get(kind), 0) != nullptr) continue;
            if (kind == DS_KIND_GRID)
                Call("ds_grid_create", {Real(2), Real(2)});
            else
                Call(creators[kind < DS_KIND_GRID ? kind - 1 : kind - 2]);
        }
    };
    // Qualified: the suites of the list, map and grid built-ins have fixtures of these names.
    for (std::span<const BuiltinRow> family : {::DsCommonBuiltins(), ::DsStackBuiltins(), ::DsQueueBuiltins(),
                                               ::DsListBuiltins(), ::DsMapBuiltins(), ::DsPriorityBuiltins(),
                                               ::DsGridBuiltins()}) {
        for (const BuiltinRow& row : family) {
            // A negative count gives no limit to go by, so such a row is tried with 0 and 1
            // values. A row with a count of 3 is tried with 0, 1 and 2, always short of what it
            // reads.
            int32_t most = row.argumentCount < 0 ? 2 : row.argumentCount;
            for (int32_t given = 0; given < most; ++given) {
                // Repeated before each call, so that a built-in which destroys or frees something
                // cannot leave the next one without its structure.
                liveAtZero();
                std::vector<RValue> args(static_cast<size_t>(given), Real(0));
                args.shrink_to_fit();
                // The outcome is not examined: Call catches a raised runtime error, and an error
                // is as good an answer here as a result. What counts is that no read goes beyond
                // the given values.
                Call(row.name, args);
            }
        }
    }
    // The message numbers arguments from 1, so with the grid and x given, the missing y is
    // argument 3, and it reads as undefined.
    Outcome missing = Call("ds_grid_get", {Real(0), Real(1)});
    EXPECT_EQ(missing.error, "ds_grid_get argument 3 incorrect type (undefined) expecting a Number (CVQI32)");
    DS_FreeAll();
}

TEST(DsBuiltins, ExistsAnswersForEveryKindAndIndex) {
    DS_FreeAll();
    EXPECT_EQ(CallReal("ds_exists", {Real(0), Real(DS_KIND_MAP)}), 0);
    int32_t map = CallIndex("ds_map_create");
    EXPECT_EQ(CallReal("ds_exists", {Real(map), Real(DS_KIND_MAP)}), 1);
    EXPECT_EQ(CallReal("ds_exists", {Real(map), Real(DS_KIND_LIST)}), 0) << "another kind's pool";
    Call("ds_map_destroy", {Real(map)});
    EXPECT_EQ(CallReal("ds_exists", {Real(map), Real(DS_KIND_MAP)}), 0);
    int32_t grid = CallIndex("ds_grid_create", {Real(1), Real(1)});
    EXPECT_EQ(CallReal("ds_exists", {Real(grid), Real(DS_KIND_GRID)}), 1);
    // Kinds 0, 7 and -1 have no pool to look in, so the answer must be 0 whatever the index, even
    // one as large as 1 << 30.
    for (int32_t index : {-1, 0, 1, 16, 1 << 30})
        for (int32_t kind : {0, 7, -1}) EXPECT_EQ(CallReal("ds_exists", {Real(index), Real(kind)}), 0) << kind;
    EXPECT_EQ(CallReal("ds_exists", {Real(grid + 1), Real(DS_KIND_GRID)}), 0) << "at the count";
    DS_FreeAll();
}

TEST(DsBuiltins, SetPrecisionKeepsTheAbsoluteValueForKeysAndFinds) {
    DS_FreeAll();
    Outcome set = Call("ds_set_precision", {Real(-0.001)});
    EXPECT_TRUE(set.Undefined());
    EXPECT_EQ(DS_GetPrecision(), 0.001);
    // The walks compare keys without hashing them (a lookup hashes the key's bits first).
    int32_t map = CallIndex("ds_map_create", {Real(1)});
    Call("ds_map_add", {Real(map), Real(1.0), String("one")});
    Call("ds_map_add", {Real(map), String("b"), Real(2)});
    // 1.0005 is 0.0005 away from the stored key, inside the precision of 0.001, so the walk finds
    // 1.0 and returns the key after it. 1.002 is 0.002 away and matches nothing.
    EXPECT_EQ(Call("ds_map_find_next", {Real(map), Real(1.0005)}).Text(), "b");
    EXPECT_TRUE(Call("ds_map_find_next", {Real(map), Real(1.002)}).Undefined());
    int32_t list = CallIndex("ds_list_create");
    Call("ds_list_add", {Real(list), Real(7)});
    EXPECT_EQ(CallReal("ds_list_find_index", {Real(list), Real(7.0009)}), 0);
    Call("ds_set_precision", {Real(1e-08)});
    // The same search now misses, as 0.0009 is more than 1e-08: a find uses the precision in force
    // when it is called, not the one from when the value was added.
    EXPECT_EQ(CallReal("ds_list_find_index", {Real(list), Real(7.0009)}), -1);
    DS_FreeAll();
}

// With the run-time checks off, ds_grid_get and ds_grid_set test nothing and print nothing; a
// missing grid or a cell outside it is still never reached.
TEST(DsBuiltins, GridAccessorsFollowTheRuntimeChecks) {
    DS_FreeAll();
    ConsoleCapture consoles;
    int32_t grid = CallIndex("ds_grid_create", {Real(3), Real(2)});
    Call("ds_grid_set", {Real(grid), Real(2), Real(1), String("cell")});

    DS_SelectGridAccessors(false);
    EXPECT_EQ(Call("ds_grid_get", {Real(grid), Real(2), Real(1)}).Text(), "cell");
    Call("ds_grid_set", {Real(grid), Real(0), Real(0), Real(9)});
    EXPECT_EQ(CallReal("ds_grid_get", {Real(grid), Real(0), Real(0)}), 9);
    // The grid is 3 by 2, so x runs from 0 to 2 and y from 0 to 1. The pairs step just past each
    // limit, below zero, and far outside on both axes.
    for (auto [x, y] : {std::pair{3, 0}, {-1, 0}, {0, 2}, {100000, 100000}}) {
        EXPECT_TRUE(Call("ds_grid_get", {Real(grid), Real(x), Real(y)}).Undefined());
        Call("ds_grid_set", {Real(grid), Real(x), Real(y), Real(5)});
    }
    Outcome missing = Call("ds_grid_get", {Real(grid + 5), Real(0), Real(0)});
    EXPECT_EQ(missing.error, "");
    EXPECT_TRUE(missing.Undefined());
    EXPECT_EQ(Call("ds_grid_set", {Real(-1), Real(0), Real(0), Real(1)}).error, "");
    EXPECT_EQ(consoles.Error(), "");
    // The region covers x 0 to 1 and y 0 to 1, which leaves out the text cell at 2,1. Its only
    // nonzero cell is the 9 at 0,0, so a stray 5 landing in any of the four would change the sum.
    EXPECT_EQ(CallReal("ds_grid_get_sum", {Real(grid), Real(0), Real(0), Real(1), Real(1)}), 9)
        << "no write went astray";

    // With the checks back on, the same kinds of access are no longer silent: a cell outside still
    // reads as undefined but prints a line, and a missing grid raises an error.
    DS_SelectGridAccessors(true);
    EXPECT_TRUE(Call("ds_grid_get", {Real(grid), Real(3), Real(0)}).Undefined());
    EXPECT_EQ(consoles.Error(), "Grid 0, index out of bounds writing [3,0] - size is [3,2]\n");
    EXPECT_EQ(Call("ds_grid_get", {Real(grid + 5), Real(0), Real(0)}).error, kBadIndex);
    DS_FreeAll();
}

TEST(DsPoolServices, ListsCountsSlotsAndNewGrids) {
    DS_FreeAll();
    // Counts are high-water marks: earlier tests in this program may have raised them.
    int32_t handedOut = std::max(DsPool_Get(DS_KIND_LIST)->count, 3);
    int32_t lists[3];
    for (int32_t& list : lists) list = CallIndex("ds_list_create");
    Call("ds_list_destroy", {Real(lists[1])});
    int32_t slots = -1;
    // The return value counts live structures, while slots receives the pool's count, which
    // destroying a list does not lower. Three created and one destroyed give 2 live.
    EXPECT_EQ(DS_CountLists(&slots), 2) << "live lists";
    EXPECT_EQ(slots, handedOut) << "indexes handed out";
    EXPECT_EQ(DS_CountMaps(&slots), 0);
    EXPECT_EQ(DS_GetList(lists[0]), DsPool_Get(DS_KIND_LIST)->slots[lists[0]]);
    EXPECT_EQ(RaisedError([&] { DS_GetList(lists[1]); }), kBadIndex) << "a freed slot";
    EXPECT_EQ(RaisedError([&] { DS_GetList(3); }), kBadIndex) << "at the count";
    EXPECT_EQ(RaisedError([&] { DS_GetList(-1); }), kBadIndex);

    // A new list takes the freed slot.
    int32_t index = DS_AddList(new CDS_List());
    EXPECT_EQ(index, lists[1]);
    // The list handed to DS_AddList is now an ordinary pool entry that the built-ins reach by its
    // index.
    EXPECT_EQ(CallReal("ds_list_size", {Real(index)}), 0);

    int32_t grid = DS_CreateGrid(4, 3);
    EXPECT_EQ(CallReal("ds_grid_width", {Real(grid)}), 4);
    EXPECT_EQ(CallReal("ds_grid_height", {Real(grid)}), 3);
    int32_t count = -1;
    void** grids = DS_GetGridPool(&count);
    EXPECT_EQ(count, DsPool_Get(DS_KIND_GRID)->count);
    EXPECT_GT(count, grid);
    // 3,2 is the last cell of a 4 by 3 grid; it already holds a number although nothing has been
    // written to it.
    EXPECT_EQ(static_cast<CDS_Grid*>(grids[grid])->Cell(3, 2)->kind, KIND_NUMBER);
    EXPECT_EQ(DS_CountGrids(&slots), 1);

    int32_t stack = CallIndex("ds_stack_create");
    int32_t queue = CallIndex("ds_queue_create");
    int32_t priority = CallIndex("ds_priority_create");
    EXPECT_NE(DS_GetStackPool(&count)[stack], nullptr);
    EXPECT_NE(DS_GetQueuePool(&count)[queue], nullptr);
    EXPECT_NE(DS_GetPriorityPool(&count)[priority], nullptr);
    EXPECT_EQ(DS_CountStacks(&slots) + DS_CountQueues(&slots) + DS_CountPriorities(&slots), 3);
    DS_FreeAll();
}

TEST(DsPoolServices, QueuesByIndexForEngineCode) {
    DS_FreeAll();
    int32_t queue = DsQueue_Create();
    EXPECT_EQ(CallReal("ds_exists", {Real(queue), Real(DS_KIND_QUEUE)}), 1);
    int marker = 0;
    // Each value is a pair of a number and a text. A null text means the number is queued, so the
    // first pair gives 1.5; otherwise the text is queued and the 0.0 beside it is ignored.
    DsQueue_EnqueueValues(queue, 2, 1.5, static_cast<const char*>(nullptr), 0.0, "text");
    // The same pairing with a pointer in place of the text: the null one queues 2.5, the other
    // queues the address of marker.
    DsQueue_EnqueuePointers(queue, 2, 2.5, static_cast<void*>(nullptr), 0.0, static_cast<void*>(&marker));
    EXPECT_EQ(DsQueue_Size(queue), 4);
    // Starts as a string so that the first dequeue has to replace the kind along with the payload.
    RValue out = String("old");
    DsQueue_Dequeue(queue, &out);
    EXPECT_EQ(out.kind, KIND_NUMBER);
    EXPECT_EQ(out.real, 1.5);
    DsQueue_Dequeue(queue, &out);
    EXPECT_EQ(TextOf(&out), "text");
    DsQueue_Dequeue(queue, &out);
    EXPECT_EQ(out.real, 2.5);
    DsQueue_Dequeue(queue, &out);
    EXPECT_EQ(out.kind, KIND_PTR);
    EXPECT_EQ(out.ptr, &marker);
    DsQueue_Dequeue(queue, &out);
    // The fifth dequeue finds nothing left and sets undefined, so the pointer from the fourth does
    // not linger in out.
    EXPECT_EQ(out.kind, KIND_UNDEFINED) << "an empty queue";

    DsQueue_EnqueueValues(queue, 1, 3.0, static_cast<const char*>(nullptr));
    DsQueue_Clear(queue);
    EXPECT_EQ(DsQueue_Size(queue), 0);
    // A negative index does nothing.
    DsQueue_Clear(-1);
    DsQueue_EnqueueValues(-1, 1, 3.0, static_cast<const char*>(nullptr));
    DsQueue_Dequeue(-1, &out);
    EXPECT_EQ(DsQueue_Size(-1), 0);
    // Any other bad index is reported as the built-in reports it.
    EXPECT_EQ(RaisedError([&] { DsQueue_Size(queue + 1); }), kBadIndex);
    DS_FreeAll();
}

} // namespace
