#pragma once

// Acts on the pending room value after a frame: -100 and -400 stop the game (`RunState` Stopped),
// -200 restarts it (the game ends and starts again in the same process, the package and its
// globals kept), a room index switches to that room; any other negative value stops the game.
// Answers true when the game stopped.
bool Run_HandleRoomChange();
