#pragma once

#include <cstdint>

class IBuffer;
struct RValue;

// What the interpreter's breakpoints ask of the remote debugger.

// Marks the game paused and waits until the debugger resumes or steps. The debugger link
// installs the wait (its message pump and polling) when it starts; without it the call returns
// at once.
void Debug_WaitWhilePaused();
using DebugPauseHandler = void (*)();
void Debug_SetPauseHandler(DebugPauseHandler handler);

// Runs a breakpoint's compiled condition (the debugger's own code form, in a buffer over its
// bytes) into `result`. False when the evaluation failed, which includes there being no
// evaluator: the debugger link installs it.
bool Debug_EvaluateCondition(IBuffer* condition, RValue* result);
using DebugConditionEvaluator = bool (*)(IBuffer* condition, RValue* result);
// The same over the condition's bytes, as the interpreter holds them.
bool Debug_EvaluateConditionBytes(const uint8_t* bytes, int32_t length, RValue* result);
void Debug_SetConditionEvaluator(DebugConditionEvaluator evaluator);
