/*
 * Fills and reads the per-player records in the rollback globals, keyed by player index.
 * Rollback_AddPlayerInfo writes a record, Rollback_SetPlayerStatus changes its status, and
 * Rollback_GetPlayerInfo copies the rest into a script struct. Rollback_PlayersMayStart checks the
 * records against playerObjects, so a player listed there without a record holds the start back.
 */
#include "rollback/player_info.h"

#include <string>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "draw/sprites/sprite_url_loads.h"
#include "rollback/rollback_globals.h"
#include "script/builtins/argument_readers.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/structs/struct_builders.h"
#include "script/values/value_converters.h"

void Rollback_AddPlayerInfo(int32_t index, bool guest) {
    // Indexing creates a missing record, whereas the other functions here use find and leave the
    // map as it is. Every field is assigned below, so nothing of an earlier player at this index
    // remains.
    PlayerInfo& info = Rollback_Globals().playerInfo[index];
    info.name = "player " + std::to_string(index);
    info.avatarUrl.clear();
    info.status = "JOINED";
    info.guest = guest ? 1 : 0;
    info.userId.clear();
    const int32_t sprite = Sprite_AddEmpty();
    Sprite_MakePlaceholderAvatar(sprite);
    info.avatarSprite = sprite;
}

int32_t Rollback_QueryPlayerId(CVObjectBase* self, int32_t argc, const RValue* args, const char* builtin) {
    // An argument wins outright: neither the variable name nor the instance is looked at.
    if (argc > 0) return ArgGetInt32(args, 0);
    const int32_t id = Variable_FindExistingId("player_id");
    if (id < 0) {
        ReportRuntimeError("Could not find player_id on this instance, you need to pass it in to %s().", builtin);
        return 0;
    }
    // No instance to read from answers player 0 without an error.
    if (self == nullptr) return 0;
    return static_cast<int32_t>(RValue_ToReal(self->GetSlot(id)));
}

void Rollback_GetPlayerInfo(int32_t playerId, RValue* result) {
    // Built before the checks, so a refused id still leaves a struct in result.
    CVObjectBase* out = PlainStruct_New(result);
    const RollbackGlobals& globals = Rollback_Globals();
    if (playerId < 0 || playerId >= globals.numPlayers) {
        ReportRuntimeError("Info player_id %d is out of range.", playerId);
        return;
    }
    const auto found = globals.playerInfo.find(playerId);
    if (found == globals.playerInfo.end()) {
        // With two players and no sync test, a missing record for id 1 is an error; with syncTest
        // set, the same id reads as "local player 1".
        if (globals.numPlayers != 1 && globals.syncTest == 0) {
            ReportRuntimeError("No information about player_id %d.", playerId);
            return;
        }
        out->SetMemberString("player_name", ("local player " + std::to_string(playerId)).c_str(), kStructMemberAttributes);
        out->SetMemberString("player_avatar_url", "", kStructMemberAttributes);
        out->SetMemberReal("player_avatar_sprite", 0.0, kStructMemberAttributes);
        out->SetMemberString("player_type", "User", kStructMemberAttributes);
        out->SetMemberString("player_user_id", "", kStructMemberAttributes);
        return;
    }
    const PlayerInfo& info = found->second;
    out->SetMemberString("player_name", info.name.c_str(), kStructMemberAttributes);
    out->SetMemberString("player_avatar_url", info.avatarUrl.c_str(), kStructMemberAttributes);
    out->SetMemberReal("player_avatar_sprite", info.avatarSprite, kStructMemberAttributes);
    out->SetMemberString("player_type", info.guest != 0 ? "Guest" : "User", kStructMemberAttributes);
    out->SetMemberString("player_user_id", info.userId.c_str(), kStructMemberAttributes);
}

void Rollback_SetPlayerStatus(int32_t player, const char* status) {
    auto& records = Rollback_Globals().playerInfo;
    const auto found = records.find(player);
    // A player without a record is passed over, since adding one here would make a record with no
    // name or avatar.
    if (found != records.end()) found->second.status = status;
}

bool Rollback_PlayersMayStart() {
    const RollbackGlobals& globals = Rollback_Globals();
    bool ready = true;
    for (const auto& [player, instance] : globals.playerObjects) {
        (void)instance;
        const auto found = globals.playerInfo.find(player);
        // A missing record and a sprite that does not exist both end up as null, and either one
        // means not ready.
        const CSprite* avatar = found == globals.playerInfo.end() ? nullptr : Sprite_Data(found->second.avatarSprite);
        if (avatar == nullptr || (avatar->m_width == 1 && avatar->m_height == 1)) ready = false;
    }
    return ready;
}
