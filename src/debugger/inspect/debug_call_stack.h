#pragma once

#include <cstdint>

struct CallLevelState;
class CVObjectBase;
class DebugReply;

// A frame's self or other: an instance's id; any other object as s32 -1 and the object's value
// (its handle and kind); no object as the bare unset kind word.
void Debug_WriteSelf(DebugReply& reply, CVObjectBase* object);

// One call level: the address of its code, its pc, self, other, its arguments (u32 count, then
// each) and its locals as a variable list.
void Debug_WriteFrameRecord(DebugReply& reply, const CallLevelState& level);

// The running call's arguments (u32 count, then each), then u32 count and a frame record per call
// level outside it, innermost first: at most 100 callers per activation. None run: both counts 0.
void Debug_WriteCallStack(DebugReply& reply);

// What command 11's flags ask for.
enum DebugDetailBits : int32_t {
    DEBUG_DETAIL_INSTANCES = 1 << 0,
    DEBUG_DETAIL_GPU_STATE = 1 << 1,
    DEBUG_DETAIL_TEXTURES = 1 << 2,
    DEBUG_DETAIL_GLOBALS = 1 << 3,
    DEBUG_DETAIL_LOCALS = 1 << 4,
    DEBUG_DETAIL_SELF = 1 << 5,
    DEBUG_DETAIL_CALL_STACK = 1 << 6,
};

// The running code where the game is paused: its code's address, pc, self and other; its locals
// (DEBUG_DETAIL_LOCALS; else count 0); u32 1 and self's instance record (DEBUG_DETAIL_SELF, when
// self is an instance; else u32 0); the call stack (DEBUG_DETAIL_CALL_STACK; else u32
// 0xFFFFFFFF). With no code running, the u64 0xFFFFFFFFFFFFFFFF alone.
void Debug_WriteCurrentFrame(DebugReply& reply, int32_t flags);
