/*
 * Holds two function pointers, a wait and a condition evaluator, and forwards calls to them; until
 * they are set, the wait returns at once and an evaluation gives false.
 */
#include "debugger/debug_pause.h"

#include "data/buffer/buffer.h"

namespace {

DebugPauseHandler g_pause = nullptr;
DebugConditionEvaluator g_evaluator = nullptr;

} // namespace

void Debug_WaitWhilePaused() {
    if (g_pause != nullptr) g_pause();
}

void Debug_SetPauseHandler(DebugPauseHandler handler) { g_pause = handler; }

bool Debug_EvaluateCondition(IBuffer* condition, RValue* result) {
    // With no evaluator installed, `result` is left untouched.
    return g_evaluator != nullptr && g_evaluator(condition, result);
}

void Debug_SetConditionEvaluator(DebugConditionEvaluator evaluator) { g_evaluator = evaluator; }

bool Debug_EvaluateConditionBytes(const uint8_t* bytes, int32_t length, RValue* result) {
    IBuffer view(const_cast<uint8_t*>(bytes), length, BUFFER_FAST, 1, false);
    return Debug_EvaluateCondition(&view, result);
}
