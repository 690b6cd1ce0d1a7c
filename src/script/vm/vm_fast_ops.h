#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_frame.h"

// The fast loop runs the commonest simple instructions itself, without a handler call, where their
// operands are of the plain kinds (numbers, set locals, an argument that holds no reference). The
// pre-decoder marks each instruction with the form the loop may run it in; the loop checks the
// operands and calls the instruction's handler whenever they are anything else, so the handler
// stays the one place that knows every case, every error text and its line.
enum VMFastOp : uint8_t {
    FAST_NONE,       // the handler runs it
    FAST_PUSH_LOCAL, // "push.l" of a local the slots hold
    FAST_POP_LOCAL,  // the store into a local, without an index
    FAST_PUSH_INT32, // "push.i", and "push" of a 16-bit immediate
    FAST_PUSH_INT32_OPERAND, // "push" of an int32 operand
    FAST_CONV_INT32, // an int32 into a variable
    FAST_ADD,        // "add", "sub", "mul", "mod" and "set" of two variables or of a variable and an
    FAST_SUB,        // int32 (the right), in their plain forms
    FAST_MUL,
    FAST_MOD,
    FAST_SET,
    FAST_BRANCH,     // "b", "bt", "bf"
    FAST_BRANCH_TRUE,
    FAST_BRANCH_FALSE,
    FAST_PUSH_ARGUMENT, // "push" of an argument of the running call (argument scope, depth 0)
    // "push.l", a constant push and "add", "sub", "mul", "mod" or "set" of the two, as one step.
    FAST_LOCAL_CONSTANT_OPERATION,
    // The same with an argument of the running call in place of the local.
    FAST_ARGUMENT_CONSTANT_OPERATION,
    // A constant push and "add", "sub", "mul", "mod" or "set" of the number on top with it.
    FAST_CONSTANT_OPERATION,
    // A constant push and its conversion into a variable (the compiler's way to push a number).
    FAST_CONSTANT_VARIABLE,
    FAST_PUSH_SELF, // "push" of a variable of self named in the word: its handler, called directly
    // "push" and "pop" of a variable of self that is a float field of an instance (the buffer's
    // m_instanceFieldAt names it), at its place while self is an instance; the pop of a number.
    FAST_PUSH_SELF_FIELD,
    FAST_POP_SELF_FIELD,
    // The same push, a constant push and "add", "sub", "mul", "mod" or "set" of the two, as one step.
    FAST_SELF_FIELD_CONSTANT_OPERATION,
    // "push.l" of a local holding a struct and the read ("push") or write ("pop" of a variable) of
    // a member of it named in the word, as one step: the member's slot without the struct's push.
    FAST_LOCAL_MEMBER_PUSH,
    FAST_LOCAL_MEMBER_POP,
    // The first instruction of a run translated into a three-address step (register_steps.h):
    // the result into a local, or the comparison deciding the run's branch.
    FAST_STEP_STORE,
    FAST_STEP_BRANCH,
    FAST_EXIT,      // "exit" of the activation's own code with nothing left on the stack
    // "call" of a script by its index, where the call needs nothing but its frame switch
    // (vm_call_entry.h), and "ret" of a variable from a script call with nothing below it.
    FAST_CALL_SCRIPT,
    FAST_RETURN,
    // "conv.v.i" of a number: the number truncated as the conversion truncates it.
    FAST_CONV_NUMBER_INT32,
    // "push.v local.a" and "pop.v.v local.a" with an int32 index on the stack, the local named in
    // the word: the element of the array a local holds, read or written in
    // place where both sides are plain values (the write may append one element).
    FAST_LOCAL_ELEMENT_PUSH,
    FAST_LOCAL_ELEMENT_POP,
    // A step (register_steps.h) whose operands are locals and constants alone, in one form per
    // operation: the result of "add", "sub", "mul" or "mod" into a local, or the comparison of a
    // "set" deciding the run's branch. Where the call's locals are not in slots or an operand is
    // no number, the general step's form runs it.
    FAST_STEP_STORE_ADD,
    FAST_STEP_STORE_SUB,
    FAST_STEP_STORE_MUL,
    FAST_STEP_STORE_MOD,
    FAST_STEP_BRANCH_LESS,
    FAST_STEP_BRANCH_LESS_EQUAL,
    FAST_STEP_BRANCH_EQUAL,
    FAST_STEP_BRANCH_NOT_EQUAL,
    FAST_STEP_BRANCH_GREATER_EQUAL,
    FAST_STEP_BRANCH_GREATER,
    // A step whose result is pushed, or stored where the next instruction stores it.
    FAST_STEP_PUSH,
    // A step of locals and constants that leads into more of them (a loop made of such steps):
    // they run in a loop of their own (slot_steps.h).
    FAST_STEP_CHAIN,
    // A variable of self that is a float field of an instance, a constant push, "set" of the two
    // and the "bt" or "bf" after it, as one step (the step beside it in the register steps holds
    // the constant, the comparison and the branch's target); "if (x > 1024)" in an event. It runs
    // as FAST_SELF_FIELD_CONSTANT_OPERATION wherever the step cannot be taken.
    FAST_SELF_FIELD_BRANCH,
    // "add.s.v": a string constant joined to the string of the variable below it, into a new string.
    FAST_CONCAT_STRING,
    // "push.l" of a local and the "conv.v.i" after it (an element's index), as one step: the
    // number the local holds, truncated as the conversion truncates it, pushed as an int32.
    FAST_LOCAL_INT32,
    // A member of the struct a local holds updated in place, as one step (register_steps.h,
    // VM_TranslateMemberSteps); it runs as FAST_LOCAL_MEMBER_PUSH wherever the step cannot be taken.
    FAST_MEMBER_STEP,
    // An element of the array a local holds read into an operation whose result a local takes, or
    // written from a local or an argument, as one step (register_steps.h,
    // VM_TranslateElementSteps); it runs in its first instruction's own form wherever the step
    // cannot be taken.
    FAST_ELEMENT_READ_STEP,
    FAST_ELEMENT_WRITE_STEP,
    // A string constant appended to the string a local holds, as one step (register_steps.h,
    // VM_TranslateStringAppends); it runs as FAST_PUSH_LOCAL wherever the step cannot be taken.
    FAST_STRING_APPEND_STEP,
    // A loop's count step and the branch step it leads to, as one (register_steps.h,
    // kSlotCountCode); the general store step's form runs it wherever it cannot be taken.
    FAST_STEP_COUNT,
    // "push.d": a double constant's eight bytes.
    FAST_PUSH_DOUBLE,
    // "push.d" and the "conv.d.v" after it (the compiler's way to push a fraction), as one step.
    FAST_DOUBLE_VARIABLE,
    // "push.d" and "add", "sub", "mul", "mod" or "set" of the number on top with it (its type pair
    // that of a variable and a double: VM_DoubleOperationForm), as one step, with the comparison's
    // branch or the store of the result after them; its push runs by itself wherever the item on
    // top is no number or the handler must run the operation.
    FAST_DOUBLE_OPERATION,
    // A step of the scaled shape (register_steps.h): an argument and a constant added, subtracted
    // or multiplied, pushed, the operation folded into the step's constants.
    FAST_STEP_SCALED_PUSH,
    // The pushes of up to three values (locals, arguments, constants) right before a script call's
    // fast form, as one step that writes them where the callee reads its arguments and goes on to
    // the call (register_steps.h, VM_TranslateCallArguments); it runs in its first instruction's
    // own form wherever the step cannot be taken.
    FAST_CALL_ARGUMENTS,
    // An element of the array a local holds updated in place by a local, an argument or a
    // constant, its index a local ("a[i] += v", "a[i] = a[i] + v"), as one step (register_steps.h,
    // VM_TranslateElementUpdates); it runs as FAST_LOCAL_INT32 wherever the step cannot be taken.
    FAST_ELEMENT_UPDATE_STEP,
    // A variable of self that is a float field of an instance updated by a local, an argument or a
    // double constant and stored into such a field ("x += spd", "hp = hp - d"), as one step
    // (register_steps.h, VM_TranslateSelfFieldSteps); it runs as FAST_PUSH_SELF_FIELD wherever the
    // step cannot be taken.
    FAST_SELF_FIELD_STEP,
    // A variable of self that is its own (no built-in), updated by a local, an argument or a
    // constant and stored back ("hp -= d" on an instance, "n = n + 1" on a struct or the global
    // object), as one step over its slot, found through the member hint of its push's operand
    // (register_steps.h, VM_TranslateSelfVariableSteps); it runs as FAST_PUSH_SELF wherever the
    // step cannot be taken.
    FAST_SELF_VARIABLE_STEP,
    // Never an instruction's form: the form FAST_CALL_ARGUMENTS goes on in where it wrote all the
    // arguments of its call, none holding a reference, and the call's callee (a short call's)
    // writes none of them (register_steps.h, `callForm`): the short call marked so
    // (kShortPlainCallMarker), whose return releases nothing.
    FAST_CALL_SCRIPT_PLAIN,
    // The same for a slot call with its locals' slots (kSlotPlainCallMarker), whose return
    // releases its locals' values and no argument.
    FAST_CALL_SCRIPT_SLOT_PLAIN,
    FAST_FORM_COUNT // the number of forms (the fast loop has a label for each)
};

// The form of an operation of a variable and a double constant on top ("mul.d.v" in its plain
// form): FAST_ADD, FAST_SUB, FAST_MUL, FAST_MOD or FAST_SET, else FAST_NONE. None of them is the
// instruction's own form (the fast loop's operations take an int32 or a variable on top): a run
// with the constant's push takes it.
inline uint8_t VM_DoubleOperationForm(uint32_t word) {
    if (VM_HasOperand(word) || ((word >> 16) & 0xFF) != ((VMT_VARIABLE << 4) | VMT_DOUBLE)) return FAST_NONE;
    const uint32_t subcode = VM_Subcode(word);
    switch (VM_Slot(word)) {
    case OP_ADD & 0x1F:
        return subcode == 0 ? FAST_ADD : FAST_NONE;
    case OP_SUB & 0x1F:
        return subcode == 0 ? FAST_SUB : FAST_NONE;
    case OP_MUL & 0x1F:
        return subcode == 0 ? FAST_MUL : FAST_NONE;
    case OP_MOD & 0x1F:
        return subcode == 0 ? FAST_MOD : FAST_NONE;
    case OP_SET & 0x1F:
        return subcode <= CMP_GREATER ? FAST_SET : FAST_NONE;
    default:
        return FAST_NONE;
    }
}

// The form the fast loop may run an instruction in by itself (its word as the code holds it, the
// operand after it). A breakpoint's word has none.
VMFastOp VM_ChooseFastOp(uint32_t word, const uint8_t* operand);

// Chooses the forms of every instruction of a bytecode again, from its words as they stand: runs
// of instructions that can be one step become one where no breakpoint is armed on any of them.
// Breakpoints call it whenever they write their words in or take them out.
void VM_ChooseFastOps(const uint8_t* bytecode);

// Whether a comparison of the kind holds for the difference of two numbers, within the tolerance
// `epsilon` (the interpreter's, which a loop that runs no built-in may read once).
// (A kind known where the caller stands folds the switch away.)
[[gnu::always_inline]] inline bool VM_NumberHoldsWithin(uint32_t kind, double d, double epsilon) {
    switch (kind) {
    case CMP_LESS:
        return d < -epsilon;
    case CMP_LESS_EQUAL:
        return d <= epsilon;
    case CMP_EQUAL:
        return d >= -epsilon && d <= epsilon;
    case CMP_NOT_EQUAL:
        return d < -epsilon || d > epsilon;
    case CMP_GREATER_EQUAL:
        return d >= -epsilon;
    case CMP_GREATER:
        return d > epsilon;
    default:
        return false;
    }
}

// The same within the interpreter's tolerance.
[[gnu::always_inline]] inline bool VM_NumberHolds(uint32_t kind, double d) {
    return VM_NumberHoldsWithin(kind, d, g_VM.MathEpsilon);
}

// The remainder of "mod" for doubles, with the dividend's sign, for any pair (out of line).
double VM_RealRemainderWide(double dividend, double divisor);

// The whole number of int32's range a double holds, above INT32_MIN (so that no remainder by
// it or of it traps, -1 included): false for anything else, a fraction, NaN and the infinities.
// (The processor's truncation answers INT32_MIN for every double out of range: one conversion
// and one back test the range and the wholeness together.)
[[gnu::always_inline]] inline bool VM_WholeInt32(double number, int32_t* whole) {
#if defined(__SSE2__)
    const int32_t truncated = _mm_cvttsd_si32(_mm_set_sd(number));
#else
    if (!(std::fabs(number) <= 2147483647.0)) return false;
    const auto truncated = static_cast<int32_t>(number);
#endif
    if (truncated == INT32_MIN || static_cast<double>(truncated) != number) return false;
    *whole = truncated;
    return true;
}

// The remainder of two int32s as "mod" gives it in doubles: the dividend's sign, a zero with it
// (as fmod gives it).
[[gnu::always_inline]] inline double VM_Int32Remainder(int32_t dividend, int32_t divisor, double signOf) {
    const int32_t r = dividend % divisor;
    return r != 0 ? static_cast<double>(r) : std::copysign(0.0, signOf);
}

// The same, with the pair scripts mostly take remainders of, two whole numbers of int32's range,
// done here as an int32 remainder.
[[gnu::always_inline]] inline double VM_RealRemainder(double dividend, double divisor) {
    int32_t a;
    int32_t b;
    if (VM_WholeInt32(dividend, &a) && VM_WholeInt32(divisor, &b) && b != 0) return VM_Int32Remainder(a, b, dividend);
    return VM_RealRemainderWide(dividend, divisor);
}

// An operation of the fast forms on two numbers: a comparison answers in `truth`, the others in
// `number`. False, with nothing computed, where the handler must run it instead: a comparison with
// NaN, a remainder by a divisor it reports as zero. `comparison` is the comparison's kind, or, where
// `OfWord`, the operation's word it is read from (only by a comparison).
template <bool OfWord = false>
[[gnu::always_inline]] inline bool VM_OperateNumbers(uint8_t form, uint32_t comparison, double left, double right,
                                                     double* number, bool* truth) {
    if (form == FAST_SET) {
        const double d = left - right;
        if (std::isnan(d)) return false;
        *truth = VM_NumberHolds(OfWord ? VM_Subcode(comparison) : comparison, d);
    } else if (form == FAST_ADD) {
        *number = left + right;
    } else if (form == FAST_SUB) {
        *number = left - right;
    } else if (form == FAST_MUL) {
        *number = left * right;
    } else {
        if (std::fabs(right) < 1e-10) return false;
        *number = VM_RealRemainder(left, right);
    }
    return true;
}

// The same remainder by an int32 divisor other than 0 (a constant of the stack code, or one known
// beforehand): only the dividend's range and wholeness are left to check, and the division is an
// int32 one.
[[gnu::always_inline]] inline double VM_RemainderByWhole(double dividend, int32_t divisor) {
    int32_t a;
    if (VM_WholeInt32(dividend, &a)) return VM_Int32Remainder(a, divisor, dividend);
    return VM_RealRemainderWide(dividend, static_cast<double>(divisor));
}
