#pragma once

// The player objects of a rollback game: one instance per player of the object the game named
// with rollback_define_player, made in the current room when the session starts running and after
// each room change inside the simulation.

// Prints "Creating %d player objects in room." (the entries of `playerObjects`), then, for each
// player in increasing order, makes an instance of the player object at (0, 0) on the room's
// "Instances" layer, records its id in `playerObjects`, sets its player_* members from the player's
// record (a player without one reads as rollback_get_info answers for it) and runs its PreCreate
// and Create events. Without a player object, or with one that does not exist, a notice is printed
// and nothing is made; a room without the layer is the runtime error "Could not get the Instances
// layer.", an unmanaged player object "Player objects must be managed when running multiplayer
// games.".
void Rollback_CreatePlayerObjects();
