#pragma once

#include <cstdint>

#include "script/vm/register_steps.h"

struct RValue;

// Where a run of steps of locals and constants stopped: the pc and instruction it reached, the
// pc of the last step it took, and whether it took any.
struct VMSlotStepRun {
    int32_t pc;
    int32_t index;
    int32_t current;
    bool ran;
};

// Runs the steps of locals and constants (the fast forms FAST_STEP_STORE_ADD ... FAST_STEP_BRANCH_
// GREATER, and FAST_STEP_CHAIN), count steps, element steps, element updates, member updates and
// string appends of slots alone one after another
// from the one at `index`, for as long as each instruction reached is one (its step's slotCode says
// so) and its operands are what the step takes, then answers where it stopped (`end` is the code's
// size). The locals are the call's slots. A loop whose body is such steps runs here whole: a small
// loop of its own, whose few values (the branch counter and the tolerance among them) stay in
// registers, where the fast loop keeps every form's. It calls nothing that may raise (an element
// write that must grow its array, and a string append, take their blocks from the allocator, which
// does not). (A member update finds its member through the member hints of the running
// activation's code, g_VM.CurrentVMFrame's, where `steps` are that code's; a string append its
// constant's shared string there too.)
VMSlotStepRun VM_RunSlotSteps(RValue* slots, const VMRegisterStep* steps, int32_t pc, int32_t index, int32_t end);
