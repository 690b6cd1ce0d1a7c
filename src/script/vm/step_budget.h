#pragma once

#include <cstdint>

struct VMFrame;

// A bound on how long code may run, for the fuzz build (KESTLE_STEP_BUDGET): every backward branch
// and every script call spends one step, and the step past the budget is the runtime error "step
// budget exhausted", so that a package that loops forever still ends. Other builds count nothing:
// the interpreter's loops pay for it only where the macro is defined.

// Steps left; a budget below 0 is no bound (the start).
void VM_SetStepBudget(int64_t steps);
int64_t VM_StepBudget();

#if defined(KESTLE_STEP_BUDGET)
void VM_SpendStep(VMFrame* frame);
#define KESTLE_SPEND_STEP(frame) VM_SpendStep(frame)
#else
#define KESTLE_SPEND_STEP(frame) ((void)0)
#endif
