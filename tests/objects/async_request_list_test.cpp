#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds/async_maps.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "objects/async_requests.h"
#include "script/ref_string.h"

namespace {

std::vector<int> g_listDelivered;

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

} // namespace
