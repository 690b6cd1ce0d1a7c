#pragma once

// The frames of a rollback game. Every simulated frame goes through `Rollback_SimulateFrame`: the
// frames the game runs and the ones the session runs again after a rollback (the listener's
// AdvanceFrame).

// One simulated frame: the session's inputs of every player, the game's step, then the frame
// advanced. A room change asked for in the step is made only once the session has synchronised on
// the frame; the new room gets its player objects and the rollback start event. False when the
// frame did not advance: no session or no inputs yet, the game asked to leave, a refused
// rollback_sync_on_frame or a room change the session could not synchronise on (both run the frame
// again later, the room change dropped), or the game stopped in the room change.
bool Rollback_SimulateFrame();
