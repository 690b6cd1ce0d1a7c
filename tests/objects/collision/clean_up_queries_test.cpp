#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/ds/containers/ds_list.h"
#include "foundation/run/run_state.h"
#include "game/start/game_start.h"
#include "objects/collision/collision_queries.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "rooms/room.h"
#include "support/collision_world.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

// Collision queries after a frame whose clean-up let go more instances than the tree is taken
// apart entry by entry for, in a room where instances also moved, were made and were deactivated
// that frame: every query finds what asking each instance alone finds.

namespace {

// obj_box (0) has a 16 x 16 box, obj_dot (1) no sprite; the room starts empty.
const std::string kCleanUpGame = "gen8 {\n rooms 0\n}\n" + CollisionSpriteSections() +
                                 "object obj_box {\n sprite 1\n}\nobject obj_dot {\n}\nroom \"rm_field\" {\n}\n";

class CleanUpGame {
public:
    CleanUpGame() : m_package(WithTestVariables(kCleanUpGame)) {
        if (!m_package.Loaded()) return;
        m_package.Prepare();
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameStart();
    }
    ~CleanUpGame() {
        if (!m_package.Loaded()) return;
        g_Run.PendingRoom = ROOM_NONE;
        Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
    }
    bool Loaded() const { return m_package.Loaded(); }
    const std::string& Errors() { return m_package.Errors(); }

private:
    LoadedPackage m_package;
};

constexpr int32_t kBox = 0;
constexpr int32_t kDot = 1;

// A spread of places over 400 x 400 that repeats nothing nearby.
float Spread(int32_t i, int32_t step) { return static_cast<float>(i * step % 397); }

// The ids the queries find through the tree, beside the ids found by asking each live instance of
// the room by its id (a walk, no tree), for rectangles over the field and a placing of `mover`.
void ExpectQueriesMatchEachInstanceAlone(CInstance* mover, const char* when) {
    int32_t nonEmpty = 0;
    for (int32_t round = 0; round < 12; ++round) {
        const float x = Spread(round, 71), y = Spread(round, 113);
        for (int32_t target : {kBox, -3}) {
            CDS_List found;
            Command_CollisionRectangle(nullptr, x, y, x + 60, y + 45, target, false, false, &found);
            CDS_List placed;
            Command_InstancePlace(mover, x, y, target, &placed);
            std::vector<int32_t> foundAlone, placedAlone;
            for (CInstance* instance = Room_Current()->m_active.first; instance != nullptr;
                 instance = instance->m_roomNext) {
                if (!Instance_IsLive(instance) || (target == kBox && instance->i_objindex != kBox)) continue;
                if (Command_CollisionRectangle(nullptr, x, y, x + 60, y + 45, instance->i_id, false, false, nullptr))
                    foundAlone.push_back(instance->i_id);
                if (instance != mover && Command_InstancePlace(mover, x, y, instance->i_id, nullptr))
                    placedAlone.push_back(instance->i_id);
            }
            std::sort(foundAlone.begin(), foundAlone.end());
            std::sort(placedAlone.begin(), placedAlone.end());
            EXPECT_EQ(CollectedIds(found), foundAlone) << when << ", rectangle round " << round << " target " << target;
            EXPECT_EQ(CollectedIds(placed), placedAlone) << when << ", placing round " << round << " target " << target;
            nonEmpty += foundAlone.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(nonEmpty, 12) << when << ": the field is crowded enough to find something";
}

// The cases: whether a query was asked in the frame before (the queried object's instances are
// then in the tree), and whether the first query comes in the clean-up's frame or the next one,
// after more moves, creations and a few destructions.
TEST(CleanUpQueries, AfterAFrameThatLetManyGoQueriesFindWhatEachInstanceAloneFinds) {
    struct Case {
        bool askedBefore;
        bool askedThatFrame;
        const char* name;
    };
    const Case cases[] = {{false, true, "never asked before, asked that frame"},
                          {false, false, "never asked before, asked the next frame"},
                          {true, true, "asked before and that frame"},
                          {true, false, "asked before and the next frame"}};
    for (const Case& c : cases) {
        CleanUpGame game;
        ASSERT_TRUE(game.Loaded()) << game.Errors();
        std::vector<CInstance*> made;
        for (int32_t i = 0; i < 700; ++i)
            made.push_back(Command_InstanceCreateDepth(i % 5 == 4 ? kDot : kBox, Spread(i, 37), Spread(i, 53),
                                                       static_cast<int32_t>(i % 7), nullptr, nullptr));
        CInstance* mover = made[1];
        if (c.askedBefore) ExpectQueriesMatchEachInstanceAlone(mover, c.name);

        // The frame: 300 go, some move, some are made, some sleep, one turns solid.
        for (int32_t i = 10; i < 610; i += 2) Command_InstanceDestroy(made[static_cast<size_t>(i)]);
        for (int32_t i = 11; i < 400; i += 6) made[static_cast<size_t>(i)]->SetPosition(Spread(i, 89), Spread(i, 31));
        for (int32_t i = 0; i < 30; ++i)
            Command_InstanceCreateDepth(i % 3 == 0 ? kDot : kBox, Spread(i, 41), Spread(i, 17), i % 4, nullptr, nullptr);
        for (int32_t i = 613; i < 700; i += 9) made[static_cast<size_t>(i)]->Deactivate();
        for (int32_t i = 613; i < 700; i += 9) Room_Current()->ApplyActivation(made[static_cast<size_t>(i)]);
        made[3]->SetSolid(true);
        Room_Current()->RemoveDestroyedInstances(false);
        if (c.askedThatFrame) {
            ExpectQueriesMatchEachInstanceAlone(mover, c.name);
            continue;
        }
        for (int32_t i = 611; i < 700; i += 4) made[static_cast<size_t>(i)]->SetPosition(Spread(i, 7), Spread(i, 19));
        for (int32_t i = 0; i < 10; ++i) Command_InstanceCreateDepth(kBox, Spread(i, 23), Spread(i, 29), 2, nullptr, nullptr);
        for (int32_t i = 1; i < 10; i += 2) Command_InstanceDestroy(made[static_cast<size_t>(i + 2)]);
        Room_Current()->RemoveDestroyedInstances(false);
        ExpectQueriesMatchEachInstanceAlone(mover, c.name);
    }
}

} // namespace
