#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "script/calls/access_state.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_array.h"
#include "script/values/value.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/register_steps.h"
#include "script/vm/vm_fast_ops.h"

// The arithmetic of the three-address steps (register_steps.h), shared by the fast loop's general
// steps and the loop that runs steps of locals and constants one after another (slot_steps.h).

// A step's inner operation (register_steps.h) by `by`, on the operand it applies to. False where
// the handler must run it (a remainder by what counts as zero).
[[gnu::always_inline]] inline bool InnerOperate(const VMRegisterStep& step, double* operand, double by) {
    // (The remainder by a whole constant, "i % 3", is tested first: the loops of steps take it
    // most.)
    if (step.innerWholeDivisor != 0) {
        *operand = VM_RemainderByWhole(*operand, step.innerWholeDivisor);
        return true;
    }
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

// The interpreter's tolerance as the comparisons of steps read it: the loop of steps reads it once
// (no step calls anything that could change it), its negation with it.
struct StepTolerance {
    double epsilon;
    double below; // -epsilon

    explicit StepTolerance(double tolerance) : epsilon(tolerance), below(-tolerance) {}
};

// Whether a comparison of the kind holds for the difference of two numbers that is no NaN, within
// the tolerance (VM_NumberHoldsWithin's answer; equality as the distance within it).
template <uint32_t Comparison>
[[gnu::always_inline]] inline bool StepHolds(double d, const StepTolerance& tolerance) {
    if constexpr (Comparison == CMP_LESS) return d < tolerance.below;
    if constexpr (Comparison == CMP_LESS_EQUAL) return d <= tolerance.epsilon;
    if constexpr (Comparison == CMP_EQUAL) return std::fabs(d) <= tolerance.epsilon;
    if constexpr (Comparison == CMP_NOT_EQUAL) return std::fabs(d) > tolerance.epsilon;
    if constexpr (Comparison == CMP_GREATER_EQUAL) return d >= tolerance.below;
    if constexpr (Comparison == CMP_GREATER) return d > tolerance.epsilon;
    return false;
}

// The region of the tolerance a difference that is no NaN falls in: 0 below it, 1 within it, 2
// above it (a branch step's `takenRegions` says, for each, whether its branch is taken).
[[gnu::always_inline]] inline uint32_t StepRegion(double d, double epsilon) {
    return static_cast<uint32_t>(d >= -epsilon) + static_cast<uint32_t>(d > epsilon);
}

// Where the loop of steps of locals and constants (slot_steps.cpp) stands: the byte offset of the
// step in the steps' array, which each step's `nextAt` and `branchAt` give whole. The fast loop
// keeps the instruction index instead; the moves below take either.
struct StepAt {
    intptr_t bytes;
};

template <typename Index>
[[gnu::always_inline]] inline void IndexPast(const VMRegisterStep& step, Index* index) {
    *index += step.span;
}
[[gnu::always_inline]] inline void IndexPast(const VMRegisterStep& step, StepAt* at) {
    at->bytes = step.nextAt;
}
// To the step a branch leads to, `jumpIndex` (the "b" a store step takes in) or `targetIndex`.
template <typename Index>
[[gnu::always_inline]] inline void IndexTo(const VMRegisterStep&, int32_t target, Index* index) {
    *index = target;
}
[[gnu::always_inline]] inline void IndexTo(const VMRegisterStep& step, int32_t, StepAt* at) {
    at->bytes = step.branchAt;
}
template <typename Index>
[[gnu::always_inline]] inline const VMRegisterStep& StepOf(const VMRegisterStep* steps, Index index) {
    return steps[index];
}
[[gnu::always_inline]] inline const VMRegisterStep& StepOf(const VMRegisterStep* steps, StepAt at) {
    return *reinterpret_cast<const VMRegisterStep*>(reinterpret_cast<const char*>(steps) + at.bytes);
}

// Where a store step leads: past its run, or where the "b" it took in leads (that branch under
// its own conditions: not the one that pumps the window messages, nor, where a step budget is
// kept, one leading back). `branches` is the interpreter's branch counter, or the copy of it a
// loop of steps keeps in a register and gives back when it stops.
// (`Position` is the integer type the loop keeps its pc and instruction index in.)
// Whether a store step takes the "b" after it itself (see StepOn).
[[gnu::always_inline]] inline bool StepJumps(const VMRegisterStep& step, uint32_t branches) {
#if defined(KESTLE_STEP_BUDGET)
    const bool jumps = step.jumps && !step.jumpsBackward;
#else
    const bool jumps = step.jumps;
#endif
    return jumps && !VM_BranchPumpsAt(branches);
}

template <typename Position, typename Index>
[[gnu::always_inline]] inline void StepOn(const VMRegisterStep& step, Position* pc, Index* index,
                                          uint32_t& branches) {
    if (StepJumps(step, branches)) {
        ++branches;
        *pc = step.jumpPc;
        IndexTo(step, step.jumpIndex, index);
    } else {
        *pc += step.length;
        IndexPast(step, index);
    }
}

// Whether a branch step may decide its branch itself (see StepOn).
[[gnu::always_inline]] inline bool StepBranchRuns(const VMRegisterStep& step, uint32_t branches) {
#if defined(KESTLE_STEP_BUDGET)
    if (step.backward) return false;
#else
    (void)step;
#endif
    return !VM_BranchPumpsAt(branches);
}

[[gnu::always_inline]] inline void StoreNumberInto(RValue* slot, double number) {
    slot->real = number;
    slot->flags = 0;
    slot->kind = KIND_NUMBER;
}

// A branch step's decision, taken: the branch counted, then its target where the comparison's
// truth is the one it branches on, else the instruction after its run.
template <typename Position, typename Index>
[[gnu::always_inline]] inline void StepDecide(const VMRegisterStep& step, bool truth, Position* pc, Index* index,
                                              uint32_t& branches) {
    ++branches;
    if (truth == step.branchWhenTrue) {
        *pc = step.targetPc;
        IndexTo(step, step.targetIndex, index);
    } else {
        *pc += step.length;
        IndexPast(step, index);
    }
}

// A store step of locals and constants, `Form` its operation and `Shape` its shape (-1: the
// step's own), done and moved past (StepOn); false, with nothing changed, where its operands are
// not numbers, its operation is the handler's or its local holds a reference.
template <uint8_t Form, int Shape = -1, typename Position, typename Index>
[[gnu::always_inline]] inline bool SlotStore(RValue* slots, const VMRegisterStep& step, Position* pc, Index* index,
                                             uint32_t& branches) {
    double left;
    double right;
    double number;
    if (!SlotOperands<Shape>(slots, step, &left, &right) || !StepArithmetic<Form>(step, left, right, &number))
        return false;
    RValue* destination = &slots[step.destination];
    if (RValue_HoldsReference(destination->kind)) return false;
    StoreNumberInto(destination, number);
    StepOn(step, pc, index, branches);
    return true;
}

// A branch step of locals and constants, `Comparison` its comparison: decided (StepDecide), or
// false, with nothing changed, where its operands are not numbers, a comparison with NaN is the
// handler's or the branch may not be taken here (StepBranchRuns).
template <uint32_t Comparison, int Shape = -1, typename Position, typename Index>
[[gnu::always_inline]] inline bool SlotBranch(const RValue* slots, const VMRegisterStep& step, Position* pc,
                                              Index* index, uint32_t& branches, const StepTolerance& tolerance) {
    double left;
    double right;
    if (!SlotOperands<Shape>(slots, step, &left, &right)) return false;
    const double difference = left - right;
    if (std::isnan(difference) || !StepBranchRuns(step, branches)) return false;
    StepDecide(step, StepHolds<Comparison>(difference, tolerance), pc, index, branches);
    return true;
}

// A loop's count step (register_steps.h, kSlotCountCode): C = C + K or C - K, the "b" after it and
// the branch step of locals and constants it leads to, which tests C with `Comparison` (-1: the
// comparison the branch step names, read where it is taken). Each part
// is taken as its own step would take it, without the dispatch between them and with C read once.
// False, with nothing changed, where C holds no number; past the store, each part that cannot be
// taken leaves the pc where its own step stands.
template <int Comparison = -1, typename Position, typename Index>
[[gnu::always_inline]] inline bool SlotCountStep(RValue* slots, const VMRegisterStep* steps, const VMRegisterStep& step,
                                                 Position* pc, Index* index, uint32_t& branches,
                                                 const StepTolerance& tolerance) {
    RValue* const counter = &slots[step.destination];
    if (RValue_Kind(counter) != KIND_NUMBER) return false;
    // (`innerConstant` of a count step is K, or -K for C - K, which rounds as the subtraction does.)
    const double value = counter->real + step.innerConstant;
    StoreNumberInto(counter, value);
#if defined(KESTLE_STEP_BUDGET)
    const bool jumps = step.jumps && !step.jumpsBackward;
#else
    // (A count step is one that takes its "b": register_steps.cpp makes none of another.)
    constexpr bool jumps = true;
#endif
    // (The "b" and the test are two branches in a row: one test of the branch count, made on the
    // count after both as VM_BranchPumpsAt makes its test on the count after one, says whether
    // either is the one that pumps the window messages; each is then taken as its own step takes it.)
    if (!jumps || __builtin_expect(((branches + 2) & 0xFFE) == 0, 0)) {
        if (!StepJumps(step, branches)) {
            *pc += step.length;
            IndexPast(step, index);
            return true;
        }
        ++branches;
        *pc = step.jumpPc;
        IndexTo(step, step.jumpIndex, index);
        return true;
    }
    ++branches;
    *pc = step.jumpPc;
    IndexTo(step, step.jumpIndex, index);
    const VMRegisterStep& test = StepOf(steps, *index);
    double right = test.constant;
    if (test.rightSource == STEP_SOURCE_LOCAL) {
        const RValue* other = &slots[test.right];
        if (RValue_Kind(other) != KIND_NUMBER) return true;
        right = other->real;
    }
    const double difference = value - right;
    if (std::isnan(difference)) return true;
#if defined(KESTLE_STEP_BUDGET)
    if (test.backward) return true;
#endif
    bool truth;
    if constexpr (Comparison >= 0) {
        truth = StepHolds<static_cast<uint32_t>(Comparison)>(difference, tolerance);
    } else {
        truth = VM_NumberHoldsWithin(VM_Subcode(test.operation), difference, tolerance.epsilon);
    }
    StepDecide(test, truth, pc, index, branches);
    return true;
}

// What the general element read leaves behind in the access state.
[[gnu::always_inline]] inline void ElementAccessDone() {
    AccessState_ReadFound();
    g_Access.VariableAccessObject = nullptr;
    g_Access.ElementSlotArray = nullptr;
}

// The element of an array that an element write stores a plain value into in place: one there is
// that holds no reference, or the one right after the last where the array keeps room for it
// (appended). Null, with the array unchanged, where the write is not this: an array its holder
// shares, one that may not change, an index out of that range, or (`*grows` then set) an append
// the array has no room for.
[[gnu::always_inline]] inline RValue* ElementInPlace(RefDynamicArrayOfRValue* array, int32_t element, bool* grows) {
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0 || RefDynamicArray_CopyOnWriteApplies(array)) return nullptr;
    if (element < 0 || element > array->m_length) return nullptr;
    if (element < array->m_length) {
        RValue* slot = &array->m_items[element];
        return RValue_HoldsReference(slot->kind) ? nullptr : slot;
    }
    if (element < array->m_capacity) {
        // An append into the room the array keeps: what lies there holds nothing (a shrink
        // released it), and the whole slot is written.
        array->m_length = element + 1;
        return &array->m_items[element];
    }
    *grows = true;
    return nullptr;
}

// An element step of slots alone (register_steps.h, kSlotElementCode), C = A op a[I] with `Form`
// its operation: taken as the fast loop's element read step takes it, and moved past; false, with
// nothing changed, where that step would not take it.
template <uint8_t Form, typename Position, typename Index>
[[gnu::always_inline]] inline bool SlotElementRead(RValue* slots, const VMRegisterStep& step, Position* pc,
                                                   Index* index) {
    const RValue* const value = &slots[step.left];
    const RValue* const holder = &slots[step.arraySlot];
    const RValue* const position = &slots[step.inner];
    if (RValue_Kind(value) != KIND_NUMBER || RValue_Kind(holder) != KIND_ARRAY || RValue_Kind(position) != KIND_NUMBER)
        return false;
    RefDynamicArrayOfRValue* const array = holder->arr;
    const int32_t element = TruncateToInt32(position->real);
    if (element < 0 || element >= array->m_length) return false;
    const RValue* const item = &array->m_items[element];
    RValue* const destination = &slots[step.destination];
    double number;
    if (RValue_Kind(item) != KIND_NUMBER ||
        (RValue_Kind(destination) != KIND_NUMBER && RValue_HoldsReference(destination->kind)) ||
        !StepArithmetic<Form>(step, value->real, item->real, &number))
        return false;
    RefDynamicArray_SetDefaultOwner(array);
    ElementAccessDone();
    StoreNumberInto(destination, number);
    *pc += step.length;
    IndexPast(step, index);
    return true;
}

// The element an append writes where the array's room is full (ElementInPlace said it grows): the
// array grown by it, its room by half again, as the fast loop's element write grows it; null, with
// the array unchanged, where it cannot grow. (Out of line: it calls the allocator, which raises
// nothing, a few times in a long run of appends.)
[[gnu::noinline]] inline RValue* GrownElement(RefDynamicArrayOfRValue* array, int32_t element) {
    if (element == INT32_MAX || !RefDynamicArray_Resize(array, element + 1)) return nullptr;
    return &array->m_items[element];
}

// The same for an element write step, a[I] = A (or, `Constant`, a[I] = K, K the step's constant
// as a number), an append the array has no room for growing it.
template <bool Constant = false, typename Position, typename Index>
[[gnu::always_inline]] inline bool SlotElementWrite(RValue* slots, const VMRegisterStep& step, Position* pc,
                                                    Index* index) {
    const RValue* const value = &slots[step.left];
    const RValue* const holder = &slots[step.arraySlot];
    const RValue* const position = &slots[step.inner];
    // (A number, the commonest value, is tested for first: it is neither unset nor a reference.)
    if ((!Constant && RValue_Kind(value) != KIND_NUMBER &&
         (RValue_Kind(value) == KIND_UNSET || RValue_HoldsReference(value->kind))) ||
        RValue_Kind(holder) != KIND_ARRAY || RValue_Kind(position) != KIND_NUMBER)
        return false;
    RefDynamicArrayOfRValue* const array = holder->arr;
    const int32_t element = TruncateToInt32(position->real);
    bool grows = false;
    RValue* slot = ElementInPlace(array, element, &grows);
    if (slot == nullptr && (!grows || (slot = GrownElement(array, element)) == nullptr)) return false;
    RefDynamicArray_SetDefaultOwner(array);
    if constexpr (Constant) {
        StoreNumberInto(slot, step.constant);
    } else {
        std::memcpy(slot, value, sizeof(RValue));
    }
    *pc += step.length;
    IndexPast(step, index);
    return true;
}
