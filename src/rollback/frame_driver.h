#pragma once

#include "rollback/core/session.h"

// The frames of a rollback game. `Rollback_FrameDriver` stands in for the frame body while a
// session exists; every simulated frame goes through `Rollback_SimulateFrame`: the frames the game
// runs and the ones the session runs again after a rollback (the listener's AdvanceFrame).

// One tick of a rollback game. When the game asked to leave, the session ends
// (`Rollback_EndSession`) and nothing else runs. Otherwise the frame opens and the session is
// polled; while a time-sync wait lasts only the collection follows. Then the input update and the
// step: before the game runs the ordinary step with managed instances read-only; once it runs, this
// machine's input goes to the session and the frame is simulated when the session takes it, then
// up to 16 more while the session has frames waiting (a spectator catching up with its host). The
// draw runs on the draw's own random stream with managed instances read-only and reseeding
// allowed, so that it never moves the simulation; then the collection. A script error a listener
// call caught is raised once that session call has returned.
void Rollback_FrameDriver(void* context);

// Ends the session and sets the game side back to its setup: prints "Resetting the game state",
// the session deleted, the frame driver taken out, rollback-active off, the players, counters,
// events, pending waits and input definitions cleared. The input delay, the player object, the
// display and random-input settings, the seed lock and the managed-object checks stay.
void Rollback_EndSession();

// rollback_sync_on_frame: whether the session synchronised on this frame. False without a session;
// a refusal also has the frame run again (`syncOnFramePending`), a success clears that.
bool Rollback_SyncOnFrame();

// After every session call: raises the script error a listener call caught during it, and a state
// the session could not load back (GeneralFailure) ends the session at the driver's next call with
// a runtime error, rather than simulating on from a half-loaded room.
void Rollback_AfterSessionCall(RollbackError answer);

// One simulated frame: the session's inputs of every player, the game's step, then the frame
// advanced. A room change asked for in the step is made only once the session has synchronised on
// the frame; the new room gets its player objects and the rollback start event. False when the
// frame did not advance: no session or no inputs yet, the game asked to leave, a refused
// rollback_sync_on_frame or a room change the session could not synchronise on (both run the frame
// again later, the room change dropped), or the game stopped in the room change.
bool Rollback_SimulateFrame();
