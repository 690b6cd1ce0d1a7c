/*
 * Drives the list of asynchronous requests through scripted steps and checks what its pumps
 * deliver and what stays behind. One test posts numbered events among records that never complete
 * and reads the numbers back through a dispatcher. The other runs the same steps twice, with and
 * without parking, and requires equal results. The list is global, so each case starts by clearing
 * it, and the callbacks leave their findings in globals that are set up before the steps run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/text/async_maps.h"
#include "objects/events/async_requests.h"
#include "script/values/ref_string.h"

namespace {

std::vector<int> g_listDelivered;

// Called for an event a pump delivers, while that event's map is the current async_load map. The
// number is read back from key n; a map without it records -1, which no case posts.
void RecordListEvent(int32_t) {
    CDS_Map* map = DS_GetMap(g_DsState.asyncLoadMap);
    ASSERT_NE(map, nullptr);
    RValue key{};
    RValue_InitString(&key, "n");
    DsMapEntry* entry = map->Find(&key);
    RValue_Free(&key);
    g_listDelivered.push_back(entry != nullptr ? static_cast<int>(entry->value.real) : -1);
}

void PostNumbered(int n) {
    QueueAsyncEvent(CreateDsMap(1, "n", static_cast<double>(n), static_cast<const char*>(nullptr)), 70);
}

// A record that stays on the list until the test lets it go: started, never complete.
HTTP_REQ_CONTEXT* WaitingRecord(bool atTail) { return new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, atTail); }

// Events go behind the list's last record however that record came and went: after the tail was
// delivered, with a waiting record at the head or at the tail, after the list was emptied; each
// pump delivers the events posted so far, in posting order.
TEST(AsyncRequestList, EventsFollowTheLastRecordThroughEveryChangeOfIt) {
    enum Step { kPost, kPump, kWaitingAtHead, kWaitingAtTail, kClear };
    struct Case {
        const char* name;
        std::vector<std::pair<Step, int>> steps;
        std::vector<int> delivered;
        int left; // records still on the list at the end
    };
    // In the fourth case event 1 is posted but the list is cleared before a pump, so only 2 and 3
    // arrive. Where left is 1, the remaining record is the waiting one.
    const Case cases[] = {
        {"posts, a pump, posts", {{kPost, 1}, {kPost, 2}, {kPump, 0}, {kPost, 3}, {kPost, 4}, {kPump, 0}}, {1, 2, 3, 4}, 0},
        {"a waiting head, its followers delivered, then more",
         {{kWaitingAtHead, 0}, {kPost, 1}, {kPump, 0}, {kPost, 2}, {kPost, 3}, {kPump, 0}},
         {1, 2, 3},
         1},
        {"a waiting record behind events", {{kPost, 1}, {kWaitingAtTail, 0}, {kPost, 2}, {kPump, 0}, {kPost, 3}, {kPump, 0}}, {1, 2, 3}, 1},
        {"the list emptied, then posts", {{kPost, 1}, {kWaitingAtTail, 0}, {kClear, 0}, {kPost, 2}, {kPost, 3}, {kPump, 0}}, {2, 3}, 0},
        {"a waiting head on an empty list, then posts", {{kWaitingAtHead, 0}, {kPost, 1}, {kPost, 2}, {kPump, 0}}, {1, 2}, 1},
        {"a thousand in one burst", {}, {}, 0},
    };
    AsyncRequests_SetDispatcher(RecordListEvent);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsyncRequests_Clear();
        g_listDelivered.clear();
        std::vector<std::pair<Step, int>> steps = c.steps;
        std::vector<int> delivered = c.delivered;
        // Only the burst case has no steps of its own: it posts 0 to 999 and pumps once, so a
        // single pump must deliver the whole thousand in order.
        if (steps.empty()) {
            for (int n = 0; n < 1000; ++n) {
                steps.push_back({kPost, n});
                delivered.push_back(n);
            }
            steps.push_back({kPump, 0});
        }
        for (const auto& [step, n] : steps) {
            switch (step) {
            case kPost: PostNumbered(n); break;
            case kPump: ProcessAsyncRequests(); break;
            case kWaitingAtHead: WaitingRecord(false); break;
            case kWaitingAtTail: WaitingRecord(true); break;
            case kClear: AsyncRequests_Clear(); break;
            }
        }
        EXPECT_EQ(g_listDelivered, delivered);
        EXPECT_EQ(AsyncRequests_Count(), c.left);
    }
    AsyncRequests_Clear();
    AsyncRequests_SetDispatcher(nullptr);
}

// What a run of the list shows: the records its pumps completed and the order its clearing let the
// rest go, each by its place in the run's order of making.
struct ListRun {
    std::vector<int> completed;
    std::vector<int> released;
    int left = 0;
    int oldestWaiting = -1;
    int oldest = -1;
};

// The id counter's value at the run's start. Places are ids less this value, so two runs compare
// alike wherever the counter stood.
int32_t g_firstId = 0;
// The callbacks receive the record but not the run, so they reach the current results through this
// pointer; it is null outside RunList.
ListRun* g_run = nullptr;

int32_t NoteCompleted(HTTP_REQ_CONTEXT* record, void*, int32_t* mapOut) {
    *mapOut = -1;
    g_run->completed.push_back(record->id - g_firstId);
    return 0;
}

void NoteReleased(HTTP_REQ_CONTEXT* record) { g_run->released.push_back(record->id - g_firstId); }

bool IsWaiting(const HTTP_REQ_CONTEXT* record) { return record->status != ASYNC_STATUS_COMPLETE; }
bool AcceptAny(const HTTP_REQ_CONTEXT*) { return true; }

// The number paired with a step is an index into the records made so far; kHead, kTail and kPump
// ignore it.
enum ListStep { kHead, kTail, kPark, kUnpark, kComplete, kRemove, kPump };

// Plays the steps on an emptied list and gathers the results. With parking false the kPark and
// kUnpark steps do nothing, which makes that run the reference for the other.
ListRun RunList(const std::vector<std::pair<ListStep, int>>& steps, bool parking) {
    ListRun run;
    g_run = &run;
    AsyncRequests_Clear();
    g_firstId = AsyncRequests_NextId();
    // Entries are never erased, so indexes do not shift: after kRemove 2 among four records, the
    // next one made is 4. No later step may name a removed record, because its pointer dangles.
    std::vector<HTTP_REQ_CONTEXT*> made;
    for (const auto& [step, n] : steps) {
        switch (step) {
        case kHead:
        case kTail: made.push_back(new HTTP_REQ_CONTEXT(nullptr, 0, NoteCompleted, NoteReleased, nullptr, step == kTail)); break;
        case kPark:
            if (parking) AsyncRequests_Park(made[n]);
            break;
        case kUnpark:
            if (parking) AsyncRequests_Unpark(made[n]);
            break;
        case kComplete: {
            // The status changes under the HTTP mutex, and the block ends the guard so that no
            // later step runs with it held. Completion is only marked here; a later pump acts on
            // it.
            MutexGuard http(HttpMutex_Get());
            made[n]->status = ASYNC_STATUS_COMPLETE;
            break;
        }
        case kRemove:
            // Removing only unlinks the record, so it is freed here, and in this order, so that
            // the list never holds a freed pointer.
            RemoveAsyncRequest(made[n]);
            delete made[n];
            break;
        case kPump: ProcessAsyncRequests(); break;
        }
    }
    run.left = AsyncRequests_Count();
    HTTP_REQ_CONTEXT* oldestWaiting = AsyncRequests_FindOldest(IsWaiting);
    HTTP_REQ_CONTEXT* oldest = AsyncRequests_FindOldest(AcceptAny);
    run.oldestWaiting = oldestWaiting != nullptr ? oldestWaiting->id - g_firstId : -1;
    run.oldest = oldest != nullptr ? oldest->id - g_firstId : -1;
    // g_run must still be set here, since NoteReleased writes to it as the records go; it is
    // nulled afterwards because run is a local.
    AsyncRequests_Clear();
    g_run = nullptr;
    return run;
}

// Setting waiting records aside changes nothing anyone sees: with the same steps, the list with
// parked records completes, counts, finds and lets go exactly as the list that kept them.
TEST(AsyncRequestList, ParkedRecordsKeepTheirPlaceOnTheList) {
    struct Case {
        const char* name;
        std::vector<std::pair<ListStep, int>> steps;
    };
    // In the second case the records stand 3, 1, 0, 2 from head to tail, so record 0 must come
    // back between 1 and 2 although it was away when they were linked.
    const Case cases[] = {
        {"a parked record between two others, back before all complete",
         {{kHead, 0}, {kHead, 0}, {kHead, 0}, {kPark, 1}, {kPump, 0}, {kUnpark, 1},
          {kComplete, 0}, {kComplete, 1}, {kComplete, 2}, {kPump, 0}}},
        {"newer records made while it was parked stand in front of it",
         {{kHead, 0}, {kPark, 0}, {kHead, 0}, {kTail, 0}, {kHead, 0}, {kUnpark, 0},
          {kComplete, 0}, {kComplete, 1}, {kComplete, 2}, {kComplete, 3}, {kPump, 0}}},
        {"events made while it is set aside, the first on an empty list",
         {{kHead, 0}, {kPark, 0}, {kTail, 0}, {kTail, 0}, {kComplete, 1}, {kPump, 0}, {kTail, 0},
          {kUnpark, 0}, {kComplete, 0}, {kComplete, 2}, {kPump, 0}}},
        {"many parked, started oldest first, some left waiting",
         {{kHead, 0}, {kHead, 0}, {kHead, 0}, {kHead, 0}, {kHead, 0}, {kPark, 1}, {kPark, 2}, {kPark, 3},
          {kPark, 4}, {kTail, 0}, {kUnpark, 1}, {kComplete, 0}, {kComplete, 1}, {kPump, 0}, {kUnpark, 2},
          {kComplete, 2}, {kComplete, 5}, {kPump, 0}}},
        {"parked ones removed, found and cleared",
         {{kTail, 0}, {kHead, 0}, {kHead, 0}, {kHead, 0}, {kPark, 1}, {kPark, 2}, {kPark, 3}, {kRemove, 2},
          {kHead, 0}, {kComplete, 4}}},
        {"a record linked behind the others is never set aside",
         {{kHead, 0}, {kTail, 0}, {kPark, 1}, {kPark, 0}, {kHead, 0}, {kComplete, 1}, {kPump, 0}}},
        {"unparking what is not parked, twice",
         {{kHead, 0}, {kHead, 0}, {kPark, 0}, {kUnpark, 0}, {kUnpark, 0}, {kUnpark, 1}, {kComplete, 0},
          {kComplete, 1}, {kPump, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListRun kept = RunList(c.steps, false);
        const ListRun parked = RunList(c.steps, true);
        EXPECT_EQ(parked.completed, kept.completed);
        EXPECT_EQ(parked.released, kept.released);
        EXPECT_EQ(parked.left, kept.left);
        EXPECT_EQ(parked.oldestWaiting, kept.oldestWaiting);
        EXPECT_EQ(parked.oldest, kept.oldest);
    }
}

} // namespace
