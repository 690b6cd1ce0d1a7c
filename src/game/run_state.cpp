/*
 * Defines the run-wide flags and the pending room with their starting values.
 */
#include "game/run_state.h"

bool GameRunning = false;
uint8_t RunState = 0;
int32_t Run_PendingRoom = ROOM_NONE;

void Run_SetGameRunning(bool running) { GameRunning = running; }
int32_t ExitCode = 0;
bool RestartFlag = false;
bool FatalErrorFlag = false;
