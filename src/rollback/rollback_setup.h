#pragma once

#include <cstdint>

class CVObjectBase;

// The settings a game makes before its session starts. Once `rollback_create_game` or
// `rollback_join_game` has closed the setup, each define call refuses with its own text and
// changes nothing; the other settings may change at any time.

// The object of the player instances. The same object again is accepted after the setup closed.
void Rollback_DefinePlayer(int32_t objectIndex);
// The input definitions, and a player's mock definitions (input_definitions.h); null (the script
// passed no struct) is ignored.
void Rollback_DefineInputSetting(CVObjectBase* definition);
void Rollback_DefineMockInputSetting(int32_t playerId, CVObjectBase* definition);
// Frames of input delay: above 10 gives 10, below 0 gives 5.
void Rollback_DefineInputFrameDelay(int32_t frames);
// Whether a sync test feeds random inputs; the session, once there is one, is told too.
void Rollback_UseRandomInput(bool on);
// Whether the session's start message also goes to the event display.
void Rollback_DisplayEvents(bool on);
// Asks the frame driver to end the session at its next frame.
void Rollback_LeaveGame();
