#pragma once

#include <cstdint>

// The main loop: while the game runs (`RunState` Running) and the run is not head-less, the copy
// of the pointer block that the virtual keys read, one tick and then the window's waiting
// messages. A head-less run never enters it, and one that becomes head-less leaves it after that
// tick. `maxTicks` below 0 runs until the game stops; tests run a few ticks with the null graphics
// device and no window. Answers the number of ticks run.
int64_t MainLoop_Run(int64_t maxTicks);
