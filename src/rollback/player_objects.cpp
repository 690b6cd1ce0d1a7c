/*
 * Creates an instance of the configured player object for each entry of playerObjects and writes
 * the new id back into that entry. SetPlayerMembers fills the player_* variables before the events
 * run, so PreCreate and Create code can already read them. The object, room and layer are checked
 * before the first instance is made, while a failure inside the loop stops there and leaves
 * earlier players' instances in place.
 */
#include "rollback/player_objects.h"

#include <string>

#include "foundation/text/console.h"
#include "objects/events/event_dispatch.h"
#include "objects/events/event_types.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rollback/rollback_globals.h"
#include "rooms/layers/layers.h"
#include "rooms/room_create_instance.h"
#include "rooms/rooms_state.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"

namespace {

RValue* PlayerMember(CInstance* instance, const char* name) { return instance->GetSlot(Variable_FindOrAdd(name)); }

// The player_* members, from the record when the player has one, else as rollback_get_info
// answers for such a player (which refuses one in a game of several networked players).
void SetPlayerMembers(CInstance* instance, int32_t player) {
    const RollbackGlobals& globals = Rollback_Globals();
    const auto found = globals.playerInfo.find(player);
    PlayerInfo info;
    if (found != globals.playerInfo.end()) {
        info = found->second;
    } else {
        if (globals.numPlayers != 1 && globals.syncTest == 0) {
            ReportRuntimeError("No information about player_id %d.", player);
            return;
        }
        info.name = "local player " + std::to_string(player);
        // Replaces the default of -1, to match the sprite Rollback_GetPlayerInfo gives for such a
        // player.
        info.avatarSprite = 0;
    }
    RValue_SetString(PlayerMember(instance, "player_name"), info.name.c_str());
    RValue_SetReal(PlayerMember(instance, "player_id"), player);
    // While localPlayerId is still -1, no player numbered from 0 up counts as local.
    RValue_SetBool(PlayerMember(instance, "player_local"), player == globals.localPlayerId);
    RValue_SetString(PlayerMember(instance, "player_avatar_url"), info.avatarUrl.c_str());
    RValue_SetReal(PlayerMember(instance, "player_avatar_sprite"), info.avatarSprite);
    RValue_SetString(PlayerMember(instance, "player_type"), info.guest != 0 ? "Guest" : "User");
    RValue_SetString(PlayerMember(instance, "player_user_id"), info.userId.c_str());
}

} // namespace

void Rollback_CreatePlayerObjects() {
    RollbackGlobals& globals = Rollback_Globals();
    OutputConsole->Output("Creating %d player objects in room.\n", static_cast<int32_t>(globals.playerObjects.size()));
    const int32_t object = globals.playerObjectIndex;
    // -1 is the initial value, meaning that no player object was set.
    if (object == -1) {
        OutputConsole->Output("If player objects are created manually, make sure they are managed or multiplayer may "
                              "not work correctly.\n");
        return;
    }
    if (!Object_Exists(object)) {
        OutputConsole->Output("Could not find the provided player object: %d.\n", object);
        return;
    }
    CRoom* room = Room_Current();
    // A missing room and a missing layer take the same error path below.
    CLayer* layer = room == nullptr ? nullptr : Layer_FindByName(room, "Instances");
    if (layer == nullptr) {
        ReportRuntimeError("Could not get the Instances layer.");
        return;
    }
    // The map walks its keys in increasing order, whatever order players were added in. instanceId
    // is a reference, so assigning it updates the map itself.
    for (auto& [player, instanceId] : globals.playerObjects) {
        CInstance* instance = Room_CreateInstanceOnLayer(room, 0.0f, 0.0f, layer, object);
        if (instance == nullptr) return;
        // The flag is read from the instance, so it can only be tested after creation; it comes
        // before the id is recorded, so an unmanaged instance is not entered.
        if ((instance->m_instanceFlags & INSTANCE_MANAGED) == 0) {
            ReportRuntimeError("Player objects must be managed when running multiplayer games.");
            return;
        }
        // Recorded before the events, so their code finds this player's entry already filled.
        instanceId = instance->i_id;
        SetPlayerMembers(instance, player);
        PerformInstanceEvent(instance, instance, EVENT_PRE_CREATE, 0);
        PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
        instance->m_instanceFlags |= INSTANCE_CREATED;
    }
}
