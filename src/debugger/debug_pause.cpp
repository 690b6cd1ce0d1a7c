#include "debugger/debug_pause.h"

namespace {

DebugPauseHandler g_pause = nullptr;
DebugConditionEvaluator g_evaluator = nullptr;

} // namespace

void Debug_WaitWhilePaused() {
    if (g_pause != nullptr) g_pause();
}

void Debug_SetPauseHandler(DebugPauseHandler handler) { g_pause = handler; }

bool Debug_EvaluateCondition(IBuffer* condition, RValue* result) {
    return g_evaluator != nullptr && g_evaluator(condition, result);
}

void Debug_SetConditionEvaluator(DebugConditionEvaluator evaluator) { g_evaluator = evaluator; }
