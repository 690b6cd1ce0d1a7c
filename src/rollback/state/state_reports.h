#pragma once

#include <cstddef>
#include <cstdint>

// The console report of what a saved game state holds: its frame and size, each instance's object
// and position, the input block and the random generator. It decodes into temporary instances and
// changes nothing in the game; a state that fails to decode raises the reader's runtime error.
void Rollback_PrintStateSummary(const uint8_t* blob, size_t size);
