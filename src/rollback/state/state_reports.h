#pragma once

#include <cstddef>
#include <cstdint>

class RollbackDetachedInstances;

// The console report of what a saved game state holds: its frame and size, each instance's object
// and position, the input block and the random generator. It decodes into temporary instances and
// changes nothing in the game; a state that fails to decode raises the reader's runtime error.
// With `decoded` (an empty list), the instances read are left there for a diff of the same state
// (Rollback_PrintStateDiff), which then reads them no more; the answer says whether they were read
// whole.
bool Rollback_PrintStateSummary(const uint8_t* blob, size_t size, RollbackDetachedInstances* decoded = nullptr);
