#pragma once

// The steps the fast loop (fast_loop.cpp) takes in line: an operation's operands and its result,
// and the tail that hands a result to the store or branch right after it. Only the fast loop
// includes this; each is inlined into its forms.

#include <cmath>
#include <cstring>

#include "script/builtins/builtin_variables.h"
#include "script/calls/access_state.h"
#include "script/values/value.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/fast_forms.h"
#include "script/vm/register_steps.h"
#include "script/vm/step_operations.h"
#include "script/vm/vm_fast_ops.h"

namespace fast_loop {

inline double NumberAt(const uint8_t* at) { return VM_Load<double>(at); }

// The bytes of an instruction with a local's push or pop form: the code word and the variable
// operand naming the local (the pre-decoder gives those forms to no other).
constexpr int32_t kLocalLength = 8;

// Whether a value of the kind word holds no reference or a string's.
inline bool PlainOrString(uint32_t kindWord) {
    return !RValue_HoldsReference(kindWord) || (kindWord & RVALUE_KIND_MASK) == KIND_STRING;
}

// A number result stored by the store into a local right after its operation, as one step: the
// store must be one the fast loop runs (no breakpoint on it, a local the slots hold, which holds
// no reference). The pc and instruction index move on past the store. False, with nothing
// changed, when the store is not taken this way.
inline bool StoreIntoLocal(double number, VMFrame* frame, const uint8_t* code, const uint8_t* fast,
                           const int32_t* slotAt, intptr_t* pc, intptr_t* index) {
    if (fast[*index] != FAST_POP_LOCAL) return false;
    RValue* slot = OperandLocal(frame, slotAt, *pc, code);
    if (slot == nullptr || RValue_HoldsReference(slot->kind)) return false;
    slot->real = number;
    slot->flags = 0;
    slot->kind = KIND_NUMBER;
    *pc += kLocalLength;
    ++*index;
    return true;
}

// The same for the write of self's built-in variable that is an instance field (the fast loop's
// pop into it, below).
inline bool StoreIntoSelfField(double number, VMFrame* frame, const uint8_t* fast,
                               const BuiltinVariableField* const* fieldAt, intptr_t* pc, intptr_t* index) {
    if (fast[*index] != FAST_POP_SELF_FIELD || !WriteSelfField(frame, fieldAt, *pc, number)) return false;
    *pc += 8; // (as the pop's own form moves on)
    ++*index;
    return true;
}

// A comparison's result taken by the "bt" or "bf" right after it, as one step: the branch that
// follows must be one the fast loop runs (no breakpoint on it, not the branch that pumps the
// window messages, and no step budget to spend on it). The pc and instruction index move on past
// the branch, or to its target. False, with nothing changed, when the branch is not taken this way.
inline bool BranchOnResult(bool truth, const VMFrame* frame, const uint8_t* code, const uint8_t* fast, intptr_t* pc,
                           intptr_t* index) {
    const uint8_t form = fast[*index];
    if (form != FAST_BRANCH_TRUE && form != FAST_BRANCH_FALSE) return false;
    const uint32_t word = VM_ReadWord(code + *pc);
    if (VM_BranchPumpsNext()) return false;
#if defined(KESTLE_STEP_BUDGET)
    if (VM_BranchOffset(word) <= 0) return false;
#endif
    ++g_VM.BranchCounter;
    if (truth == (form == FAST_BRANCH_TRUE)) {
        *pc += 4 * VM_BranchOffset(word);
        *index = frame->buffer->m_wordMap[static_cast<uint32_t>(*pc) / 4];
    } else {
        *pc += 4;
        ++*index;
    }
    return true;
}
inline uint32_t KindAt(const uint8_t* at) { return VM_Load<uint32_t>(at + 12) & RVALUE_KIND_MASK; }

// What an operation of the fast forms gives: a comparison its truth, the others a number.
struct FastResult {
    double number;
    bool truth;
};

// A comparison of two numbers (`operation` is its word): its truth, or false where it is the
// handler's (NaN).
[[gnu::always_inline]] inline bool CompareNumbers(uint32_t operation, double left, double right, bool* truth) {
    const double d = left - right;
    if (std::isnan(d)) return false;
    *truth = VM_NumberHolds(VM_Subcode(operation), d);
    return true;
}

// An operation of the fast forms on two numbers (`operation` is its word; VM_OperateNumbers).
[[gnu::always_inline]] inline bool Operate(uint8_t form, uint32_t operation, double left, double right,
                                           FastResult* result) {
    return VM_OperateNumbers<true>(form, operation, left, right, &result->number, &result->truth);
}

// The same with an int32 right operand (a constant of the stack code): its remainder divides as
// int32s where the dividend is whole, with no double divisor to check. A divisor of 0 is the
// handler's, which reports it.
[[gnu::always_inline]] inline bool OperateByInt32(uint8_t form, uint32_t operation, double left, int32_t right,
                                                  FastResult* result) {
    if (form != FAST_MOD) return Operate(form, operation, left, right, result);
    if (right == 0) return false;
    result->number = VM_RemainderByWhole(left, right);
    return true;
}

// A step's two operands: where they live, the inner operation on one of them where the step has
// one. False where an operand is no number or the inner operation is the handler's.
[[gnu::always_inline]] inline bool StepOperands(const VMFrame* frame, const VMRegisterStep& step, double* left,
                                                double* right) {
    if (!StepNumber(frame, step.leftSource, step.left, step.leftId, step.leftWord, 0, left) ||
        !StepNumber(frame, step.rightSource, step.right, step.rightId, step.rightWord, step.constant, right)) {
        return false;
    }
    if (step.shape != STEP_SHAPE_PLAIN) {
        double by;
        if (!StepNumber(frame, step.innerSource, step.inner, step.innerId, step.innerWord, step.innerConstant, &by))
            return false;
        if (step.shape == STEP_SHAPE_INNER_LEFT ? !InnerOperate(step, left, by) : !InnerOperate(step, right, by))
            return false;
    }
    return true;
}

// A step's result: its operands, then its operation. False where an operand is no number or an
// operation is the handler's (NaN, a remainder by what counts as zero).
[[gnu::always_inline]] inline bool StepResult(const VMFrame* frame, const VMRegisterStep& step, FastResult* result) {
    double left;
    double right;
    if (!StepOperands(frame, step, &left, &right)) return false;
    if (step.form == FAST_MOD && step.wholeDivisor != 0) {
        result->number = VM_RemainderByWhole(left, step.wholeDivisor);
        return true;
    }
    return Operate(step.form, step.operation, left, right, result);
}

// A call argument step's value written at `at` as its push would leave it: a local set or an
// argument there, holding no reference, or the constant (an int32 converted, or a double) as a
// number. False where the push's own form must run. `slots` are the frame's (a local of the step
// has its slot: VM_TranslateCallArguments).
[[gnu::always_inline]] inline bool WriteArgumentValue(const VMFrame* frame, RValue* slots, uint8_t source,
                                                      int32_t number, int32_t id, int32_t word, double constant,
                                                      uint8_t* at) {
    const RValue* value;
    if (source == STEP_SOURCE_LOCAL && __builtin_expect(slots != nullptr, 1)) {
        value = &slots[number];
    } else if (source == STEP_SOURCE_CONSTANT) {
        RValue item;
        item.real = constant;
        item.flags = 0;
        item.kind = KIND_NUMBER;
        std::memcpy(at, &item, sizeof item);
        return true;
    } else if (source == STEP_SOURCE_LOCAL) {
        value = ObjectLocal(frame, id, word);
        if (value == nullptr) return false;
    } else {
        if (number >= frame->argumentCount) return false;
        value = &frame->arguments[number];
        // What the general read clears for its own use.
        AccessState_ReadFound();
    }
    // (A number passes one test.)
    if (RValue_Kind(value) != KIND_NUMBER && (RValue_Kind(value) == KIND_UNSET || RValue_HoldsReference(value->kind)))
        return false;
    std::memcpy(at, value, sizeof(RValue));
    return true;
}

struct FastPosition {
    VMFrame* frame;
    const uint8_t* code;
    const uint8_t* fast;
    const int32_t* slotAt;
    intptr_t* pc;
    intptr_t* index;
};

// The tail of every operation the fast loop runs, its pc and index already past it: a comparison's
// truth goes to the "bt" or "bf" right after it, else onto the stack as an int32; a number into
// the local or self's field that the next instruction stores it in, else onto the stack as a number. `item` is
// where the result's item begins when it is pushed as a number (the left operand's place), `stack`
// the stack pointer as the operation began; the answer is the new stack pointer.
[[gnu::always_inline]] inline uint8_t* FinishOperation(uint8_t form, const FastResult& result, uint8_t* item,
                                                         uint8_t* stack, const FastPosition& at) {
    if (form == FAST_SET) {
        if (BranchOnResult(result.truth, at.frame, at.code, at.fast, at.pc, at.index)) return item + sizeof(RValue);
        VM_Store<int32_t>(item + 12, result.truth ? 1 : 0);
        return item + 12;
    }
    // (The next form is read once: a number pushed for a call or another operation passes one test.)
    const uint8_t next = at.fast[*at.index];
    if (next == FAST_POP_LOCAL) {
        if (StoreIntoLocal(result.number, at.frame, at.code, at.fast, at.slotAt, at.pc, at.index)) return item + sizeof(RValue);
    } else if (next == FAST_POP_SELF_FIELD) {
        at.frame->instructionStack = stack; // (the variable's store marks what the change touches)
        if (StoreIntoSelfField(result.number, at.frame, at.fast, at.frame->buffer->m_instanceFieldAt, at.pc, at.index))
            return item + sizeof(RValue);
    }
    VM_StoreNumber(item, result.number);
    return item;
}

// The update steps run out of the fast loop (a call each): their work inline would take the
// inliner's budget for the loop's own forms. Each answers whether it took its step, with nothing
// changed where it did not, and leaves the pc and index to the loop.

// a[I] = a[I] op V (VM_TranslateElementUpdates): the element read as the element read's form reads
// it, V as its push reads it, the result written as the element write's form stores it.
[[gnu::noinline]] inline bool ElementUpdate(VMFrame* frame, const VMRegisterStep& step, const int32_t* slotAt, intptr_t pc,
                                     const uint8_t* code) {
    const RValue* position = FastLocal(frame, step.inner, step.innerId, step.innerWord);
    if (position == nullptr || RValue_Kind(position) != KIND_NUMBER) return false;
    RefDynamicArrayOfRValue* array = LocalElementArray(frame, slotAt, pc + step.destinationAt, code);
    double right;
    if (array == nullptr ||
        !StepNumber(frame, step.rightSource, step.right, step.rightId, step.rightWord, step.constant, &right))
        return false;
    const int32_t element = TruncateToInt32(position->real);
    if (element < 0 || element >= array->m_length || RValue_Kind(&array->m_items[element]) != KIND_NUMBER) return false;
    FastResult result{};
    if (step.wholeDivisor != 0) {
        result.number = VM_RemainderByWhole(array->m_items[element].real, step.wholeDivisor);
    } else if (!Operate(step.form, step.operation, array->m_items[element].real, right, &result)) {
        return false;
    }
    // (The read gives the array its owner before the write asks whether it may write in place.)
    RefDynamicArray_SetDefaultOwner(array);
    bool grows = false;
    RValue* const slot = ElementInPlace(array, element, &grows);
    if (slot == nullptr) return false;
    ElementAccessDone();
    StoreNumberInto(slot, result.number);
    return true;
}

} // namespace fast_loop
