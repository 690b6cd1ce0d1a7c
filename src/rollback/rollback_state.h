#pragma once

#include <cstdint>

// What the rest of the engine asks of a rollback session: whether one runs, and whether writes
// to the instances it manages are refused at this moment (a counter above 0, for example while
// drawing). Sessions set them; nothing else does.
extern bool RollbackRunning;
extern int32_t ManagedReadOnly;
