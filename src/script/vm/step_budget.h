#pragma once

#include <cstdint>

struct VMFrame;

// A bound on how long code may run, for the fuzz build (KESTLE_STEP_BUDGET): every backward branch,
// every script call and every throw spends one step, and the step past the budget is the runtime error "step
// budget exhausted", so that a package that loops forever still ends. Other builds count nothing:
// the interpreter's loops pay for it only where the macro is defined.

// Steps left; a budget below 0 is no bound (the start).
void VM_SetStepBudget(int64_t steps);

// Once the budget is spent, script try blocks catch nothing, so that the error leaves the code.
bool VM_StepBudgetSpent();

#if defined(KESTLE_STEP_BUDGET)
void VM_SpendStep(VMFrame* frame);
#define KESTLE_SPEND_STEP(frame) VM_SpendStep(frame)
#define KESTLE_STEP_BUDGET_SPENT() VM_StepBudgetSpent()
#else
#define KESTLE_SPEND_STEP(frame) ((void)0)
#define KESTLE_STEP_BUDGET_SPENT() false
#endif
