#include "script/vm/slot_steps.h"

#include <cmath>
#include <iterator>

#include "script/calls/variable_access.h"
#include "script/gc/object_base.h"
#include "script/vm/fast_forms.h"
#include "script/vm/vm_buffer.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/vm/step_operations.h"
#include "script/vm/vm_fast_ops.h"

namespace {

// A number a step of slots alone reads as its right operand: its local's, or its constant (a
// member update's other member is read where it is taken).
[[gnu::always_inline]] inline bool SlotRight(const RValue* slots, const VMRegisterStep& step, double* right) {
    if (step.rightSource != STEP_SOURCE_LOCAL) {
        *right = step.constant;
        return true;
    }
    const RValue* const value = &slots[step.right];
    if (RValue_Kind(value) != KIND_NUMBER) return false;
    *right = value->real;
    return true;
}

// An element update of slots alone (kSlotUpdateCode), a[I] = a[I] op V with `Form` its operation:
// taken as the fast loop's element update takes it (fast_loop_steps.h's ElementUpdate), and moved
// past; false where that one would not take it (the owner the read gives the array aside).
template <uint8_t Form>
[[gnu::always_inline]] inline bool SlotElementUpdate(RValue* slots, const VMRegisterStep& step, intptr_t* pc,
                                                     StepAt* index) {
    const RValue* const holder = &slots[step.arraySlot];
    const RValue* const position = &slots[step.inner];
    double right;
    if (RValue_Kind(holder) != KIND_ARRAY || RValue_Kind(position) != KIND_NUMBER || !SlotRight(slots, step, &right))
        return false;
    RefDynamicArrayOfRValue* const array = holder->arr;
    const int32_t element = TruncateToInt32(position->real);
    if (element < 0 || element >= array->m_length) return false;
    const RValue* const item = &array->m_items[element];
    double number;
    if (RValue_Kind(item) != KIND_NUMBER || !StepArithmetic<Form>(step, item->real, right, &number)) return false;
    RefDynamicArray_SetDefaultOwner(array);
    bool grows = false;
    RValue* const slot = ElementInPlace(array, element, &grows);
    if (slot == nullptr) return false;
    ElementAccessDone();
    StoreNumberInto(slot, number);
    *pc += step.length;
    IndexPast(step, index);
    return true;
}

// A member update of slots alone (kSlotMemberCode), m = m op V on the struct a local holds with
// `Form` its operation: taken as the fast loop's member step takes it (its member found through
// the read's hint in the running code, whose steps `steps` are), and moved past; false, with
// nothing changed, where that one would not take it.
// (The hints are found here, not handed in: one more argument moved GCC's layout of the fast loop.)
template <uint8_t Form>
[[gnu::always_inline]] inline bool SlotMemberUpdate(const RValue* slots, const VMRegisterStep* steps,
                                                    const VMRegisterStep& step, intptr_t* pc, StepAt* index) {
    const RValue* const local = &slots[step.left];
    const VMFrame* const frame = g_VM.CurrentVMFrame;
    double right;
    if (RValue_Kind(local) != KIND_OBJECT || local->obj == nullptr || local->obj->m_kind != OBJECT_KIND_STRUCT ||
        frame == nullptr || frame->buffer == nullptr || frame->buffer->m_registerSteps != steps ||
        !SlotRight(slots, step, &right))
        return false;
    int32_t* const hints = frame->buffer->m_memberHintAt;
    RValue* const member = Variable_OwnSlotHintedInline(local->obj, step.leftId, &hints[step.leftWord]);
    if (member == nullptr || RValue_Kind(member) != KIND_NUMBER) return false;
    if (step.rightSource == STEP_SOURCE_MEMBER) {
        // Another member, of the struct a local holds (its slot, id and read's hint the step's inner ones).
        const RValue* const holder = &slots[step.inner];
        if (RValue_Kind(holder) != KIND_OBJECT || holder->obj == nullptr || holder->obj->m_kind != OBJECT_KIND_STRUCT)
            return false;
        const RValue* const other = Variable_OwnSlotHintedInline(holder->obj, step.innerId, &hints[step.innerWord]);
        if (other == nullptr || RValue_Kind(other) != KIND_NUMBER) return false;
        right = other->real;
    }
    double number;
    if (!StepArithmetic<Form>(step, member->real, right, &number)) return false;
    // What the general read and write clear for their own use.
    AccessState_ReadFound();
    StoreNumberInto(member, number);
    *pc += step.length;
    IndexPast(step, index);
    return true;
}

// The running activation, where its code's steps are `steps`: the frame a step of self's (or a
// string append) finds self and the code's tables in. Null otherwise.
[[gnu::always_inline]] inline VMFrame* StepsFrame(const VMRegisterStep* steps) {
    VMFrame* const frame = g_VM.CurrentVMFrame;
    return frame != nullptr && frame->buffer != nullptr && frame->buffer->m_registerSteps == steps ? frame : nullptr;
}

// A self field update of slots alone (kSlotSelfFieldCode), G = F op V with `Form` its operation:
// taken as the fast loop's self field step takes it (the fields read and written as their push
// and pop forms do), and moved past; false, with nothing changed, where that one would not take it.
// (Out of the loop: it is rarely hot, and the field's store is a call anyway.)
template <uint8_t Form>
[[gnu::noinline]] bool SlotSelfFieldUpdate(const RValue* slots, const VMRegisterStep* steps, const VMRegisterStep& step,
                                           intptr_t pc) {
    VMFrame* const frame = StepsFrame(steps);
    double right;
    if (frame == nullptr || !SlotRight(slots, step, &right)) return false;
    const BuiltinVariableField* const* const fieldAt = frame->buffer->m_instanceFieldAt;
    const BuiltinVariableField* const field = fieldAt != nullptr ? SelfField(frame, fieldAt, pc) : nullptr;
    double number;
    return field != nullptr && StepArithmetic<Form>(step, ReadSelfField(frame, field), right, &number) &&
           WriteSelfField(frame, fieldAt, pc + step.destinationAt, number);
}

// A self variable update of slots alone (kSlotSelfVariableCode), S = S op V with `Form` its
// operation: self's own slot found through the push's member hint, read as the push reads it and
// written as the store writes a number, as the fast loop's self variable step takes it; false,
// with nothing changed, where that one would not take it.
template <uint8_t Form>
[[gnu::noinline]] bool SlotSelfVariableUpdate(const RValue* slots, const VMRegisterStep* steps,
                                              const VMRegisterStep& step) {
    const VMFrame* const frame = StepsFrame(steps);
    double right;
    if (frame == nullptr || !SlotRight(slots, step, &right)) return false;
    RValue* const slot = SelfOwnNumberSlot(frame, step);
    double number;
    if (slot == nullptr || !StepArithmetic<Form>(step, slot->real, right, &number)) return false;
    StoreSelfVariableNumber(slot, number);
    return true;
}

// A string append of slots alone (kSlotAppendCode), S = S + K: taken as the fast loop's append
// step takes it (the constant's shared string found in the running activation's code, whose steps
// `steps` are, as a member update finds its hints), and moved past; false, with nothing changed,
// where that one would not take it. (The join may take a new block from the allocator, which
// raises nothing.)
[[gnu::always_inline]] inline bool SlotStringAppend(RValue* slots, const VMRegisterStep* steps,
                                                    const VMRegisterStep& step, intptr_t* pc, StepAt* index) {
    const VMFrame* const frame = StepsFrame(steps);
    if (frame == nullptr ||
        !AppendStringConstant(&slots[step.left],
                              VMBuffer_StringConstant(frame->buffer, frame->buffer->m_data + *pc + step.right)))
        return false;
    *pc += step.length;
    IndexPast(step, index);
    return true;
}

} // namespace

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
                                   &&element_write,
                                   &&update_add,
                                   &&update_sub,
                                   &&update_mul,
                                   &&update_mod,
                                   &&member_add,
                                   &&member_sub,
                                   &&member_mul,
                                   &&member_mod,
                                   &&string_append,
                                   &&self_field_add,
                                   &&self_field_sub,
                                   &&self_field_mul,
                                   &&self_field_mod,
                                   &&self_variable_add,
                                   &&self_variable_sub,
                                   &&self_variable_mul,
                                   &&self_variable_mod,
                                   &&constant_write};
#undef KESTLE_STEP_SHAPES
    static_assert(std::size(kCodes) == kSlotConstantWriteCode + 1 && kSlotConstantWriteCode == kSlotSelfVariableCode + 4 &&
                      kSlotSelfVariableCode == kSlotSelfFieldCode + 4 &&
                      kSlotSelfFieldCode == kSlotAppendCode + 1 && kSlotAppendCode == kSlotMemberCode + 4 &&
                      kSlotMemberCode == kSlotUpdateCode + 4 &&
                      kSlotUpdateCode == kSlotElementCode + 5 &&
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
    // (The code's end as wide as the pc, which each dispatch compares with it: no widening there.)
    const intptr_t last = end;
    // (A dispatch of each code's own, as in the fast loop.)
#define KESTLE_STEP_DISPATCH()                                                                                         \
    do {                                                                                                               \
        if (pc >= last) goto past_the_end;                                                                             \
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
#define KESTLE_STEP_UPDATE(label, operation)                                                                           \
    label : {                                                                                                          \
        if (!SlotElementUpdate<operation>(slots, steps[index], &pc, &index)) goto stop;                                \
        KESTLE_STEP_DISPATCH();                                                                                        \
    }
#define KESTLE_STEP_MEMBER(label, operation)                                                                           \
    label : {                                                                                                          \
        if (!SlotMemberUpdate<operation>(slots, steps, steps[index], &pc, &index)) goto stop;                          \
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
    KESTLE_STEP_UPDATE(update_add, FAST_ADD)
    KESTLE_STEP_UPDATE(update_sub, FAST_SUB)
    KESTLE_STEP_UPDATE(update_mul, FAST_MUL)
    KESTLE_STEP_UPDATE(update_mod, FAST_MOD)
    KESTLE_STEP_MEMBER(member_add, FAST_ADD)
    KESTLE_STEP_MEMBER(member_sub, FAST_SUB)
    KESTLE_STEP_MEMBER(member_mul, FAST_MUL)
    KESTLE_STEP_MEMBER(member_mod, FAST_MOD)
string_append : {
    if (!SlotStringAppend(slots, steps, steps[index], &pc, &index)) goto stop;
    KESTLE_STEP_DISPATCH();
}
#define KESTLE_STEP_SELF(label, update, ...)                                                                           \
    label : {                                                                                                          \
        const VMRegisterStep& step = steps[index];                                                                     \
        if (!update(__VA_ARGS__)) goto stop;                                                                           \
        pc += step.length;                                                                                             \
        IndexPast(step, &index);                                                                                       \
        KESTLE_STEP_DISPATCH();                                                                                        \
    }
    KESTLE_STEP_SELF(self_field_add, SlotSelfFieldUpdate<FAST_ADD>, slots, steps, step, pc)
    KESTLE_STEP_SELF(self_field_sub, SlotSelfFieldUpdate<FAST_SUB>, slots, steps, step, pc)
    KESTLE_STEP_SELF(self_field_mul, SlotSelfFieldUpdate<FAST_MUL>, slots, steps, step, pc)
    KESTLE_STEP_SELF(self_field_mod, SlotSelfFieldUpdate<FAST_MOD>, slots, steps, step, pc)
    KESTLE_STEP_SELF(self_variable_add, SlotSelfVariableUpdate<FAST_ADD>, slots, steps, step)
    KESTLE_STEP_SELF(self_variable_sub, SlotSelfVariableUpdate<FAST_SUB>, slots, steps, step)
    KESTLE_STEP_SELF(self_variable_mul, SlotSelfVariableUpdate<FAST_MUL>, slots, steps, step)
    KESTLE_STEP_SELF(self_variable_mod, SlotSelfVariableUpdate<FAST_MOD>, slots, steps, step)
#undef KESTLE_STEP_SELF
constant_write : {
    if (!SlotElementWrite<true>(slots, steps[index], &pc, &index)) goto stop;
    KESTLE_STEP_DISPATCH();
}
#undef KESTLE_STEP_MEMBER
#undef KESTLE_STEP_UPDATE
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
