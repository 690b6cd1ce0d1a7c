#pragma once

#include <cstdint>

#include "script/vm/calls/vm_frame.h"

// With-blocks that visit three or more instances keep the instances still to visit in a list
// block of their own. The "popenv" that finishes or leaves the block frees it; code that is
// abandoned in the middle of a with-block (an exception leaving it) gives the blocks of its
// records back here.

// Frees the list blocks of the frame's with-blocks whose records lie above `stack` (closer to the
// top of the stack); every one of the frame's blocks when `stack` is null.
void VM_FreeWithBlocks(VMFrame* frame, const uint8_t* stack);

// A with-block's record at `record` (its top word) is abandoned: a list record gives its block
// back. A list that is not open (a record made of other bytes) is left alone.
void VM_ReleaseWithRecord(const uint8_t* record);

// List blocks in use, for the tests and the debugger's memory view.
int32_t VM_WithBlockCount();
