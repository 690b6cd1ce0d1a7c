#include "game/run_state.h"

bool GameRunning = false;

void Run_SetGameRunning(bool running) { GameRunning = running; }
