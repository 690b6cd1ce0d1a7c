#pragma once

#include <cstdint>

#include "script/values/value.h"

class CVObjectBase;

// What the game side knows of each player of a rollback game (`PlayerInfo`, in
// `RollbackGlobals.playerInfo`: name, avatar, status, guest flag, user id) and the queries scripts
// make of it. (The session's own record of a player, what it is handed to reach one, is
// `PlayerRecord`, core/session.h.)

// Makes or overwrites the record of player `index`: "player N", no avatar URL or user id, status
// "JOINED", the guest flag, and a new sprite (`Sprite_AddEmpty`) holding the placeholder avatar in
// the current draw colour; calling again makes another sprite.
void Rollback_AddPlayerInfo(int32_t index, bool guest);

// The player a query names: its first argument as an integer, else the self instance's member
// `player_id`. Without an argument, in a game with no variable of that name, the runtime error
// "Could not find player_id on this instance, you need to pass it in to BUILTIN()." (with the
// built-in's name) and player 0.
int32_t Rollback_QueryPlayerId(CVObjectBase* self, int32_t argc, const RValue* args, const char* builtin);

// `result` becomes a new struct of the player's information: player_name, player_avatar_url,
// player_avatar_sprite, player_type ("Guest" or "User") and player_user_id. A player id outside the
// session's players is the runtime error "Info player_id %d is out of range." (the struct stays
// empty); a player without a record answers, in a one-player session or a sync test, "local player
// N", no URL or user id, sprite 0 and "User", and is otherwise a runtime error naming it.
void Rollback_GetPlayerInfo(int32_t playerId, RValue* result);

// The player's status text, when the player has a record (players without one have no status).
void Rollback_SetPlayerStatus(int32_t player, const char* status);

// Whether the session may start running as far as the players go: every player with an entry in
// `playerObjects` has a record whose avatar sprite exists and is not 1 x 1 pixels (an avatar still
// loading). All players are examined; no entries answers true.
bool Rollback_PlayersMayStart();
