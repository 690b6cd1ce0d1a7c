#pragma once

class DebugRequest;

// The breakpoint list a debugger sends: u32 count, then per breakpoint a u64 code address and a
// u32 set (non-zero) or remove (0); a package of the newer format adds a u32 condition size and
// the condition's bytes. The link keeps each condition's bytes for as long as its breakpoint
// stands. An address the code table does not map to an instruction's first word is refused, and
// a count or a condition size larger than the request holds ends with the request. Marks the
// list received, which ends the start-up wait.
void Debug_SetBreakpoints(DebugRequest& request);

// Drops the conditions kept for breakpoints that a debugger took with it.
void Debug_ForgetBreakpointConditions();
