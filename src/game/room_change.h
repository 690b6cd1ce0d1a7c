#pragma once

// Acts on the pending room value after a frame: -100 and -400 stop the game (`RunState` 0), -200
// restarts it (the game ends and starts again in the same process). Answers true when the game
// stopped. Room switches join with rooms.
bool Run_HandleRoomChange();
