#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/instances/instance.h"
#include "rollback/player_info.h"
#include "rollback/player_objects.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_package.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layers.h"
#include "rooms/rooms_state.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr int32_t kMoverObject = 0;  // obj_mover, managed
constexpr int32_t kPlainObject = 2;  // obj_plain, not managed
constexpr int32_t kPlayerObject = 3; // obj_player, managed, records its PreCreate and Create

class PlayerObjects : public RollbackPackage {
protected:
    // The players' object entries, then the creation: the runtime error raised, "" for none.
    std::string Create(std::vector<int32_t> players) {
        RollbackGlobals& globals = Rollback_Globals();
        globals.playerObjects.clear();
        for (const int32_t player : players) globals.playerObjects[player] = -1;
        try {
            Rollback_CreatePlayerObjects();
        } catch (const CVVTLException& error) {
            return error.Message();
        }
        return "";
    }
};

// A three-player sync test: players 0 and 2 have records (2 a guest), player 1 reads as
// rollback_get_info answers for a local player without one. Each object's members are set before
// its PreCreate and Create events, which run in that order, and it ends created on "Instances".
TEST_F(PlayerObjects, EachPlayerGetsAManagedObjectWithItsMembersBeforeItsEvents) {
    RollbackGlobals& globals = Rollback_Globals();
    globals.numPlayers = 3;
    globals.syncTest = 1;
    globals.localPlayerId = 0;
    globals.playerObjectIndex = kPlayerObject;
    Rollback_AddPlayerInfo(0, false);
    Rollback_AddPlayerInfo(2, true);
    globals.playerInfo[2].userId = "u-2";
    globals.playerInfo[2].avatarUrl = "http://127.0.0.1/a.png";
    const int32_t avatar0 = globals.playerInfo[0].avatarSprite;
    const int32_t avatar2 = globals.playerInfo[2].avatarSprite;

    EXPECT_EQ(Create({2, 0, 1}), "");
    EXPECT_EQ(Said(), "Creating 3 player objects in room.\n");
    ASSERT_EQ(g_records.size(), 6u);
    const std::vector<std::vector<std::string>> expected = {
        {"string precreate", "number 0"},
        {"string create", "string player 0", "number 0", "bool 1", "string ", "number " + std::to_string(avatar0),
         "string User", "string "},
        {"string precreate", "number 1"},
        {"string create", "string local player 1", "number 1", "bool 0", "string ", "number 0", "string User",
         "string "},
        {"string precreate", "number 2"},
        {"string create", "string player 2", "number 2", "bool 0", "string http://127.0.0.1/a.png",
         "number " + std::to_string(avatar2), "string Guest", "string u-2"},
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(g_records[i].arguments, expected[i]) << i;

    CLayer* layer = Layer_FindByName(Room_Current(), "Instances");
    ASSERT_NE(layer, nullptr);
    for (const auto& [player, id] : globals.playerObjects) {
        CInstance* instance = Instance_FindById(id);
        ASSERT_NE(instance, nullptr) << player;
        EXPECT_EQ(instance->i_objindex, kPlayerObject);
        EXPECT_NE(instance->m_instanceFlags & INSTANCE_CREATED, 0u);
        EXPECT_NE(instance->m_instanceFlags & INSTANCE_MANAGED, 0u);
        EXPECT_EQ(Layer_GetInstanceLayerId(Room_Current(), id), layer->m_id);
        EXPECT_EQ(instance->i_x, 0.0f);
        EXPECT_EQ(instance->i_y, 0.0f);
    }
}

// What stops the creation: no player object (the notice each time), an object that does not
// exist, an unmanaged one, a networked player without a record, and a room without "Instances".
TEST_F(PlayerObjects, WhatStopsTheCreation) {
    RollbackGlobals& globals = Rollback_Globals();
    globals.numPlayers = 1;
    const std::string manual = "If player objects are created manually, make sure they are managed or multiplayer "
                               "may not work correctly.\n";
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Create({0}), "");
        EXPECT_EQ(Said(), "Creating 1 player objects in room.\n" + manual);
    }
    EXPECT_EQ(globals.playerObjects.at(0), -1);

    globals.playerObjectIndex = 40;
    EXPECT_EQ(Create({0}), "");
    EXPECT_EQ(Said(), "Creating 1 player objects in room.\nCould not find the provided player object: 40.\n");

    globals.playerObjectIndex = kPlainObject;
    EXPECT_EQ(Create({0}), "Player objects must be managed when running multiplayer games.");
    EXPECT_EQ(globals.playerObjects.at(0), -1);

    globals.playerObjectIndex = kMoverObject;
    globals.numPlayers = 2;
    EXPECT_EQ(Create({1}), "No information about player_id 1.");

    globals.playerObjectIndex = kPlayerObject;
    CLayer* layer = Layer_FindByName(Room_Current(), "Instances");
    ASSERT_NE(layer, nullptr);
    const char* name = layer->m_name;
    layer->m_name = "Elsewhere";
    EXPECT_EQ(Create({0}), "Could not get the Instances layer.");
    layer->m_name = name;
    EXPECT_EQ(globals.playerObjects.at(0), -1);
    EXPECT_TRUE(g_records.empty()) << "no player object's event ran";
}

} // namespace
