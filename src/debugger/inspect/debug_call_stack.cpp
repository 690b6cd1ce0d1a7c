/*
 * Describes the script's call levels to the debugger, from a single self value up to the whole
 * stack. Both stack writers use `VM_WalkCallLevels`, which hands levels to a callback, the running
 * call first, and goes on while the callback returns true. A context struct carries what must be
 * remembered from one callback to the next. The number of frames is known only after the walk, so
 * a zero is written in its place and patched at the end.
 */
#include "debugger/inspect/debug_call_stack.h"

#include "debugger/inspect/debug_game_data.h"
#include "debugger/inspect/debug_instance_record.h"
#include "debugger/inspect/debug_values.h"
#include "debugger/link/debug_packets.h"
#include "objects/instances/instance.h"
#include "script/debug/call_levels.h"
#include "script/gc/object_base.h"
#include "script/values/value.h"

namespace {

// The callers of one activation the call stack lists at most.
constexpr int32_t kCallersPerActivation = 100;

void WriteArguments(DebugReply& reply, const CallLevelState& level) {
    reply.U32(static_cast<uint32_t>(level.argumentCount));
    for (int32_t i = 0; i < level.argumentCount; ++i) Debug_WriteValue(reply, &level.arguments[i]);
}

void WriteLocals(DebugReply& reply, const CallLevelState& level) {
    DebugListWriter list(reply);
    CallLevel_VisitLocals(level, DebugListWriter::Add, &list);
    list.Finish();
}

// State of one walk. A negative `countAt` means that no level has been visited yet; afterwards it
// is the reply position of the frame count. `callers` counts within the current `activation`,
// while `count` covers the whole stack.
struct StackWriting {
    DebugReply& reply;
    int32_t countAt = -1;
    uint32_t count = 0;
    int32_t activation = -1;
    int32_t callers = 0;
};

bool WriteLevel(const CallLevelState& level, void* context) {
    auto* writing = static_cast<StackWriting*>(context);
    if (writing->countAt < 0) {
        // The running call: its arguments, then the levels outside it.
        WriteArguments(writing->reply, level);
        // The position must be taken before the placeholder is written, since the patch overwrites
        // exactly that word.
        writing->countAt = writing->reply.Position();
        writing->reply.U32(0);
        writing->activation = level.activation;
        return true;
    }
    // A new activation gets a fresh allowance of callers, so a deep recursion in one does not hide
    // the frames of the others.
    if (level.activation != writing->activation) {
        writing->activation = level.activation;
        writing->callers = 0;
    }
    // Levels flagged `activationCall` are always written and do not use up the allowance. Of 130
    // unflagged callers in one activation, 100 are written and 30 skipped; returning true keeps
    // the walk going to the activations further out.
    if (!level.activationCall && writing->callers++ >= kCallersPerActivation) return true;
    Debug_WriteFrameRecord(writing->reply, level);
    ++writing->count;
    return true;
}

} // namespace

void Debug_WriteSelf(DebugReply& reply, CVObjectBase* object) {
    if (object == nullptr) {
        reply.U32(KIND_UNSET);
        return;
    }
    if (object->m_kind == OBJECT_KIND_INSTANCE) {
        reply.S32(static_cast<CInstance*>(object)->i_id);
        return;
    }
    // The -1 stands where an instance's id would be and tells the reader that a full value
    // follows.
    reply.S32(-1);
    RValue value;
    value.kind = KIND_OBJECT;
    value.obj = object;
    Debug_WriteValue(reply, &value);
}

void Debug_WriteFrameRecord(DebugReply& reply, const CallLevelState& level) {
    reply.U64(Debug_CodeAddress(level.code));
    reply.U32(static_cast<uint32_t>(level.pc));
    Debug_WriteSelf(reply, level.self);
    Debug_WriteSelf(reply, level.other);
    WriteArguments(reply, level);
    WriteLocals(reply, level);
}

void Debug_WriteCallStack(DebugReply& reply) {
    StackWriting writing{reply};
    VM_WalkCallLevels(WriteLevel, &writing);
    // No level was visited, so neither the argument count nor the placeholder has been written:
    // both zeros go out here and there is nothing to patch.
    if (writing.countAt < 0) {
        reply.U32(0);
        reply.U32(0);
        return;
    }
    reply.PatchU32(writing.countAt, writing.count);
}

void Debug_WriteCurrentFrame(DebugReply& reply, int32_t flags) {
    struct Innermost {
        bool found = false;
        CallLevelState level{};
    } innermost;
    // The first level visited is the innermost, and returning false ends the walk there. The level
    // is copied out so that it can be used after the callback returns.
    VM_WalkCallLevels(
        [](const CallLevelState& level, void* context) {
            auto* into = static_cast<Innermost*>(context);
            into->found = true;
            into->level = level;
            return false;
        },
        &innermost);
    if (!innermost.found) {
        reply.U64(~uint64_t{0});
        return;
    }
    const CallLevelState& level = innermost.level;
    reply.U64(Debug_CodeAddress(level.code));
    reply.U32(static_cast<uint32_t>(level.pc));
    Debug_WriteSelf(reply, level.self);
    Debug_WriteSelf(reply, level.other);
    if ((flags & DEBUG_DETAIL_LOCALS) != 0) {
        WriteLocals(reply, level);
    } else {
        // Matches the count of an empty variable list, so the fields after it keep their place.
        reply.U32(0);
    }
    if ((flags & DEBUG_DETAIL_SELF) != 0 && level.self != nullptr && level.self->m_kind == OBJECT_KIND_INSTANCE) {
        reply.U32(1);
        Debug_WriteInstance(reply, static_cast<CInstance*>(level.self));
    } else {
        reply.U32(0);
    }
    if ((flags & DEBUG_DETAIL_CALL_STACK) != 0) {
        Debug_WriteCallStack(reply);
    } else {
        // Differs from the 0 that begins a call stack whose running call has no arguments.
        reply.U32(0xFFFFFFFFu);
    }
}
