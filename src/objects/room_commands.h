#pragma once

#include <cstdint>

// What scripts do to change rooms or end the game: they only set the pending room value, which the
// frame loop acts on after the frame.

// The game ends after this frame (pending room value -100).
void Command_GameEnd();
