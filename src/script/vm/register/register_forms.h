#pragma once

// (Included by register_loop.cpp alone: what it defines is that unit's own.)

#include <cstdint>
#include <cstring>

#include "script/values/number_truncation.h"
#include "script/values/value.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/fast_forms.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"

// The parts of VM_RunOwnForm below: each a form of its own, as the fast loop runs it; null, with
// nothing changed, where the handler is to run the instruction.

// A local's push: its value, a reference taken where it holds one.
[[gnu::always_inline]] inline uint8_t* OwnFormPushLocal(VMFrame* frame, intptr_t pc, uint8_t* stack) {
    const VMBuffer* const buffer = frame->buffer;
    const uint8_t* const code = buffer->m_data;
    const RValue* local = OperandLocal(frame, buffer->m_localSlotAt, pc, code);
    if (local == nullptr || RValue_Kind(local) == KIND_UNSET) return nullptr;
    stack -= sizeof(RValue);
    if (RValue_HoldsReference(local->kind)) {
        RValue value;
        RValue_InitUnset(&value);
        frame->instructionStack = stack + sizeof(RValue);
        RValue_Assign(&value, local);
        VM_Store(stack, value);
    } else {
        std::memcpy(stack, local, sizeof(RValue));
    }
    return stack;
}

// The store into a local of a plain value or a string, over one of those.
[[gnu::always_inline]] inline uint8_t* OwnFormPopLocal(VMFrame* frame, intptr_t pc, uint8_t* stack) {
    const VMBuffer* const buffer = frame->buffer;
    const uint8_t* const code = buffer->m_data;
    RValue* local = OperandLocal(frame, buffer->m_localSlotAt, pc, code);
    const uint32_t item = VM_Load<uint32_t>(stack + 12);
    const auto plainOrString = [](uint32_t kind) {
        return !RValue_HoldsReference(kind) || (kind & RVALUE_KIND_MASK) == KIND_STRING;
    };
    if (local == nullptr || !plainOrString(local->kind) || !plainOrString(item)) return nullptr;
    if (RValue_HoldsReference(local->kind)) RValue_Free(local);
    std::memcpy(static_cast<void*>(local), stack, sizeof(RValue));
    return stack + sizeof(RValue);
}

// An argument's push, where it holds no reference.
[[gnu::always_inline]] inline uint8_t* OwnFormPushArgument(VMFrame* frame, const uint8_t* at, uint8_t* stack) {
    const auto number = static_cast<int32_t>(VM_ReadWord(at + 4) & 0xFF);
    if (number >= frame->argumentCount) return nullptr;
    const RValue* argument = &frame->arguments[number];
    if (RValue_Kind(argument) == KIND_UNSET || RValue_HoldsReference(argument->kind)) return nullptr;
    AccessState_ReadFound();
    stack -= sizeof(RValue);
    std::memcpy(stack, argument, sizeof(RValue));
    return stack;
}

// An add, sub, mul, remainder or comparison of two numbers, the right one a variable or an int32.
[[gnu::always_inline]] inline uint8_t* OwnFormOperation(uint8_t form, uint32_t word, uint8_t* stack) {
    // The right operand on top: a variable, or an int32.
    uint8_t* item;
    double right;
    if (VM_TypePair(word) == VM_Pair(VMT_VARIABLE, VMT_VARIABLE)) {
        if ((VM_Load<uint32_t>(stack + 12) & RVALUE_KIND_MASK) != KIND_NUMBER) return nullptr;
        item = stack + 16;
        right = VM_Load<double>(stack);
    } else {
        item = stack + 4;
        right = VM_Load<int32_t>(stack);
    }
    if ((VM_Load<uint32_t>(item + 12) & RVALUE_KIND_MASK) != KIND_NUMBER) return nullptr;
    double number = 0;
    bool truth = false;
    if (!VM_OperateNumbers<true>(form, word, VM_Load<double>(item), right, &number, &truth)) return nullptr;
    if (form == FAST_SET) {
        VM_Store<int32_t>(item + 12, truth ? 1 : 0);
        return item + 12;
    }
    VM_StoreNumber(item, number);
    return item;
}

// A branch, its count kept; the pc and index moved to its target where it is taken.
[[gnu::always_inline]] inline uint8_t* OwnFormBranch(VMFrame* frame, uint8_t form, uint32_t word, intptr_t pc, uint8_t* stack) {
    const VMBuffer* const buffer = frame->buffer;
    if (VM_BranchPumpsNext()) return nullptr;
#if defined(KESTLE_STEP_BUDGET)
    if (VM_BranchOffset(word) <= 0) return nullptr;
#endif
    ++g_VM.BranchCounter;
    bool taken = true;
    if (form != FAST_BRANCH) {
        const bool truth = VM_Load<int32_t>(stack) != 0;
        stack += 4;
        taken = form == FAST_BRANCH_TRUE ? truth : !truth;
    }
    if (taken) {
        frame->pc = static_cast<int32_t>(pc + 4 * VM_BranchOffset(word));
        frame->instructionIndex =
            frame->pc < buffer->m_size ? buffer->m_wordMap[static_cast<uint32_t>(frame->pc) / 4] : frame->instructionIndex;
    }
    return stack;
}

// A local's array element read, by an int32 position in the array, where it holds no reference.
[[gnu::always_inline]] inline uint8_t* OwnFormElementPush(VMFrame* frame, intptr_t pc, uint8_t* stack) {
    const VMBuffer* const buffer = frame->buffer;
    const uint8_t* const code = buffer->m_data;
    RefDynamicArrayOfRValue* array = LocalElementArray(frame, buffer->m_localSlotAt, pc, code);
    if (array == nullptr) return nullptr;
    const int32_t element = VM_Load<int32_t>(stack);
    if (element < 0 || element >= array->m_length) return nullptr;
    const RValue* slot = &array->m_items[element];
    if (RValue_Kind(slot) == KIND_UNSET || RValue_HoldsReference(slot->kind)) return nullptr;
    RefDynamicArray_SetDefaultOwner(array);
    ElementAccessDone();
    stack -= sizeof(RValue) - 4;
    std::memcpy(stack, slot, sizeof(RValue));
    return stack;
}

// A local's array element written with a value that holds no reference.
[[gnu::always_inline]] inline uint8_t* OwnFormElementPop(VMFrame* frame, intptr_t pc, uint8_t* stack) {
    const VMBuffer* const buffer = frame->buffer;
    const uint8_t* const code = buffer->m_data;
    RefDynamicArrayOfRValue* array = LocalElementArray(frame, buffer->m_localSlotAt, pc, code);
    if (array == nullptr || RValue_HoldsReference(VM_Load<uint32_t>(stack + 16))) return nullptr;
    frame->instructionStack = stack; // (an append may grow the array)
    RValue* slot = WritableElement(array, VM_Load<int32_t>(stack));
    if (slot == nullptr) return nullptr;
    RefDynamicArray_SetDefaultOwner(array);
    std::memcpy(static_cast<void*>(slot), stack + 4, sizeof(RValue));
    return stack + 4 + sizeof(RValue);
}

// The return of a script call whose variable stands alone on its level, by the call's
// own way out (VM_Return for every other kind of call); the frame's code, pc and index
// are the caller's after it. The handler's where more lies there, or no call is pending.
[[gnu::always_inline]] inline uint8_t* OwnFormReturn(VMFrame* frame, intptr_t pc, uint8_t* stack) {
    VMCallHeader* const header = frame->header;
    if (stack + sizeof(RValue) != reinterpret_cast<uint8_t*>(header) || frame->nestedCalls <= 0) return nullptr;
    uint8_t item[sizeof(RValue)];
    std::memcpy(item, stack, sizeof item);
    const auto note = [frame, pc, stack] {
        frame->currentPc = static_cast<int32_t>(pc);
        frame->instructionStack = stack;
    };
    uint8_t* left;
    if (VM_IsQuickReturn(header) || VM_IsPlainShortReturn(header) || VM_IsPlainSlotReturn(header)) {
        const int32_t resumePc = header->pc;
        VMResumedCode resumed;
        left = VM_IsQuickReturn(header)       ? VM_LeaveQuickCall(frame, header, resumed, note)
               : VM_IsPlainShortReturn(header) ? VM_LeavePlainShortCall(frame, header, resumed)
                                               : VM_LeavePlainSlotCall(frame, header, resumed, note);
        frame->pc = resumePc;
        frame->instructionIndex = resumed.buffer->m_wordMap[static_cast<uint32_t>(resumePc) / 4];
    } else {
        left = VM_Return(frame);
    }
    left -= sizeof(RValue);
    std::memcpy(left, item, sizeof item);
    return left;
}

// One instruction run on the real stack by its own fast form (`form`, the one VM_ChooseFastOp
// gives its word alone), as the fast loop runs it: the register loop's way for an instruction its
// ops do not name (a self field's push or write, an element's read or write, a string join, a
// number converted into an int32), and its slow path's way for every instruction an op stands for
// that it could not take whole. The frame's pc, instruction index and instruction stack are the
// caller's to note first, as for a handler (the pc past the instruction); a branch taken moves the
// pc and the index to its target. The new stack pointer, or null, with nothing changed, where the
// form would call the instruction's handler: the caller calls it then.
[[gnu::noinline]] inline uint8_t* VM_RunOwnForm(VMFrame* frame, uint8_t form, uint32_t word, intptr_t pc,
                                                uint8_t* stack) {
    const VMBuffer* const buffer = frame->buffer;
    const uint8_t* const code = buffer->m_data;
    const uint8_t* const at = code + pc;
    switch (form) {
    case FAST_PUSH_LOCAL:
        return OwnFormPushLocal(frame, pc, stack);
    case FAST_POP_LOCAL:
        return OwnFormPopLocal(frame, pc, stack);
    case FAST_PUSH_ARGUMENT:
        return OwnFormPushArgument(frame, at, stack);
    case FAST_PUSH_INT32:
        stack -= 4;
        VM_Store<int32_t>(stack, VM_Immediate(word));
        return stack;
    case FAST_PUSH_INT32_OPERAND:
        stack -= 4;
        std::memcpy(stack, at + 4, 4);
        return stack;
    case FAST_PUSH_DOUBLE:
        stack -= 8;
        std::memcpy(stack, at + 4, 8);
        return stack;
    case FAST_CONV_INT32: {
        const int32_t value = VM_Load<int32_t>(stack);
        stack -= 12;
        VM_StoreNumber(stack, value);
        return stack;
    }
    case FAST_CONV_NUMBER_INT32:
        if ((VM_Load<uint32_t>(stack + 12) & RVALUE_KIND_MASK) != KIND_NUMBER) return nullptr;
        VM_Store<int32_t>(stack + 12, TruncateToInt32(VM_Load<double>(stack)));
        return stack + 12;
    case FAST_ADD:
    case FAST_SUB:
    case FAST_MUL:
    case FAST_MOD:
    case FAST_SET:
        return OwnFormOperation(form, word, stack);
    case FAST_BRANCH:
    case FAST_BRANCH_TRUE:
    case FAST_BRANCH_FALSE:
        return OwnFormBranch(frame, form, word, pc, stack);
    case FAST_PUSH_SELF_FIELD: {
        const BuiltinVariableField* field = SelfField(frame, buffer->m_instanceFieldAt, pc);
        if (field == nullptr) return nullptr;
        stack -= sizeof(RValue);
        VM_StoreNumber(stack, ReadSelfField(frame, field));
        return stack;
    }
    case FAST_POP_SELF_FIELD:
        frame->instructionStack = stack; // (the variable's store marks what the change touches)
        if ((VM_Load<uint32_t>(stack + 12) & RVALUE_KIND_MASK) != KIND_NUMBER ||
            !WriteSelfField(frame, buffer->m_instanceFieldAt, pc, VM_Load<double>(stack)))
            return nullptr;
        return stack + sizeof(RValue);
    case FAST_LOCAL_ELEMENT_PUSH:
        return OwnFormElementPush(frame, pc, stack);
    case FAST_LOCAL_ELEMENT_POP:
        return OwnFormElementPop(frame, pc, stack);
    case FAST_CONCAT_STRING:
        return JoinStrings(frame, stack);
    // A local's push and the instruction after it, as one (`pc` the push's).
    case FAST_LOCAL_MEMBER_PUSH: {
        const RValue* slot = LocalStructMember(frame, buffer->m_localSlotAt, pc, at);
        if (slot == nullptr) return nullptr;
        stack -= sizeof(RValue);
        std::memcpy(stack, slot, sizeof(RValue));
        return stack;
    }
    case FAST_LOCAL_MEMBER_POP: {
        if (RValue_HoldsReference(VM_Load<uint32_t>(stack + 12))) return nullptr;
        RValue* slot = LocalStructMember(frame, buffer->m_localSlotAt, pc, at);
        if (slot == nullptr) return nullptr;
        std::memcpy(static_cast<void*>(slot), stack, sizeof(RValue));
        return stack + sizeof(RValue);
    }
    case FAST_LOCAL_INT32: {
        const RValue* local = OperandLocal(frame, buffer->m_localSlotAt, pc, code);
        if (local == nullptr || RValue_Kind(local) != KIND_NUMBER) return nullptr;
        stack -= 4;
        VM_Store<int32_t>(stack, TruncateToInt32(local->real));
        return stack;
    }
    case FAST_RETURN:
        return OwnFormReturn(frame, pc, stack);
    default:
        return nullptr;
    }
}
