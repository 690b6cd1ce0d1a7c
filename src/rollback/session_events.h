#pragma once

#include <cstdint>

#include "rollback/core/session.h"

class CVObjectBase;

// How the session's events reach scripts: each becomes a plain struct in
// `RollbackGlobals.eventParam` with its code in `eventId` (read by rollback_event_param and
// rollback_event_id) and runs Other event 78 on every active instance; the running event starts
// the game and runs Other event 77 instead. Script errors raised by the events are not caught here
// (the session's listener keeps them out of the rollback core).

// A new plain struct (class "Object") for an event's members, not yet reachable from anywhere.
CVObjectBase* Rollback_NewEventStruct();
// `eventId` and `eventParam` become the event's; the struct is kept alive until the next event or
// the reset.
void Rollback_SetEvent(int64_t id, CVObjectBase* param);
// The event display; it shows nothing.
void Rollback_ShowMessage(const char* format, const char* text);
// The listener's OnEvent: prints the event's line on the output console, fills its struct, makes
// its changes to the game side's record and posts it. The time-sync event posts nothing and sets
// `timeSyncWaitUntil`.
void Rollback_HandleSessionEvent(const SessionEvent& event);
// The objects of the players whose input the frame being simulated has flagged absent (bit i of the
// session's disconnect flags) go from this frame on, as a disconnect event's removal does; a player
// already removed is passed over.
void Rollback_RemoveFlaggedPlayers(int32_t disconnectFlags);
// Each frame simulated (first or again) at or after the frame a disconnected player's object went
// at asks its destruction again when the object is alive there: a state loaded from before the
// disconnect brought it back, and the disconnect is not heard again.
void Rollback_DestroyDisconnectedObjects();
// The rollback start event of a room the simulation has entered: Other event 77 with id 0 and a
// struct of num_players, player_id and first_start false.
void Rollback_PostRoomStart();

// Names every member the session's event structs and player objects carry, in one fixed order. A
// name is numbered when the process first meets it and a saved state holds members by number: named
// when every session starts, they number alike on every peer, whichever events each happened to
// receive first, so that peers' states of one frame are the same bytes.
void Rollback_NameSessionMembers();
