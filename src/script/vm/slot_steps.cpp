#include "script/vm/slot_steps.h"

#include <cmath>
#include <iterator>

#include "script/values/value.h"
#include "script/vm/step_operations.h"
#include "script/vm/vm_fast_ops.h"

// (The fuzz build's step budget, KESTLE_STEP_BUDGET, changes what StepOn and StepBranchRuns let
// a step take, as it does for the fast loop: this file is among those built in their budgeted
// form for the fuzz targets' replay drivers.)
namespace {

int32_t StepIndex(StepAt at) {
    return static_cast<int32_t>(at.bytes / static_cast<intptr_t>(sizeof(VMRegisterStep)));
}

// The steps' array as the loop reads it: by the byte offset where it stands.
struct SlotStepArray {
    const VMRegisterStep* first;

    const VMRegisterStep& operator[](StepAt at) const { return StepOf(first, at); }
    operator const VMRegisterStep*() const { return first; }
};

} // namespace

#if defined(__GNUC__) && !defined(__clang__)
// (GCC would otherwise merge the forms' dispatches back into one.)
__attribute__((optimize("no-crossjumping")))
#endif
VMSlotStepRun VM_RunSlotSteps(RValue* const slots, const VMRegisterStep* const stepArray, const int32_t firstPc,
                              const int32_t firstIndex, const int32_t end) {
    // Each step's code, by its operation and shape (VMRegisterStep::slotCode); 0, every other
    // instruction's, stops the loop.
#define KESTLE_STEP_SHAPES(name) &&name##_plain, &&name##_inner_left, &&name##_inner_right
    static void* const kCodes[] = {&&stop,
                                   KESTLE_STEP_SHAPES(store_add),
                                   KESTLE_STEP_SHAPES(store_sub),
                                   KESTLE_STEP_SHAPES(store_mul),
                                   KESTLE_STEP_SHAPES(store_mod),
                                   KESTLE_STEP_SHAPES(branch_less),
                                   KESTLE_STEP_SHAPES(branch_less_equal),
                                   KESTLE_STEP_SHAPES(branch_equal),
                                   KESTLE_STEP_SHAPES(branch_not_equal),
                                   KESTLE_STEP_SHAPES(branch_greater_equal),
                                   KESTLE_STEP_SHAPES(branch_greater),
                                   &&count_less,
                                   &&count_less_equal,
                                   &&count_equal,
                                   &&count_not_equal,
                                   &&count_greater_equal,
                                   &&count_greater,
                                   &&element_read_add,
                                   &&element_read_sub,
                                   &&element_read_mul,
                                   &&element_read_mod,
                                   &&element_write};
#undef KESTLE_STEP_SHAPES
    static_assert(std::size(kCodes) == kSlotElementCode + 5 &&
                      kSlotElementCode == kSlotCountCode + (FAST_STEP_BRANCH_GREATER - FAST_STEP_BRANCH_LESS + 1) &&
                      kSlotCountCode == 1 + 3 * (FAST_STEP_BRANCH_GREATER - FAST_STEP_STORE_ADD + 1),
                  "a code for each operation and shape of a step of locals and constants, then each count step's, "
                  "then each element step's");
    // The pc of the step being taken, once a dispatch has noted one (until then the first's): no
    // flag of its own says whether any step ran.
    const int32_t first = firstPc;
    int32_t current = -1;
    intptr_t pc = firstPc;
    // (Where the loop stands in the steps' array by byte offset, which each step gives its
    // successor's whole (StepAt): the next step's code is read right after one load.)
    StepAt index{static_cast<intptr_t>(firstIndex) * static_cast<intptr_t>(sizeof(VMRegisterStep))};
    const SlotStepArray steps{stepArray};
    // (No step calls anything that could change the tolerance or read the branch counter: the
    // loop keeps both in registers and gives the counter back where it stops.)
    const StepTolerance tolerance(g_VM.MathEpsilon);
    uint32_t branches = g_VM.BranchCounter;
    // (A dispatch of each code's own, as in the fast loop.)
#define KESTLE_STEP_DISPATCH()                                                                                         \
    do {                                                                                                               \
        if (pc >= end) goto past_the_end;                                                                              \
        current = static_cast<int32_t>(pc);                                                                            \
        goto* kCodes[steps[index].slotCode];                                                                           \
    } while (0)
#define KESTLE_STEP_STORE(label, operation, shape)                                                                     \
    label : {                                                                                                          \
        if (!SlotStore<operation, shape>(slots, steps[index], &pc, &index, branches)) goto stop;                       \
        KESTLE_STEP_DISPATCH();                                                                                        \
    }
#define KESTLE_STEP_BRANCH(label, comparison, shape)                                                                   \
    label : {                                                                                                          \
        if (!SlotBranch<comparison, shape>(slots, steps[index], &pc, &index, branches, tolerance)) goto stop;          \
        KESTLE_STEP_DISPATCH();                                                                                        \
    }
#define KESTLE_STEP_COUNT(label, comparison)                                                                           \
    label : {                                                                                                          \
        if (!SlotCountStep<comparison>(slots, steps, steps[index], &pc, &index, branches, tolerance)) goto stop;       \
        KESTLE_STEP_DISPATCH();                                                                                        \
    }
#define KESTLE_STEP_ELEMENT_READ(label, operation)                                                                     \
    label : {                                                                                                          \
        if (!SlotElementRead<operation>(slots, steps[index], &pc, &index)) goto stop;                                  \
        KESTLE_STEP_DISPATCH();                                                                                        \
    }
#define KESTLE_STEP_STORE_SHAPES(name, operation)                                                                      \
    KESTLE_STEP_STORE(name##_plain, operation, STEP_SHAPE_PLAIN)                                                       \
    KESTLE_STEP_STORE(name##_inner_left, operation, STEP_SHAPE_INNER_LEFT)                                             \
    KESTLE_STEP_STORE(name##_inner_right, operation, STEP_SHAPE_INNER_RIGHT)
#define KESTLE_STEP_BRANCH_SHAPES(name, comparison)                                                                    \
    KESTLE_STEP_BRANCH(name##_plain, comparison, STEP_SHAPE_PLAIN)                                                     \
    KESTLE_STEP_BRANCH(name##_inner_left, comparison, STEP_SHAPE_INNER_LEFT)                                           \
    KESTLE_STEP_BRANCH(name##_inner_right, comparison, STEP_SHAPE_INNER_RIGHT)
    goto* kCodes[steps[index].slotCode];
    KESTLE_STEP_STORE_SHAPES(store_add, FAST_ADD)
    KESTLE_STEP_STORE_SHAPES(store_sub, FAST_SUB)
    KESTLE_STEP_STORE_SHAPES(store_mul, FAST_MUL)
    KESTLE_STEP_STORE_SHAPES(store_mod, FAST_MOD)
    KESTLE_STEP_BRANCH_SHAPES(branch_less, CMP_LESS)
    KESTLE_STEP_BRANCH_SHAPES(branch_less_equal, CMP_LESS_EQUAL)
    KESTLE_STEP_BRANCH_SHAPES(branch_equal, CMP_EQUAL)
    KESTLE_STEP_BRANCH_SHAPES(branch_not_equal, CMP_NOT_EQUAL)
    KESTLE_STEP_BRANCH_SHAPES(branch_greater_equal, CMP_GREATER_EQUAL)
    KESTLE_STEP_BRANCH_SHAPES(branch_greater, CMP_GREATER)
    KESTLE_STEP_COUNT(count_less, CMP_LESS)
    KESTLE_STEP_COUNT(count_less_equal, CMP_LESS_EQUAL)
    KESTLE_STEP_COUNT(count_equal, CMP_EQUAL)
    KESTLE_STEP_COUNT(count_not_equal, CMP_NOT_EQUAL)
    KESTLE_STEP_COUNT(count_greater_equal, CMP_GREATER_EQUAL)
    KESTLE_STEP_COUNT(count_greater, CMP_GREATER)
    KESTLE_STEP_ELEMENT_READ(element_read_add, FAST_ADD)
    KESTLE_STEP_ELEMENT_READ(element_read_sub, FAST_SUB)
    KESTLE_STEP_ELEMENT_READ(element_read_mul, FAST_MUL)
    KESTLE_STEP_ELEMENT_READ(element_read_mod, FAST_MOD)
element_write : {
    if (!SlotElementWrite(slots, steps[index], &pc, &index)) goto stop;
    KESTLE_STEP_DISPATCH();
}
#undef KESTLE_STEP_ELEMENT_READ
#undef KESTLE_STEP_COUNT
#undef KESTLE_STEP_STORE_SHAPES
#undef KESTLE_STEP_BRANCH_SHAPES
#undef KESTLE_STEP_STORE
#undef KESTLE_STEP_BRANCH
#undef KESTLE_STEP_DISPATCH
past_the_end:
    g_VM.BranchCounter = branches;
    return VMSlotStepRun{static_cast<int32_t>(pc), StepIndex(index), current >= 0 ? current : first, true};
stop:
    g_VM.BranchCounter = branches;
    // (Where the first step stops, none ran.)
    return VMSlotStepRun{static_cast<int32_t>(pc), StepIndex(index), current, current >= 0};
}
