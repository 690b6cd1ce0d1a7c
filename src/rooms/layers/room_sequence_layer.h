#pragma once

#include <cstdint>

class CRoom;

// The room's sequences from its record: a layer "Sequence" at depth 0 with one sequence element
// (no instance yet) for each index that names a sequence already loaded, in list order; other
// indexes are skipped. Nothing for an empty list; the layer is made even when no index is taken.
void Room_AddSequenceLayer(CRoom* room, const int32_t* indexes, int32_t count);
