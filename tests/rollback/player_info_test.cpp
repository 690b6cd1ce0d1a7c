#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/bitmap32.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "draw/draw_state.h"
#include "graphics/draw_colour.h"
#include "rollback/input_blocks.h"
#include "rollback/input_definitions.h"
#include "rollback/player_info.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"

namespace {

// The players' records start empty, as do the sprite table and the draw settings; all of it goes
// again at the end.
class PlayerInfoQueries : public testing::Test {
protected:
    void SetUp() override {
        Rollback_ResetGlobals();
        Sprite_Free();
        Draw_InitDefaults();
    }
    void TearDown() override {
        Rollback_ResetGlobals();
        Sprite_Free();
        Draw_InitDefaults();
    }

    // The query's struct as "name|url|sprite|type|user", or the runtime error it raised.
    static std::string Info(int32_t player) {
        RValue result;
        RValue_InitUndefined(&result);
        std::string text;
        try {
            Rollback_GetPlayerInfo(player, &result);
        } catch (const CVVTLException& error) {
            text = std::string("error ") + error.Message();
        }
        if (text.empty() && result.obj != nullptr) {
            CVObjectBase* info = result.obj;
            auto member = [&](const char* name) -> std::string {
                const RValue* value = info->FindMemberByName(name);
                if (value == nullptr) return "-";
                if (RValue_Kind(value) == KIND_STRING) return value->str->text;
                return std::to_string(static_cast<int32_t>(value->real));
            };
            text = member("player_name") + "|" + member("player_avatar_url") + "|" + member("player_avatar_sprite") +
                   "|" + member("player_type") + "|" + member("player_user_id");
        }
        RValue_SetUndefined(&result);
        return text;
    }
};

TEST_F(PlayerInfoQueries, ARecordNamesThePlayerAndMakesAnAvatarInTheDrawColour) {
    Draw_SetColour(0x0000FF);
    Rollback_AddPlayerInfo(1, true);
    const PlayerInfo& info = Rollback_Globals().playerInfo.at(1);
    EXPECT_EQ(info.name, "player 1");
    EXPECT_EQ(info.status, "JOINED");
    EXPECT_EQ(info.guest, 1);
    EXPECT_TRUE(info.avatarUrl.empty());
    EXPECT_TRUE(info.userId.empty());
    const CSprite* sprite = Sprite_Data(info.avatarSprite);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->m_width, 64);
    EXPECT_EQ(sprite->m_height, 64);
    const CBitmap32* image = sprite->FrameBitmap(0);
    ASSERT_NE(image, nullptr);
    int32_t bytes = 0;
    const uint32_t* pixels = image->GetData(&bytes);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[32 * 64 + 32], Draw_GetColour()) << "the centre";
    EXPECT_EQ(pixels[32 * 64 + 0], Draw_GetColour()) << "the circle reaches the left edge";
    EXPECT_EQ(pixels[0] >> 24, 0u) << "a corner is clear";

    const int32_t first = info.avatarSprite;
    Rollback_AddPlayerInfo(1, false);
    EXPECT_NE(Rollback_Globals().playerInfo.at(1).avatarSprite, first) << "another sprite";
    EXPECT_EQ(Rollback_Globals().playerInfo.at(1).guest, 0);
}

// A three-player sync test: each player's record, the player past the last refused.
TEST_F(PlayerInfoQueries, ASyncTestAnswersEachPlayersInformation) {
    RollbackGlobals& globals = Rollback_Globals();
    globals.numPlayers = 3;
    globals.syncTest = 1;
    for (int32_t i = 0; i < 3; ++i) Rollback_AddPlayerInfo(i, i != 0);
    const std::string sprite1 = std::to_string(globals.playerInfo.at(1).avatarSprite);
    EXPECT_EQ(Info(1), "player 1||" + sprite1 + "|Guest|");
    EXPECT_EQ(Info(0), "player 0||" + std::to_string(globals.playerInfo.at(0).avatarSprite) + "|User|");
    EXPECT_EQ(Info(3), "error Info player_id 3 is out of range.");
    EXPECT_EQ(Info(-1), "error Info player_id -1 is out of range.");
    globals.playerInfo.erase(2);
    EXPECT_EQ(Info(2), "local player 2||0|User|") << "no record in a sync test";
    globals.syncTest = 0;
    EXPECT_EQ(Info(2), "error No information about player_id 2.") << "no record in a session of several";
}

// Without an argument the player is the self's player_id member; with one, the argument.
TEST_F(PlayerInfoQueries, AQueryTakesTheArgumentElseTheSelfsPlayerId) {
    RValue holder;
    RValue_InitUndefined(&holder);
    CVObjectBase* self = RValue_NewStruct(&holder);
    holder.flags = 0;
    InitPlainObject(&self);
    RValue_SetReal(self->GetSlot(Variable_FindOrAdd("player_id")), 2.7);
    EXPECT_EQ(Rollback_QueryPlayerId(self, 0, nullptr, "rollback_get_info"), 2);
    RValue argument;
    RValue_InitUndefined(&argument);
    RValue_SetReal(&argument, 1.0);
    EXPECT_EQ(Rollback_QueryPlayerId(self, 1, &argument, "rollback_get_info"), 1);
    RValue_SetUndefined(&holder);
}

// The built-in through the script's call path: refused until the game runs, then answering.
TEST_F(PlayerInfoQueries, TheBuiltInAnswersOnceTheGameRuns) {
    int32_t index;
    if (!Function_Find("rollback_get_info", &index)) RegisterRollbackFunctions();
    RollbackGlobals& globals = Rollback_Globals();
    globals.numPlayers = 1;
    Rollback_AddPlayerInfo(0, false);
    EXPECT_EQ(CallBuiltinError("rollback_get_info", {RValue_Number(0)}),
              "Do not read player info before the game has started. Call to rollback_get_info().");
    globals.gameRunning = 1;
    RValue answer = CallBuiltin("rollback_get_info", {RValue_Number(0)});
    ASSERT_EQ(RValue_Kind(&answer), uint32_t{KIND_OBJECT});
    const RValue* name = answer.obj->FindMemberByName("player_name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->str->text, "player 0");
    RValue_SetUndefined(&answer);
}

// rollback_get_input likewise: refused until the game runs, then the named player's inputs.
TEST_F(PlayerInfoQueries, TheInputBuiltInAnswersOnceTheGameRuns) {
    int32_t index;
    if (!Function_Find("rollback_get_input", &index)) RegisterRollbackFunctions();
    RollbackGlobals& globals = Rollback_Globals();
    globals.numPlayers = 2;
    globals.syncTest = 1;
    Rollback_InstallDefaultInputs();
    Rollback_SizeInputBlocks(2);
    EXPECT_EQ(CallBuiltinError("rollback_get_input", {RValue_Number(1)}),
              "Do not read player input before the game has started. Call to rollback_get_input().");
    globals.gameRunning = 1;
    RValue answer = CallBuiltin("rollback_get_input", {RValue_Number(1)});
    ASSERT_EQ(RValue_Kind(&answer), uint32_t{KIND_OBJECT});
    EXPECT_NE(answer.obj->FindMemberByName("space"), nullptr) << "a default input's label";
    RValue_SetUndefined(&answer);
    EXPECT_EQ(CallBuiltinError("rollback_get_input", {RValue_Number(2)}), "Input player_id 2 is out of range.");
}

// A status goes into the record of a known player; an unknown player gets no record from it.
TEST_F(PlayerInfoQueries, AStatusGoesOnlyIntoAnExistingRecord) {
    Rollback_AddPlayerInfo(0, false);
    Rollback_SetPlayerStatus(0, "INTERRUPTED");
    Rollback_SetPlayerStatus(4, "DISCONNECTED");
    const RollbackGlobals& globals = Rollback_Globals();
    EXPECT_EQ(globals.playerInfo.at(0).status, "INTERRUPTED");
    EXPECT_EQ(globals.playerInfo.count(4), 0u);
}

// The session may start once every player with an object entry has a drawn avatar: player 0's
// placeholder is 64 x 64, player 1's sprite is still the 1 x 1 of an avatar loading, player 2 has
// no record and player 3's record names a sprite that does not exist.
TEST_F(PlayerInfoQueries, PlayersMayStartOnceEveryKnownAvatarIsDrawn) {
    Rollback_AddPlayerInfo(0, false);
    Rollback_AddPlayerInfo(1, true);
    RollbackGlobals& globals = Rollback_Globals();
    const int32_t loading = Sprite_AddEmpty();
    globals.playerInfo[1].avatarSprite = loading;
    Rollback_AddPlayerInfo(3, false);
    globals.playerInfo[3].avatarSprite = loading + 50;
    struct Case {
        std::vector<int32_t> players;
        bool mayStart;
    };
    const Case cases[] = {
        {{}, true}, {{0}, true}, {{0, 1}, false}, {{1, 0}, false}, {{2}, false}, {{3}, false}, {{0, 2, 3}, false},
    };
    for (const Case& c : cases) {
        globals.playerObjects.clear();
        for (const int32_t player : c.players) globals.playerObjects[player] = -1;
        EXPECT_EQ(Rollback_PlayersMayStart(), c.mayStart) << testing::PrintToString(c.players);
    }
    // Once the avatar is loaded (any size but 1 x 1) the player is ready.
    Sprite_Data(loading)->m_width = 2;
    globals.playerObjects = {{0, -1}, {1, 100004}};
    EXPECT_TRUE(Rollback_PlayersMayStart());
    Sprite_Data(loading)->m_width = 1;
    Sprite_Data(loading)->m_height = 3;
    EXPECT_TRUE(Rollback_PlayersMayStart());
}

} // namespace
