/*
 * Keeps one global step count that spending lowers to 0, then reports an error.
 */
#include "script/vm/step_budget.h"

#include "script/errors/runtime_error.h"

namespace {

int64_t g_steps = -1;

} // namespace

void VM_SetStepBudget(int64_t steps) { g_steps = steps; }

bool VM_StepBudgetSpent() { return g_steps == 0; }

#if defined(KESTLE_STEP_BUDGET)
void VM_SpendStep(VMFrame* frame) {
    if (g_steps < 0) return;
    if (g_steps-- > 0) return;
    // The decrement left -1, which would mean no bound.
    g_steps = 0;
    ReportRuntimeErrorInFrame(frame, "step budget exhausted");
}
#endif
