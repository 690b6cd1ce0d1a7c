#include "script/vm/register_steps.h"

#include <cmath>

#include "script/vm/instruction.h"
#include "script/vm/typed_operands.h"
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

    // An operand push: a local with a slot, or an argument.
    bool Operand(int32_t i, uint8_t* source, int32_t* number) const {
        if (forms[i] == FAST_PUSH_LOCAL) {
            *source = STEP_SOURCE_LOCAL;
            *number = LocalSlot(i);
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

// The operation of a run, with the type pair its right operand's push gives it.
bool StepOperation(const StepRunReader& run, int32_t i, bool constantRight) {
    const uint8_t form = run.forms[i];
    if (form < FAST_ADD || form > FAST_SET) return false;
    const uint32_t pair = VM_TypePair(run.Word(i));
    return pair == (constantRight ? VM_Pair(VMT_VARIABLE, VMT_INT32) : VM_Pair(VMT_VARIABLE, VMT_VARIABLE));
}

// The run of four from instruction i as a step, or false.
bool TranslateRun(const StepRunReader& run, int32_t i, int32_t size, const int32_t* wordMap, VMRegisterStep* step) {
    VMRegisterStep made;
    if (!run.Operand(i, &made.leftSource, &made.left)) return false;
    bool constantRight = run.Constant(i + 1, &made.constant);
    if (constantRight) {
        made.rightSource = STEP_SOURCE_CONSTANT;
    } else if (!run.Operand(i + 1, &made.rightSource, &made.right)) {
        return false;
    }
    if (!StepOperation(run, i + 2, constantRight)) return false;
    made.form = run.forms[i + 2];
    made.operation = run.Word(i + 2);
    // A remainder by a constant the operation reports as zero is the handler's every time.
    if (made.form == FAST_MOD && constantRight && std::fabs(made.constant) < 1e-10) return false;
    const uint8_t last = run.forms[i + 3];
    if (made.form == FAST_SET) {
        if (last != FAST_BRANCH_TRUE && last != FAST_BRANCH_FALSE) return false;
        const uint32_t word = run.Word(i + 3);
        const int64_t target = VM_BranchTarget(static_cast<uint32_t>(run.offsets[i + 3]), word);
        if (target < 0 || target > size) return false;
        made.branchWhenTrue = last == FAST_BRANCH_TRUE;
        made.backward = VM_BranchOffset(word) <= 0;
        made.targetPc = static_cast<int32_t>(target);
        made.targetIndex = wordMap[target / 4];
    } else {
        if (last != FAST_POP_LOCAL) return false;
        made.destination = run.LocalSlot(i + 3);
        if (made.destination < 0) return false;
    }
    made.span = 4;
    made.length = run.offsets[i + 3] - run.offsets[i] + static_cast<int32_t>(VM_InstructionLength(run.Word(i + 3)));
    *step = made;
    return true;
}

} // namespace

void VM_TranslateSteps(const uint8_t* code, int32_t size, const int32_t* offsets, int32_t count,
                       const int32_t* wordMap, const int32_t* slotAt, const uint8_t* forms, uint8_t* fast,
                       VMRegisterStep* steps) {
    const StepRunReader run{code, offsets, slotAt, forms};
    for (int32_t i = 0; i + 3 < count; ++i) {
        VMRegisterStep step;
        if (!TranslateRun(run, i, size, wordMap, &step)) continue;
        step.fallback = fast[i];
        steps[i] = step;
        fast[i] = step.form == FAST_SET ? FAST_STEP_BRANCH : FAST_STEP_STORE;
    }
}
