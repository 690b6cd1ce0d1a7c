#pragma once

class CInstance;
class DebugReply;

// An instance as the debugger shows it: 82 fields in a fixed order. Id, object, position, motion,
// sprite and image state, the twelve alarms, the path state (-1 and zeros without one), start
// position, persistence, depth, visibility, mask, solidity, the bounding box (top, bottom, left,
// right; brought up to date first), the sprite's scaled size and origin (zeros without a sprite),
// 18 physics words (the phy_ variables for an instance with a body, else zeros), the timeline
// state (-1 without one), the layer id (newer packages only; -1 on no layer), the
// sequence_instance value and the instance's own variables. Numbers are f32 and u32 as the fields
// are stored; flags are u32 0 or 1.
void Debug_WriteInstance(DebugReply& reply, CInstance* instance);
