#include "script/vm/register_steps.h"

#include <cmath>

#include "script/vm/instruction.h"
#include "script/vm/typed_operands.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_stack.h"

namespace {

struct StepRunReader {
    const uint8_t* code;
    const int32_t* offsets;
    const int32_t* slotAt;
    const uint8_t* forms;

    uint32_t Word(int32_t i) const { return VM_ReadWord(code + offsets[i]); }
    int32_t LocalSlot(int32_t i) const { return slotAt[(offsets[i] + 4) >> 2]; }

    int32_t LocalId(int32_t i) const {
        return static_cast<int32_t>(VM_ReadWord(code + offsets[i] + 4) & VARREF_ID_MASK);
    }

    // An operand push: a local with a slot (and its id), or an argument.
    bool Operand(int32_t i, uint8_t* source, int32_t* number, int32_t* id, int32_t* operandWord) const {
        if (forms[i] == FAST_PUSH_LOCAL) {
            *source = STEP_SOURCE_LOCAL;
            *number = LocalSlot(i);
            *id = LocalId(i);
            *operandWord = (offsets[i] + 4) >> 2;
            return *number >= 0;
        }
        if (forms[i] == FAST_PUSH_ARGUMENT) {
            *source = STEP_SOURCE_ARGUMENT;
            *number = static_cast<int32_t>(VM_ReadWord(code + offsets[i] + 4) & 0xFF);
            return true;
        }
        return false;
    }

    bool Constant(int32_t i, double* value) const {
        if (forms[i] == FAST_PUSH_INT32) {
            *value = VM_Immediate(Word(i));
            return true;
        }
        if (forms[i] == FAST_PUSH_INT32_OPERAND) {
            *value = VM_Load<int32_t>(code + offsets[i] + 4);
            return true;
        }
        return false;
    }
};

// The divisor of a remainder by a constant, where it is whole and of int32's range from one up;
// else 0.
int32_t WholeDivisor(double constant) {
    if (!(constant >= 1.0 && constant <= 2147483647.0)) return 0;
    const auto whole = static_cast<int32_t>(constant);
    return static_cast<double>(whole) == constant ? whole : 0;
}

// An operation of a run, with the type pair its right operand's push gives it.
bool StepOperation(const StepRunReader& run, int32_t i, bool constantRight) {
    const uint8_t form = run.forms[i];
    if (form < FAST_ADD || form > FAST_SET) return false;
    const uint32_t pair = VM_TypePair(run.Word(i));
    return pair == (constantRight ? VM_Pair(VMT_VARIABLE, VMT_INT32) : VM_Pair(VMT_VARIABLE, VMT_VARIABLE));
}

// The inner operation of a run: an arithmetic one on a constant, not a remainder by zero (which
// the handler reports every time).
bool InnerOperation(const StepRunReader& run, int32_t i, double constant, VMRegisterStep* step) {
    if (!StepOperation(run, i, true) || run.forms[i] == FAST_SET) return false;
    if (run.forms[i] == FAST_MOD && std::fabs(constant) < 1e-10) return false;
    step->innerForm = run.forms[i];
    step->innerOperation = run.Word(i);
    step->innerConstant = constant;
    if (step->innerForm == FAST_MOD) step->innerWholeDivisor = WholeDivisor(constant);
    return true;
}

// The last operation of a run at i and the store or branch after it, added to what `base` has
// read of the run into `out`; the step's length and span follow from where the run began.
bool FinishRun(const StepRunReader& run, int32_t first, int32_t i, bool constantRight, int32_t count, int32_t size,
               const int32_t* wordMap, const VMRegisterStep& base, VMRegisterStep* out) {
    if (!StepOperation(run, i, constantRight)) return false;
    VMRegisterStep made = base;
    VMRegisterStep* step = &made;
    step->form = run.forms[i];
    step->operation = run.Word(i);
    if (step->form == FAST_MOD && constantRight && step->rightSource == STEP_SOURCE_CONSTANT &&
        std::fabs(step->constant) < 1e-10) {
        return false;
    }
    const uint8_t last = run.forms[i + 1];
    if (step->form == FAST_SET) {
        if (last != FAST_BRANCH_TRUE && last != FAST_BRANCH_FALSE) return false;
        const uint32_t word = run.Word(i + 1);
        const int64_t target = VM_BranchTarget(static_cast<uint32_t>(run.offsets[i + 1]), word);
        if (target < 0 || target > size) return false;
        step->branchWhenTrue = last == FAST_BRANCH_TRUE;
        step->backward = VM_BranchOffset(word) <= 0;
        step->targetPc = static_cast<int32_t>(target);
        step->targetIndex = wordMap[target / 4];
    } else {
        if (last != FAST_POP_LOCAL) return false;
        step->destination = run.LocalSlot(i + 1);
        step->destinationId = run.LocalId(i + 1);
        step->destinationWord = (run.offsets[i + 1] + 4) >> 2;
        if (step->destination < 0) return false;
        // The "b" after the store is taken with it.
        if (i + 2 < count && run.forms[i + 2] == FAST_BRANCH) {
            const uint32_t word = run.Word(i + 2);
            const int64_t target = VM_BranchTarget(static_cast<uint32_t>(run.offsets[i + 2]), word);
            if (target >= 0 && target <= size) {
                step->jumps = true;
                step->jumpsBackward = VM_BranchOffset(word) <= 0;
                step->jumpPc = static_cast<int32_t>(target);
                step->jumpIndex = wordMap[target / 4];
            }
        }
    }
    if (step->form == FAST_MOD && step->rightSource == STEP_SOURCE_CONSTANT) {
        step->wholeDivisor = WholeDivisor(step->constant);
    }
    step->span = static_cast<uint8_t>(i + 2 - first);
    step->length = run.offsets[i + 1] - run.offsets[first] + static_cast<int32_t>(VM_InstructionLength(run.Word(i + 1)));
    *out = made;
    return true;
}

// The run from instruction i as a step, or false. `count` bounds the instructions it may read.
bool TranslateRun(const StepRunReader& run, int32_t i, int32_t count, int32_t size, const int32_t* wordMap,
                  VMRegisterStep* step) {
    VMRegisterStep made;
    if (i + 3 >= count || !run.Operand(i, &made.leftSource, &made.left, &made.leftId, &made.leftWord)) return false;
    const bool six = i + 5 < count;
    double constant = 0;
    if (run.Constant(i + 1, &constant)) {
        made.rightSource = STEP_SOURCE_CONSTANT;
        made.constant = constant;
        if (FinishRun(run, i, i + 2, true, count, size, wordMap, made, step)) return true;
        // (A op K) op2 K2
        double second = 0;
        if (!six || !InnerOperation(run, i + 2, constant, &made) || !run.Constant(i + 3, &second)) return false;
        made.shape = STEP_SHAPE_INNER_LEFT;
        made.constant = second;
        return FinishRun(run, i, i + 4, true, count, size, wordMap, made, step);
    }
    if (!run.Operand(i + 1, &made.rightSource, &made.right, &made.rightId, &made.rightWord)) return false;
    if (FinishRun(run, i, i + 2, false, count, size, wordMap, made, step)) return true;
    // A op2 (B op K)
    if (!six || !run.Constant(i + 2, &constant) || !InnerOperation(run, i + 3, constant, &made)) return false;
    made.shape = STEP_SHAPE_INNER_RIGHT;
    return FinishRun(run, i, i + 4, false, count, size, wordMap, made, step);
}

} // namespace

void VM_TranslateSteps(const uint8_t* code, int32_t size, const int32_t* offsets, int32_t count,
                       const int32_t* wordMap, const int32_t* slotAt, const uint8_t* forms, uint8_t* fast,
                       VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms};
    for (int32_t i = 0; i + 3 < count; ++i) {
        VMRegisterStep step;
        if (!TranslateRun(run, i, count, size, wordMap, &step)) continue;
        step.fallback = fast[i];
        steps[i] = step;
        fast[i] = VM_StepForm(step);
    }
}

uint8_t VM_StepForm(const VMRegisterStep& step) {
    const bool slotsAlone = step.leftSource == STEP_SOURCE_LOCAL && step.rightSource != STEP_SOURCE_ARGUMENT;
    if (step.form == FAST_SET) {
        const uint32_t kind = VM_Subcode(step.operation);
        if (!slotsAlone || kind < CMP_LESS || kind > CMP_GREATER) return FAST_STEP_BRANCH;
        return static_cast<uint8_t>(FAST_STEP_BRANCH_LESS + (kind - CMP_LESS));
    }
    if (!slotsAlone) return FAST_STEP_STORE;
    return static_cast<uint8_t>(FAST_STEP_STORE_ADD + (step.form - FAST_ADD));
}

bool VM_IsStepForm(uint8_t form) {
    return form == FAST_STEP_STORE || form == FAST_STEP_BRANCH ||
           (form >= FAST_STEP_STORE_ADD && form <= FAST_STEP_BRANCH_GREATER);
}
