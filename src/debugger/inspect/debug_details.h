#pragma once

#include <cstdint>

class DebugReply;
class DebugRequest;

// What the debugger sees of the game (command 11), by the detail bits of debug_call_stack.h.
// Paused: the running code (Debug_WriteCurrentFrame), the globals, the captured console text (then
// emptied), the six data-structure pools' slot counts, the current room's active instances (id and
// object index, in the room's order), the render state block, the textures in use and the
// surfaces with their textures, the pending error text (then cleared). Each part a bit leaves out
// is a zero count. Running: the globals, the pool counts and the instances alone.
void Debug_WritePausedDetails(DebugReply& reply, int32_t flags);
void Debug_WriteRunningDetails(DebugReply& reply, int32_t flags);

// Command 11: u32 paused; paused, the heap figures and the paused details, else the running ones.
void Debug_AnswerDetails(DebugRequest& request, DebugReply& reply);
