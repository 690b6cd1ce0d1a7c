#pragma once

#include <cmath>
#include <cstdint>

#include "script/values/value.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_fast_ops.h"

// The arithmetic of the three-address steps (register_steps.h), shared by the fast loop's general
// steps and the loop that runs steps of locals and constants one after another (slot_steps.h).

// A step's inner operation (register_steps.h) by `by`, on the operand it applies to. False where
// the handler must run it (a remainder by what counts as zero).
[[gnu::always_inline]] inline bool InnerOperate(const VMRegisterStep& step, double* operand, double by) {
    switch (step.innerForm) {
    case FAST_ADD:
        *operand += by;
        return true;
    case FAST_SUB:
        *operand -= by;
        return true;
    case FAST_MUL:
        *operand *= by;
        return true;
    default:
        if (step.innerWholeDivisor != 0) {
            *operand = VM_RemainderByWhole(*operand, step.innerWholeDivisor);
            return true;
        }
        if (std::fabs(by) < 1e-10) return false;
        *operand = VM_RealRemainder(*operand, by);
        return true;
    }
}

// The operands of a step of locals and constants alone, read from the call's slots, its inner
// operation done; false where an operand is no number or the inner operation is the handler's.
// `Shape` is the step's where the caller knows it (else -1: the step's own is read).
template <int Shape = -1>
[[gnu::always_inline]] inline bool SlotOperands(const RValue* slots, const VMRegisterStep& step, double* left,
                                                double* right) {
    const int shape = Shape >= 0 ? Shape : step.shape;
    const RValue* local = &slots[step.left];
    if (RValue_Kind(local) != KIND_NUMBER) return false;
    *left = local->real;
    if (shape == STEP_SHAPE_INNER_RIGHT || step.rightSource == STEP_SOURCE_LOCAL) {
        const RValue* other = &slots[step.right];
        if (RValue_Kind(other) != KIND_NUMBER) return false;
        *right = other->real;
    } else {
        *right = step.constant;
    }
    if (shape == STEP_SHAPE_PLAIN) return true;
    double by = step.innerConstant;
    if (step.innerSource == STEP_SOURCE_LOCAL) {
        const RValue* other = &slots[step.inner];
        if (RValue_Kind(other) != KIND_NUMBER) return false;
        by = other->real;
    }
    // (Each side by name: a pointer chosen between them would keep both in memory.)
    if (shape == STEP_SHAPE_INNER_LEFT) return InnerOperate(step, left, by);
    return InnerOperate(step, right, by);
}

// The arithmetic operation `Form` of a step, known where the form's code stands; false where the
// handler must run it (a remainder by what counts as zero).
template <uint8_t Form>
[[gnu::always_inline]] inline bool StepArithmetic(const VMRegisterStep& step, double left, double right, double* out) {
    if constexpr (Form == FAST_ADD) {
        *out = left + right;
    } else if constexpr (Form == FAST_SUB) {
        *out = left - right;
    } else if constexpr (Form == FAST_MUL) {
        *out = left * right;
    } else {
        if (step.wholeDivisor != 0) {
            *out = VM_RemainderByWhole(left, step.wholeDivisor);
            return true;
        }
        if (std::fabs(right) < 1e-10) return false;
        *out = VM_RealRemainder(left, right);
    }
    return true;
}

// Where a store step leads: past its run, or where the "b" it took in leads (that branch under
// its own conditions: not the one that pumps the window messages, nor, where a step budget is
// kept, one leading back).
// (`Position` is the integer type the loop keeps its pc and instruction index in.)
// Whether a store step takes the "b" after it itself (see StepOn).
[[gnu::always_inline]] inline bool StepJumps(const VMRegisterStep& step) {
#if defined(KESTLE_STEP_BUDGET)
    const bool jumps = step.jumps && !step.jumpsBackward;
#else
    const bool jumps = step.jumps;
#endif
    return jumps && !VM_BranchPumpsNext();
}

template <typename Position>
[[gnu::always_inline]] inline void StepOn(const VMRegisterStep& step, Position* pc, Position* index) {
    if (StepJumps(step)) {
        ++g_VM.BranchCounter;
        *pc = step.jumpPc;
        *index = step.jumpIndex;
    } else {
        *pc += step.length;
        *index += step.span;
    }
}

// Whether a branch step may decide its branch itself (see StepOn).
[[gnu::always_inline]] inline bool StepBranchRuns(const VMRegisterStep& step) {
#if defined(KESTLE_STEP_BUDGET)
    if (step.backward) return false;
#else
    (void)step;
#endif
    return !VM_BranchPumpsNext();
}

[[gnu::always_inline]] inline void StoreNumberInto(RValue* slot, double number) {
    slot->real = number;
    slot->flags = 0;
    slot->kind = KIND_NUMBER;
}

// A branch step's decision, taken: the branch counted, then its target where the comparison's
// truth is the one it branches on, else the instruction after its run.
template <typename Position>
[[gnu::always_inline]] inline void StepDecide(const VMRegisterStep& step, bool truth, Position* pc, Position* index) {
    ++g_VM.BranchCounter;
    if (truth == step.branchWhenTrue) {
        *pc = step.targetPc;
        *index = step.targetIndex;
    } else {
        *pc += step.length;
        *index += step.span;
    }
}

// A store step of locals and constants, `Form` its operation and `Shape` its shape (-1: the
// step's own), done and moved past (StepOn); false, with nothing changed, where its operands are
// not numbers, its operation is the handler's or its local holds a reference.
template <uint8_t Form, int Shape = -1, typename Position>
[[gnu::always_inline]] inline bool SlotStore(RValue* slots, const VMRegisterStep& step, Position* pc, Position* index) {
    double left;
    double right;
    double number;
    if (!SlotOperands<Shape>(slots, step, &left, &right) || !StepArithmetic<Form>(step, left, right, &number))
        return false;
    RValue* destination = &slots[step.destination];
    if (RValue_HoldsReference(destination->kind)) return false;
    StoreNumberInto(destination, number);
    StepOn(step, pc, index);
    return true;
}

// A branch step of locals and constants, `Comparison` its comparison: decided (StepDecide), or
// false, with nothing changed, where its operands are not numbers, a comparison with NaN is the
// handler's or the branch may not be taken here (StepBranchRuns); `epsilon` the interpreter's
// tolerance.
template <uint32_t Comparison, int Shape = -1, typename Position>
[[gnu::always_inline]] inline bool SlotBranch(const RValue* slots, const VMRegisterStep& step, Position* pc,
                                              Position* index, double epsilon) {
    double left;
    double right;
    if (!SlotOperands<Shape>(slots, step, &left, &right)) return false;
    const double difference = left - right;
    if (std::isnan(difference) || !StepBranchRuns(step)) return false;
    StepDecide(step, VM_NumberHoldsWithin(Comparison, difference, epsilon), pc, index);
    return true;
}

// A loop's count step (register_steps.h, kSlotCountCode): C = C + K or C - K, the "b" after it and
// the branch step of locals and constants it leads to, which tests C; `Comparison` is that step's
// where the caller knows it (else -1: read from the step). Each part is taken as its own step
// would take it, without the dispatch between them and with C read once. False, with nothing
// changed, where C holds no number; past the store, each part that cannot be taken leaves the pc
// where its own step stands. `epsilon` is the interpreter's tolerance.
template <int Comparison = -1, typename Position>
[[gnu::always_inline]] inline bool SlotCountStep(RValue* slots, const VMRegisterStep* steps, const VMRegisterStep& step,
                                                 Position* pc, Position* index, double epsilon) {
    RValue* const counter = &slots[step.destination];
    if (RValue_Kind(counter) != KIND_NUMBER) return false;
    const double value = step.form == FAST_ADD ? counter->real + step.constant : counter->real - step.constant;
    StoreNumberInto(counter, value);
    if (!StepJumps(step)) {
        *pc += step.length;
        *index += step.span;
        return true;
    }
    ++g_VM.BranchCounter;
    *pc = step.jumpPc;
    *index = step.jumpIndex;
    const VMRegisterStep& test = steps[step.jumpIndex];
    double right = test.constant;
    if (test.rightSource == STEP_SOURCE_LOCAL) {
        const RValue* other = &slots[test.right];
        if (RValue_Kind(other) != KIND_NUMBER) return true;
        right = other->real;
    }
    const double difference = value - right;
    if (std::isnan(difference) || !StepBranchRuns(test)) return true;
    const uint32_t comparison = Comparison >= 0 ? static_cast<uint32_t>(Comparison) : VM_Subcode(test.operation);
    StepDecide(test, VM_NumberHoldsWithin(comparison, difference, epsilon), pc, index);
    return true;
}
