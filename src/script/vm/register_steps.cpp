#include "script/vm/register_steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_fast_ops.h"

namespace {

// Where a step reads a value: a local's slot (and its id and operand word), an argument's number
// or a constant.
struct StepValue {
    uint8_t source = STEP_SOURCE_CONSTANT;
    int32_t number = 0;
    int32_t id = 0;
    int32_t word = 0;
    double constant = 0;
};

struct StepRunReader {
    const uint8_t* code;
    const int32_t* offsets;
    const int32_t* slotAt;
    const uint8_t* forms;
    int32_t count;

    uint32_t Word(int32_t i) const { return VM_ReadWord(code + offsets[i]); }
    int32_t LocalSlot(int32_t i) const { return slotAt[(offsets[i] + 4) >> 2]; }
    uint8_t Form(int32_t i) const { return i < count ? forms[i] : static_cast<uint8_t>(FAST_NONE); }
    // The bytes of instructions `first` to `last`, both taken in.
    int32_t Bytes(int32_t first, int32_t last) const {
        return offsets[last] - offsets[first] + static_cast<int32_t>(VM_InstructionLength(Word(last)));
    }

    int32_t LocalId(int32_t i) const {
        return static_cast<int32_t>(VM_ReadWord(code + offsets[i] + 4) & VARREF_ID_MASK);
    }

    // An operand push: a local with a slot, or an argument.
    bool Operand(int32_t i, StepValue* value) const {
        if (Form(i) == FAST_PUSH_LOCAL) {
            value->source = STEP_SOURCE_LOCAL;
            value->number = LocalSlot(i);
            value->id = LocalId(i);
            value->word = (offsets[i] + 4) >> 2;
            return value->number >= 0;
        }
        if (Form(i) == FAST_PUSH_ARGUMENT) {
            value->source = STEP_SOURCE_ARGUMENT;
            value->number = static_cast<int32_t>(VM_ReadWord(code + offsets[i] + 4) & 0xFF);
            return true;
        }
        return false;
    }

    // An operand push or a constant's.
    bool Value(int32_t i, StepValue* value) const {
        if (Operand(i, value)) return true;
        value->source = STEP_SOURCE_CONSTANT;
        if (Form(i) == FAST_PUSH_INT32) {
            value->constant = VM_Immediate(Word(i));
            return true;
        }
        if (Form(i) == FAST_PUSH_INT32_OPERAND) {
            value->constant = VM_Load<int32_t>(code + offsets[i] + 4);
            return true;
        }
        if (Form(i) == FAST_PUSH_DOUBLE) {
            value->constant = VM_Load<double>(code + offsets[i] + 4);
            return true;
        }
        return false;
    }
};

void SetRight(VMRegisterStep* step, const StepValue& value) {
    step->rightSource = value.source;
    step->right = value.number;
    step->rightId = value.id;
    step->rightWord = value.word;
    step->constant = value.constant;
}

void SetInner(VMRegisterStep* step, const StepValue& value) {
    step->innerSource = value.source;
    step->inner = value.number;
    step->innerId = value.id;
    step->innerWord = value.word;
    step->innerConstant = value.constant;
}

// The divisor of a remainder by a constant, where it is whole, of int32's range and not 0; else 0.
int32_t WholeDivisor(double constant) {
    if (!(constant >= -2147483648.0 && constant <= 2147483647.0)) return 0;
    const auto whole = static_cast<int32_t>(constant);
    return static_cast<double>(whole) == constant ? whole : 0;
}

// The form of a run's operation at i (FAST_ADD ... FAST_SET), its own or, with a double constant
// on top, the one its step takes (VM_DoubleOperationForm); else FAST_NONE.
uint8_t OperationForm(const StepRunReader& run, int32_t i) {
    const uint8_t form = run.Form(i);
    if (form >= FAST_ADD && form <= FAST_SET) return form;
    return i < run.count ? VM_DoubleOperationForm(run.Word(i)) : static_cast<uint8_t>(FAST_NONE);
}

// An operation of a run, with the type pair its right operand's push gives it (a constant's an
// int32 or a double: the stack check holds the pair to the push).
bool StepOperation(const StepRunReader& run, int32_t i, bool constantRight) {
    if (OperationForm(run, i) == FAST_NONE) return false;
    const uint32_t pair = VM_TypePair(run.Word(i));
    if (!constantRight) return pair == VM_Pair(VMT_VARIABLE, VMT_VARIABLE);
    return pair == VM_Pair(VMT_VARIABLE, VMT_INT32) || pair == VM_Pair(VMT_VARIABLE, VMT_DOUBLE);
}

// The inner operation of a run on the step's inner operand: an arithmetic one, not a remainder
// by a constant zero (which the handler reports every time).
bool InnerOperation(const StepRunReader& run, int32_t i, VMRegisterStep* step) {
    const bool constant = step->innerSource == STEP_SOURCE_CONSTANT;
    if (!StepOperation(run, i, constant) || OperationForm(run, i) == FAST_SET) return false;
    if (OperationForm(run, i) == FAST_MOD && constant && std::fabs(step->innerConstant) < 1e-10) return false;
    step->innerForm = OperationForm(run, i);
    step->innerOperation = run.Word(i);
    if (step->innerForm == FAST_MOD && constant) step->innerWholeDivisor = WholeDivisor(step->innerConstant);
    return true;
}

// The last operation of a run at i and what follows it, added to what `base` has read of the run
// into `out`: the store into a local, or for a comparison the branch; else, where `mayPush`, the
// operation ends the run. The step's length and span follow from where the run began.
bool FinishRun(const StepRunReader& run, int32_t first, int32_t i, int32_t size, const int32_t* wordMap,
               const VMRegisterStep& base, bool mayPush, VMRegisterStep* out) {
    const bool constantRight = base.rightSource == STEP_SOURCE_CONSTANT;
    if (!StepOperation(run, i, constantRight)) return false;
    VMRegisterStep made = base;
    VMRegisterStep* step = &made;
    step->form = OperationForm(run, i);
    step->operation = run.Word(i);
    if (step->form == FAST_MOD && constantRight && std::fabs(step->constant) < 1e-10) return false;
    const uint8_t last = run.Form(i + 1);
    if (step->form == FAST_SET) {
        if (last != FAST_BRANCH_TRUE && last != FAST_BRANCH_FALSE) return false;
        const uint32_t word = run.Word(i + 1);
        const int64_t target = VM_BranchTarget(static_cast<uint32_t>(run.offsets[i + 1]), word);
        if (target < 0 || target > size) return false;
        step->branchWhenTrue = last == FAST_BRANCH_TRUE;
        // An argument compared with a constant: the general branch step takes it its own way.
        if (step->leftSource == STEP_SOURCE_ARGUMENT && constantRight && step->shape == STEP_SHAPE_PLAIN)
            step->takenRegions = VM_TakenRegions(VM_Subcode(step->operation), step->branchWhenTrue);
        step->backward = VM_BranchOffset(word) <= 0;
        step->targetPc = static_cast<int32_t>(target);
        step->targetIndex = wordMap[target / 4];
    } else if (last == FAST_POP_LOCAL && run.LocalSlot(i + 1) >= 0) {
        step->destination = run.LocalSlot(i + 1);
        step->destinationId = run.LocalId(i + 1);
        step->destinationWord = (run.offsets[i + 1] + 4) >> 2;
        // The "b" after the store is taken with it.
        if (run.Form(i + 2) == FAST_BRANCH) {
            const uint32_t word = run.Word(i + 2);
            const int64_t target = VM_BranchTarget(static_cast<uint32_t>(run.offsets[i + 2]), word);
            if (target >= 0 && target <= size) {
                step->jumps = true;
                step->jumpsBackward = VM_BranchOffset(word) <= 0;
                step->jumpPc = static_cast<int32_t>(target);
                step->jumpIndex = wordMap[target / 4];
            }
        }
    } else if (mayPush) {
        step->pushes = true;
    } else {
        return false;
    }
    if (step->form == FAST_MOD && constantRight) step->wholeDivisor = WholeDivisor(step->constant);
    const int32_t end = step->pushes ? i : i + 1;
    step->span = static_cast<uint8_t>(end + 1 - first);
    step->length = run.Bytes(first, end);
    *out = made;
    return true;
}

// An argument, a constant and "add", "sub" or "mul" of the two, pushed (no store follows), as a
// step of the scaled shape; false for any other run.
bool TranslateScaledPush(const StepRunReader& run, int32_t i, int32_t size, const int32_t* wordMap,
                         const VMRegisterStep& made, VMRegisterStep* step) {
    const uint8_t operation = OperationForm(run, i + 2);
    const uint8_t after = run.Form(i + 3);
    if (made.leftSource != STEP_SOURCE_ARGUMENT || made.rightSource != STEP_SOURCE_CONSTANT ||
        (operation != FAST_ADD && operation != FAST_SUB && operation != FAST_MUL) || after == FAST_POP_LOCAL ||
        after == FAST_POP_SELF_FIELD || !FinishRun(run, i, i + 2, size, wordMap, made, true, step) || !step->pushes)
        return false;
    const double constant = step->constant;
    step->shape = STEP_SHAPE_SCALED;
    step->constant = operation == FAST_MUL ? constant : 1.0;
    step->innerConstant = operation == FAST_ADD ? constant : operation == FAST_SUB ? -constant : -0.0;
    return true;
}

// The run from instruction i as a step, or false.
bool TranslateRun(const StepRunReader& run, int32_t i, int32_t size, const int32_t* wordMap, VMRegisterStep* step) {
    VMRegisterStep made;
    StepValue left;
    StepValue right;
    if (!run.Operand(i, &left) || !run.Value(i + 1, &right)) return false;
    made.leftSource = left.source;
    made.left = left.number;
    made.leftId = left.id;
    made.leftWord = left.word;
    SetRight(&made, right);
    // A X op, and its store or branch.
    if (FinishRun(run, i, i + 2, size, wordMap, made, false, step)) return true;
    // (A op X) op2 Y
    VMRegisterStep innerLeft = made;
    SetInner(&innerLeft, right);
    innerLeft.shape = STEP_SHAPE_INNER_LEFT;
    StepValue second;
    if (InnerOperation(run, i + 2, &innerLeft) && run.Value(i + 3, &second)) {
        SetRight(&innerLeft, second);
        if (FinishRun(run, i, i + 4, size, wordMap, innerLeft, true, step)) return true;
    }
    if (right.source == STEP_SOURCE_CONSTANT) return TranslateScaledPush(run, i, size, wordMap, made, step);
    // A op2 (B op X)
    VMRegisterStep innerRight = made;
    StepValue operand;
    if (run.Value(i + 2, &operand)) {
        SetInner(&innerRight, operand);
        innerRight.shape = STEP_SHAPE_INNER_RIGHT;
        if (InnerOperation(run, i + 3, &innerRight) && FinishRun(run, i, i + 4, size, wordMap, innerRight, true, step))
            return true;
    }
    // A B op, pushed. (A K op is the constant forms': they store its result into self's field too.)
    return FinishRun(run, i, i + 2, size, wordMap, made, true, step);
}

// How many steps of locals and constants run one after another from the one at i, on the way
// with the most of them, counting up to `most`.
// Whether the instruction at i starts a step the loop of steps of locals and constants runs.
bool RunsInSlotLoop(const VMRegisterStep* steps, const uint8_t* fast, int32_t i) {
    return steps[i].slotForm != 0 &&
           (VM_IsStepForm(fast[i]) || fast[i] == FAST_CONSTANT_VARIABLE || fast[i] == FAST_ELEMENT_READ_STEP || fast[i] == FAST_ELEMENT_WRITE_STEP ||
            fast[i] == FAST_ELEMENT_UPDATE_STEP || fast[i] == FAST_MEMBER_STEP || fast[i] == FAST_STRING_APPEND_STEP ||
            fast[i] == FAST_SELF_FIELD_STEP || fast[i] == FAST_SELF_VARIABLE_STEP);
}

// (A string append or an update of self's rides in a chain of other steps but counts for none: a
// loop of one of them and two steps besides, such as its count and its test, runs faster by the
// fast loop's own forms than by entering the chain's loop on every round.)
int32_t SlotStepsFrom(const VMRegisterStep* steps, const uint8_t* fast, int32_t count, int32_t size, int32_t i,
                      int32_t most) {
    if (i < 0 || i >= count || !RunsInSlotLoop(steps, fast, i)) return 0;
    const int32_t own = fast[i] == FAST_STRING_APPEND_STEP || fast[i] == FAST_SELF_FIELD_STEP ||
                                fast[i] == FAST_SELF_VARIABLE_STEP
                            ? 0
                            : 1;
    if (most <= own) return own;
    const VMRegisterStep& step = steps[i];
    int32_t next = 0;
    if (step.form == FAST_SET) {
        next = SlotStepsFrom(steps, fast, count, size, i + step.span, most - own);
        if (step.targetPc < size) next = std::max(next, SlotStepsFrom(steps, fast, count, size, step.targetIndex, most - own));
    } else if (step.jumps) {
        if (step.jumpPc < size) next = SlotStepsFrom(steps, fast, count, size, step.jumpIndex, most - own);
    } else {
        next = SlotStepsFrom(steps, fast, count, size, i + step.span, most - own);
    }
    return own + next;
}

// Steps of locals and constants leading into two more of them run in their own loop: the first
// of each such run of steps becomes FAST_STEP_CHAIN (its own form kept as its slotForm). (The
// update steps and the string appends run in such loops but start none: they keep the form their
// refusals count by.)
bool StartsSlotChains(uint8_t form) {
    return form != FAST_ELEMENT_UPDATE_STEP && form != FAST_CONSTANT_VARIABLE && form != FAST_MEMBER_STEP && form != FAST_STRING_APPEND_STEP &&
           form != FAST_SELF_FIELD_STEP && form != FAST_SELF_VARIABLE_STEP;
}

void MarkSlotChains(const VMRegisterStep* steps, uint8_t* fast, int32_t count, int32_t size) {
    std::vector<int32_t> chains;
    for (int32_t i = 0; i < count; ++i) {
        if (RunsInSlotLoop(steps, fast, i) && StartsSlotChains(fast[i]) && SlotStepsFrom(steps, fast, count, size, i, 3) >= 3)
            chains.push_back(i);
    }
    for (const int32_t i : chains) fast[i] = FAST_STEP_CHAIN;
}

} // namespace

void VM_TranslateMemberSteps(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                             const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms, count};
    const auto memberRead = [&](int32_t i) { return i + 1 < count && fast[i] == FAST_LOCAL_MEMBER_PUSH; };
    // The local's operand word and the member's, which together name the member.
    const auto local = [&](int32_t i) { return VM_ReadWord(code + offsets[i] + 4); };
    const auto member = [&](int32_t i) { return VM_ReadWord(code + offsets[i + 1] + 4) & VARREF_ID_MASK; };
    for (int32_t i = 0; i + 4 < count; ++i) {
        if (!memberRead(i)) continue;
        VMRegisterStep step;
        int32_t operation = i + 3;
        StepValue right;
        if (memberRead(i + 2)) {
            step.rightSource = STEP_SOURCE_MEMBER;
            step.right = offsets[i + 2] - offsets[i];
            operation = i + 4;
        } else if (run.Value(i + 2, &right)) {
            SetRight(&step, right);
        } else {
            continue;
        }
        const bool constantRight = step.rightSource == STEP_SOURCE_CONSTANT;
        if (operation + 2 >= count || !StepOperation(run, operation, constantRight) ||
            OperationForm(run, operation) == FAST_SET)
            continue;
        if (OperationForm(run, operation) == FAST_MOD && constantRight && std::fabs(step.constant) < 1e-10) continue;
        const int32_t store = operation + 1;
        if (fast[store] != FAST_LOCAL_MEMBER_POP) continue;
        step.form = OperationForm(run, operation);
        step.operation = run.Word(operation);
        if (step.form == FAST_MOD && constantRight) step.wholeDivisor = WholeDivisor(step.constant);
        const bool sameMember = local(store) == local(i) && member(store) == member(i);
        step.destinationAt = sameMember ? 0 : offsets[store] - offsets[i];
        step.span = static_cast<uint8_t>(store + 2 - i);
        step.length = run.Bytes(i, store + 1);
        step.fallback = FAST_LOCAL_MEMBER_PUSH;
        step.left = run.LocalSlot(i);
        step.leftId = static_cast<int32_t>(member(i));
        step.leftWord = (offsets[i + 1] + 4) >> 2;
        // Of slots alone, stored back into the member it reads, it runs in the loop of steps too.
        if (step.rightSource == STEP_SOURCE_MEMBER) {
            step.inner = run.LocalSlot(i + 2);
            step.innerId = static_cast<int32_t>(member(i + 2));
            step.innerWord = (offsets[i + 3] + 4) >> 2;
        }
        if (step.left >= 0 && step.destinationAt == 0 &&
            (step.rightSource != STEP_SOURCE_MEMBER || step.inner >= 0) && step.rightSource != STEP_SOURCE_ARGUMENT) {
            step.slotForm = FAST_MEMBER_STEP;
            step.slotCode = static_cast<uint8_t>(kSlotMemberCode + (step.form - FAST_ADD));
        }
        steps[i] = step;
        fast[i] = FAST_MEMBER_STEP;
    }
}

void VM_TranslateElementSteps(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                              const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms, count};
    for (int32_t i = 0; i + 3 < count; ++i) {
        VMRegisterStep step;
        StepValue value;
        StepValue element;
        if (!run.Operand(i, &value) || run.Form(i + 1) != FAST_PUSH_LOCAL || !run.Operand(i + 1, &element) ||
            run.Form(i + 2) != FAST_CONV_NUMBER_INT32) {
            continue;
        }
        step.leftSource = value.source;
        step.left = value.number;
        step.leftId = value.id;
        step.leftWord = value.word;
        SetInner(&step, element);
        int32_t end = i + 3;
        uint8_t form = FAST_ELEMENT_WRITE_STEP;
        if (run.Form(i + 3) == FAST_LOCAL_ELEMENT_POP) {
            step.destinationAt = offsets[i + 3] - offsets[i];
        } else if (run.Form(i + 3) == FAST_LOCAL_ELEMENT_PUSH && StepOperation(run, i + 4, false) &&
                   run.Form(i + 4) != FAST_SET && run.Form(i + 5) == FAST_POP_LOCAL && run.LocalSlot(i + 5) >= 0) {
            step.rightSource = STEP_SOURCE_ELEMENT;
            step.right = offsets[i + 3] - offsets[i];
            step.form = run.Form(i + 4);
            step.operation = run.Word(i + 4);
            step.destination = run.LocalSlot(i + 5);
            step.destinationId = run.LocalId(i + 5);
            step.destinationWord = (offsets[i + 5] + 4) >> 2;
            end = i + 5;
            form = FAST_ELEMENT_READ_STEP;
        } else {
            continue;
        }
        step.span = static_cast<uint8_t>(end + 1 - i);
        step.length = run.Bytes(i, end);
        step.fallback = fast[i];
        // Of slots alone, it runs in the loop of steps of locals and constants too.
        step.arraySlot = run.LocalSlot(i + 3);
        if (step.leftSource == STEP_SOURCE_LOCAL && step.arraySlot >= 0) {
            step.slotForm = form;
            step.slotCode = static_cast<uint8_t>(
                kSlotElementCode + (form == FAST_ELEMENT_WRITE_STEP ? 4 : step.form - FAST_ADD));
        }
        steps[i] = step;
        fast[i] = form;
    }
    // a[I] = K of slots alone, K an int32 constant pushed as a number: the loop of steps alone
    // takes it, the constant's push keeping its form.
    for (int32_t i = 0; i + 4 < count; ++i) {
        StepValue element;
        if (fast[i] != FAST_CONSTANT_VARIABLE || run.Form(i + 2) != FAST_PUSH_LOCAL || !run.Operand(i + 2, &element) ||
            run.Form(i + 3) != FAST_CONV_NUMBER_INT32 || run.Form(i + 4) != FAST_LOCAL_ELEMENT_POP ||
            run.LocalSlot(i + 4) < 0)
            continue;
        const uint32_t word = run.Word(i);
        VMRegisterStep step;
        step.leftSource = STEP_SOURCE_CONSTANT;
        step.constant = VM_InstructionLength(word) == 4 ? VM_Immediate(word) : VM_Load<int32_t>(code + offsets[i] + 4);
        SetInner(&step, element);
        step.destinationAt = offsets[i + 4] - offsets[i];
        step.span = 5;
        step.length = run.Bytes(i, i + 4);
        step.fallback = fast[i];
        step.arraySlot = run.LocalSlot(i + 4);
        step.slotForm = FAST_ELEMENT_WRITE_STEP;
        step.slotCode = kSlotConstantWriteCode;
        steps[i] = step;
    }
    if (count > 0) {
        const int32_t size = offsets[count - 1] + static_cast<int32_t>(VM_InstructionLength(run.Word(count - 1)));
        MarkSlotChains(steps, fast, count, size);
    }
}

namespace {

// The copy of an int32 index a compound assignment to an element makes ("dup.i 0"), no breakpoint
// on it (an instruction with no fast form shows a breakpoint only in its word).
bool IndexCopy(const StepRunReader& run, int32_t i) {
    if (i >= run.count) return false;
    const uint32_t word = run.Word(i);
    return word < 0xFF000000u && VM_Slot(word) == (OP_DUP & 0x1F) && !VM_HasOperand(word) &&
           VM_FirstType(word) == VMT_INT32 && (word & 0xFFFF) == 0;
}

// The element write of a compound assignment, its value on top and the index below
// ("pop.i.v local.a index"), of the local `array` (its variable id), no breakpoint on it.
bool ElementWriteFromTop(const StepRunReader& run, int32_t i, int32_t array) {
    if (i >= run.count) return false;
    const uint32_t word = run.Word(i);
    if (word >= 0xFF000000u || VM_Slot(word) != (OP_POP & 0x1F) || !VM_HasOperand(word) ||
        VM_FirstType(word) != VMT_INT32 || VM_SecondType(word) != VMT_VARIABLE || VM_Immediate(word) != SELECTOR_LOCAL)
        return false;
    const uint32_t bits = VM_ReadWord(run.code + run.offsets[i] + 4);
    const uint32_t mask = VARREF_SELECTOR_IN_WORD | VARREF_NO_INDEX | VARREF_FOR_WRITE | VARREF_INSTANCE_ID;
    return (bits & mask) == VARREF_SELECTOR_IN_WORD && static_cast<int32_t>(bits & VARREF_ID_MASK) == array;
}

// The operation of an update at i, on the value its right operand names: an arithmetic one, not a
// remainder by a constant zero (which the handler reports every time), into `step`.
bool UpdateOperation(const StepRunReader& run, int32_t i, VMRegisterStep* step) {
    const bool constantRight = step->rightSource == STEP_SOURCE_CONSTANT;
    if (i >= run.count || !StepOperation(run, i, constantRight) || OperationForm(run, i) == FAST_SET) return false;
    if (OperationForm(run, i) == FAST_MOD && constantRight && std::fabs(step->constant) < 1e-10) return false;
    step->form = OperationForm(run, i);
    step->operation = run.Word(i);
    if (step->form == FAST_MOD && constantRight) step->wholeDivisor = WholeDivisor(step->constant);
    return true;
}

} // namespace

void VM_TranslateElementUpdates(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                                const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms, count};
    for (int32_t i = 0; i + 6 < count; ++i) {
        StepValue position;
        if (fast[i] != FAST_PUSH_LOCAL || !run.Operand(i, &position) || position.source != STEP_SOURCE_LOCAL ||
            run.Form(i + 1) != FAST_CONV_NUMBER_INT32)
            continue;
        VMRegisterStep step;
        SetInner(&step, position);
        // The compound assignment copies the index; the other way pushes it again for the write.
        const bool copies = IndexCopy(run, i + 2);
        const int32_t read = copies ? i + 3 : i + 2;
        StepValue value;
        if (run.Form(read) != FAST_LOCAL_ELEMENT_PUSH || !run.Value(read + 1, &value)) continue;
        SetRight(&step, value);
        if (!UpdateOperation(run, read + 2, &step)) continue;
        const int32_t array = run.LocalId(read);
        int32_t end = read + 3;
        if (copies) {
            if (!ElementWriteFromTop(run, end, array)) continue;
        } else {
            StepValue again;
            if (run.Form(end) != FAST_PUSH_LOCAL || !run.Operand(end, &again) || again.number != position.number ||
                again.id != position.id || run.Form(end + 1) != FAST_CONV_NUMBER_INT32 ||
                run.Form(end + 2) != FAST_LOCAL_ELEMENT_POP || run.LocalId(end + 2) != array)
                continue;
            end += 2;
        }
        step.destinationAt = offsets[read] - offsets[i];
        step.span = static_cast<uint8_t>(end + 1 - i);
        step.length = run.Bytes(i, end);
        step.fallback = FAST_LOCAL_INT32;
        step.arraySlot = run.LocalSlot(read);
        // Of slots and constants alone, it runs in the loop of steps too.
        if (step.arraySlot >= 0 && step.rightSource != STEP_SOURCE_ARGUMENT) {
            step.slotForm = FAST_ELEMENT_UPDATE_STEP;
            step.slotCode = static_cast<uint8_t>(kSlotUpdateCode + (step.form - FAST_ADD));
        }
        steps[i] = step;
        fast[i] = FAST_ELEMENT_UPDATE_STEP;
    }
    // The loops of steps these updates lie in (the member steps' too, translated before them).
    if (count > 0) {
        const int32_t size = offsets[count - 1] + static_cast<int32_t>(VM_InstructionLength(run.Word(count - 1)));
        MarkSlotChains(steps, fast, count, size);
    }
}

void VM_TranslateSelfFieldSteps(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                                const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms, count};
    for (int32_t i = 0; i + 3 < count; ++i) {
        StepValue value;
        if (fast[i] != FAST_PUSH_SELF_FIELD || !run.Value(i + 1, &value)) continue;
        VMRegisterStep step;
        SetRight(&step, value);
        if (!UpdateOperation(run, i + 2, &step) || run.Form(i + 3) != FAST_POP_SELF_FIELD) continue;
        step.destinationAt = offsets[i + 3] - offsets[i];
        step.span = 4;
        step.length = run.Bytes(i, i + 3);
        step.fallback = FAST_PUSH_SELF_FIELD;
        // By a slot's local or a constant, it runs in the loop of steps of locals and constants too.
        if (step.rightSource != STEP_SOURCE_ARGUMENT) {
            step.slotForm = FAST_SELF_FIELD_STEP;
            step.slotCode = static_cast<uint8_t>(kSlotSelfFieldCode + (step.form - FAST_ADD));
        }
        steps[i] = step;
        fast[i] = FAST_SELF_FIELD_STEP;
    }
}

void VM_TranslateSelfVariableSteps(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                                   const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms, count};
    // The store into self's variable `id` named in the word, no breakpoint on it (its form is none
    // by itself: its word alone shows one).
    const auto storeBack = [&](int32_t i, int32_t id) {
        if (i >= count) return false;
        const uint32_t word = run.Word(i);
        if (word >= 0xFF000000u || VM_Slot(word) != (OP_POP & 0x1F) || !VM_HasOperand(word) ||
            VM_FirstType(word) != VMT_VARIABLE || VM_SecondType(word) != VMT_VARIABLE || VM_Immediate(word) != SELECTOR_SELF)
            return false;
        const uint32_t bits = VM_ReadWord(code + offsets[i] + 4);
        const uint32_t wanted = VARREF_SELECTOR_IN_WORD | VARREF_NO_INDEX;
        const uint32_t mask = wanted | VARREF_FOR_WRITE | VARREF_INSTANCE_ID;
        return (bits & mask) == wanted && static_cast<int32_t>(bits & VARREF_ID_MASK) == id;
    };
    for (int32_t i = 0; i + 3 < count; ++i) {
        StepValue value;
        if (fast[i] != FAST_PUSH_SELF || forms[i] != FAST_PUSH_SELF || !run.Value(i + 1, &value)) continue;
        VMRegisterStep step;
        SetRight(&step, value);
        step.leftId = run.LocalId(i); // (the variable's id, read as a local's is)
        step.leftWord = (offsets[i] + 4) >> 2;
        if (!UpdateOperation(run, i + 2, &step) || !storeBack(i + 3, step.leftId)) continue;
        step.destinationAt = offsets[i + 3] - offsets[i];
        step.span = 4;
        step.length = run.Bytes(i, i + 3);
        step.fallback = FAST_PUSH_SELF;
        if (step.rightSource != STEP_SOURCE_ARGUMENT) {
            step.slotForm = FAST_SELF_VARIABLE_STEP;
            step.slotCode = static_cast<uint8_t>(kSlotSelfVariableCode + (step.form - FAST_ADD));
        }
        steps[i] = step;
        fast[i] = FAST_SELF_VARIABLE_STEP;
    }
    // The loops of steps these updates lie in (the self field updates' too, translated before them).
    if (count > 0) {
        const int32_t size = offsets[count - 1] + static_cast<int32_t>(VM_InstructionLength(run.Word(count - 1)));
        MarkSlotChains(steps, fast, count, size);
    }
}

void VM_TranslateStringAppends(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                               const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms, count};
    const auto stringConstant = [&](int32_t i) {
        const uint32_t word = run.Word(i);
        return VM_Slot(word) == (OP_PUSH & 0x1F) && VM_HasOperand(word) && VM_FirstType(word) == VMT_STRING;
    };
    for (int32_t i = 0; i + 3 < count; ++i) {
        StepValue local;
        if (fast[i] != FAST_PUSH_LOCAL || !run.Operand(i, &local) || !stringConstant(i + 1) ||
            run.Form(i + 2) != FAST_CONCAT_STRING || run.Form(i + 3) != FAST_POP_LOCAL ||
            run.LocalSlot(i + 3) != local.number || run.LocalId(i + 3) != local.id) {
            continue;
        }
        VMRegisterStep step;
        step.left = local.number;
        step.leftId = local.id;
        step.leftWord = local.word;
        step.right = offsets[i + 1] + 4 - offsets[i];
        step.span = 4;
        step.length = run.Bytes(i, i + 3);
        step.fallback = fast[i];
        // (The local has a slot: it runs in the loop of steps of locals and constants too.)
        step.slotForm = FAST_STRING_APPEND_STEP;
        step.slotCode = kSlotAppendCode;
        steps[i] = step;
        fast[i] = FAST_STRING_APPEND_STEP;
    }
    // The loops of steps these appends lie in.
    if (count > 0) {
        const int32_t size = offsets[count - 1] + static_cast<int32_t>(VM_InstructionLength(run.Word(count - 1)));
        MarkSlotChains(steps, fast, count, size);
    }
}

void VM_TranslateCallArguments(const uint8_t* code, const int32_t* offsets, int32_t count, const int32_t* slotAt,
                               const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms, count};
    for (int32_t call = 1; call < count; ++call) {
        if (fast[call] != FAST_CALL_SCRIPT || forms[call] != FAST_CALL_SCRIPT) continue;
        VMRegisterStep step;
        int32_t first = call; // the run's first instruction, so far
        int32_t values = 0;
        while (values < 3 && first > 0) {
            // The value pushed right before `first`: a local's or an argument's push, or a
            // constant's and its conversion (no breakpoint on either: the constant's form and the
            // conversion's word say so).
            StepValue value;
            int32_t at = first - 1;
            if (fast[at] == FAST_PUSH_LOCAL || fast[at] == FAST_PUSH_ARGUMENT) {
                if (!run.Operand(at, &value)) break;
            } else if (at > 0 && (fast[at - 1] == FAST_CONSTANT_VARIABLE || fast[at - 1] == FAST_DOUBLE_VARIABLE) &&
                       run.Word(at) < 0xFF000000u) {
                --at;
                if (!run.Value(at, &value)) break;
            } else {
                break;
            }
            if (values == 2 && value.source == STEP_SOURCE_CONSTANT) {
                // The third value's constant is kept as an int32: a double that is not one ends
                // the run before it.
                const int32_t whole = WholeDivisor(value.constant);
                if (static_cast<double>(whole) != value.constant ||
                    (whole == 0 && std::signbit(value.constant)))
                    break;
                value.number = whole;
            }
            // (Each value's fields written here: SetRight and SetInner would write the constants
            // the other values keep.)
            uint8_t* const source = values == 0 ? &step.leftSource : values == 1 ? &step.rightSource : &step.innerSource;
            int32_t* const number = values == 0 ? &step.left : values == 1 ? &step.right : &step.inner;
            int32_t* const id = values == 0 ? &step.leftId : values == 1 ? &step.rightId : &step.innerId;
            int32_t* const word = values == 0 ? &step.leftWord : values == 1 ? &step.rightWord : &step.innerWord;
            *source = value.source;
            *number = value.number;
            *id = value.id;
            *word = value.word;
            if (values == 0) step.constant = value.constant;
            if (values == 1) step.innerConstant = value.constant;
            first = at;
            ++values;
        }
        if (values == 0) continue;
        step.destinationAt = values * static_cast<int32_t>(sizeof(RValue));
        step.callForm = FAST_CALL_SCRIPT;
        if (values == static_cast<int32_t>(run.Word(call) & 0xFFFF)) steps[call].argumentsIndex = first;
        step.span = static_cast<uint8_t>(call - first);
        step.length = offsets[call] - offsets[first];
        step.fallback = fast[first];
        steps[first] = step;
        fast[first] = FAST_CALL_ARGUMENTS;
    }
}

void VM_TranslateSteps(const uint8_t* code, int32_t size, const int32_t* offsets, int32_t count,
                       const int32_t* wordMap, const int32_t* slotAt, const uint8_t* forms, uint8_t* fast,
                       VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms, count};
    // (What an earlier choice of the forms left is forgotten: the loop of steps reads the steps
    // alone to know where they stop.)
    for (int32_t i = 0; i < count; ++i) steps[i] = VMRegisterStep{};
    for (int32_t i = 0; i + 2 < count; ++i) {
        VMRegisterStep step;
        if (!TranslateRun(run, i, size, wordMap, &step)) continue;
        step.fallback = fast[i];
        const uint8_t form = VM_StepForm(step);
        if (form >= FAST_STEP_STORE_ADD && form <= FAST_STEP_BRANCH_GREATER) {
            step.slotForm = form;
            step.slotCode = static_cast<uint8_t>(1 + (form - FAST_STEP_STORE_ADD) * 3 + step.shape);
        }
        steps[i] = step;
        fast[i] = form;
    }
    MarkSlotChains(steps, fast, count, size);
    // Count steps: their branch step's code is kept (a branch elsewhere may lead to it).
    for (int32_t i = 0; i < count; ++i) {
        VMRegisterStep& step = steps[i];
        if ((step.slotForm != FAST_STEP_STORE_ADD && step.slotForm != FAST_STEP_STORE_SUB) ||
            step.shape != STEP_SHAPE_PLAIN || step.rightSource != STEP_SOURCE_CONSTANT || std::isnan(step.constant) ||
            step.left != step.destination ||
            !step.jumps || step.jumpPc >= size || step.jumpIndex < 0 || step.jumpIndex >= count) {
            continue;
        }
        const VMRegisterStep& test = steps[step.jumpIndex];
        if (!VM_IsStepForm(fast[step.jumpIndex]) || test.slotForm < FAST_STEP_BRANCH_LESS ||
            test.slotForm > FAST_STEP_BRANCH_GREATER || test.shape != STEP_SHAPE_PLAIN || test.left != step.destination) {
            continue;
        }
        step.slotCode = static_cast<uint8_t>(kSlotCountCode + (test.slotForm - FAST_STEP_BRANCH_LESS));
        // (What the count adds, which a plain step's inner operand leaves free: C - K as C + -K.)
        step.innerConstant = step.slotForm == FAST_STEP_STORE_ADD ? step.constant : -step.constant;
        if (fast[i] != FAST_STEP_CHAIN) fast[i] = FAST_STEP_COUNT;
    }
}

void VM_TakePushesIntoStores(int32_t count, const uint8_t* fast, VMRegisterStep* steps) {
    for (int32_t i = 0; i < count; ++i) {
        VMRegisterStep& store = steps[i];
        if (fast[i] != FAST_STEP_STORE || store.jumps || store.destination < 0) continue;
        const int32_t next = i + store.span;
        if (next >= count || fast[next] != FAST_STEP_PUSH) continue;
        const VMRegisterStep& push = steps[next];
        if (push.leftSource != STEP_SOURCE_LOCAL || push.left != store.destination || push.leftId != store.destinationId ||
            push.shape != STEP_SHAPE_PLAIN || (push.form != FAST_ADD && push.form != FAST_SUB && push.form != FAST_MUL) ||
            push.rightSource != STEP_SOURCE_ARGUMENT)
            continue;
        // (Its result is pushed: not stored by the instruction after it, as an operation's may be.)
        const int32_t after = next + push.span;
        if (after < count && (fast[after] == FAST_POP_LOCAL || fast[after] == FAST_POP_SELF_FIELD)) continue;
        store.takesPush = true;
        store.jumps = true;
    }
}

void VM_LinkSlotSteps(int32_t count, VMRegisterStep* steps) {
    constexpr int32_t kStepBytes = static_cast<int32_t>(sizeof(VMRegisterStep));
    for (int32_t i = 0; i < count; ++i) {
        VMRegisterStep& step = steps[i];
        if (step.slotCode == 0) continue;
        step.nextAt = static_cast<uint32_t>((i + step.span) * kStepBytes);
        // (An element step has no branch: its destinationAt stays.)
        if (step.slotCode < kSlotElementCode)
            step.branchAt = (step.jumps ? step.jumpIndex : step.targetIndex) * kStepBytes;
    }
}

uint8_t VM_TakenRegions(uint32_t kind, bool whenTrue) {
    // Bit 0 below the tolerance, bit 1 within it, bit 2 above it.
    uint8_t holds = 0;
    switch (kind) {
    case CMP_LESS:
        holds = 0b001;
        break;
    case CMP_LESS_EQUAL:
        holds = 0b011;
        break;
    case CMP_EQUAL:
        holds = 0b010;
        break;
    case CMP_NOT_EQUAL:
        holds = 0b101;
        break;
    case CMP_GREATER_EQUAL:
        holds = 0b110;
        break;
    case CMP_GREATER:
        holds = 0b100;
        break;
    default:
        break;
    }
    return whenTrue ? holds : static_cast<uint8_t>(~holds & 0b111);
}

uint8_t VM_StepForm(const VMRegisterStep& step) {
    if (step.shape == STEP_SHAPE_SCALED) return FAST_STEP_SCALED_PUSH;
    if (step.pushes) return FAST_STEP_PUSH;
    const bool slotsAlone = step.leftSource == STEP_SOURCE_LOCAL && step.rightSource != STEP_SOURCE_ARGUMENT &&
                            (step.shape == STEP_SHAPE_PLAIN || step.innerSource != STEP_SOURCE_ARGUMENT);
    if (step.form == FAST_SET) {
        const uint32_t kind = VM_Subcode(step.operation);
        if (!slotsAlone || kind < CMP_LESS || kind > CMP_GREATER) return FAST_STEP_BRANCH;
        return static_cast<uint8_t>(FAST_STEP_BRANCH_LESS + (kind - CMP_LESS));
    }
    if (!slotsAlone) return FAST_STEP_STORE;
    return static_cast<uint8_t>(FAST_STEP_STORE_ADD + (step.form - FAST_ADD));
}

bool VM_IsStepForm(uint8_t form) {
    return form == FAST_STEP_STORE || form == FAST_STEP_BRANCH || form == FAST_STEP_PUSH || form == FAST_STEP_CHAIN ||
           form == FAST_STEP_COUNT || form == FAST_STEP_SCALED_PUSH ||
           (form >= FAST_STEP_STORE_ADD && form <= FAST_STEP_BRANCH_GREATER);
}
