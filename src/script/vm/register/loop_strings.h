#pragma once

// The loop's out-of-line ways with strings: a local's length and a store of a string, kept out of
// the loop's body so that it keeps its registers for numbers. (Included by register_loop.cpp alone:
// what it defines is that unit's own.)

#include <cstddef>
#include <cstdint>

#include "foundation/profiler.h"
#include "foundation/text/utf8.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/register/loop_program.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/vm_fast_ops.h"

namespace {

// The length string_length gives of the local's value, written as its call's result at `result`
// (the call's item), where the local holds a string with its text, the built-in is still that
// routine and the profiler records no call (LoopRecordedStringLength); false, with nothing written,
// where the move and the call are to run as their own. (The call would leave nothing else changed:
// it raises nothing on a string, and what it sets around the routine it puts back.)
[[gnu::noinline]] bool LoopStringLength(VMFrame* frame, const RValue* local, int32_t index, uint8_t* result) {
    const RefString* string;
    if (RValue_Kind(local) != KIND_STRING || (string = local->str) == nullptr || string->text == nullptr ||
        VM_ProfilingCalls() || !VM_IsStringLengthBuiltin(index))
        return false;
    g_VM.CurrentVMFrame = frame;
    VM_StoreNumber(result, Utf8_LengthOfBytes(string->text, static_cast<size_t>(string->length)));
    return true;
}

// The same while the profiler records calls: the call's record opened and closed around the length
// as the call's handler opens it around the routine.
[[gnu::noinline, gnu::cold]] bool LoopRecordedStringLength(VMFrame* frame, const RValue* local, int32_t index,
                                                           uint8_t* result) {
    const RefString* string;
    if (!VM_ProfilingCalls() || RValue_Kind(local) != KIND_STRING || (string = local->str) == nullptr ||
        string->text == nullptr || !VM_IsStringLengthBuiltin(index))
        return false;
    g_VM.CurrentVMFrame = frame;
    CProfiler::Begin(PROFILE_BUILTIN, static_cast<uint32_t>(index));
    VM_StoreNumber(result, Utf8_LengthOfBytes(string->text, static_cast<size_t>(string->length)));
    Profiler_LeaveIfActive();
    return true;
}

// A store whose value or local holds a string (the local's old value released, an item's reference
// moved in, a local's taken again), as the push's and the store's own forms would make it: false,
// with nothing changed, where either holds another reference, the value is not set or not a
// local's or an item's, or the call keeps its locals in their object (the handlers' then).
[[gnu::noinline]] bool LoopStoreString(VMFrame* frame, const RegisterLoopOp* op, uint8_t* base) {
    const auto plainOrString = [](uint32_t kind) {
        return !RValue_HoldsReference(kind) || (kind & RVALUE_KIND_MASK) == KIND_STRING;
    };
    RValue* const slots = frame->slots;
    if (slots == nullptr || !plainOrString(slots[op->destination].kind)) return false;
    RValue value;
    if (op->aKind == kLoopTempValue) {
        value = VM_Load<RValue>(base - op->a);
        if (!plainOrString(value.kind)) return false;
    } else if (op->aKind == kLoopLocal) {
        value = slots[op->a];
        if (RValue_Kind(&value) == KIND_UNSET || !plainOrString(value.kind)) return false;
        if (RValue_HoldsReference(value.kind)) RValue_CopyRef(&value, &slots[op->a]);
    } else {
        return false;
    }
    RValue* const slot = &slots[op->destination];
    if (RValue_HoldsReference(slot->kind)) RValue_Free(slot);
    *slot = value;
    return true;
}

} // namespace
