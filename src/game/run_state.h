#pragma once

// Whether the game is running: set when the game starts, cleared when it stops or restarts and on
// the window's quit message. Objects only offer their dispose routine while it is set.
extern bool GameRunning;
void Run_SetGameRunning(bool running);
