#pragma once

#include <cstdint>

// The steps of `PrepareGame`, in order. Each is announced with its label on the debug console
// (when it has one) and, when it fails, its failure text is shown in the fatal message box and
// the preparation stops. A step whose subsystem has not joined yet has no routine and passes.
struct PrepareStep {
    const char* label;   // "Script_Prepare() \n"...
    bool (*run)();       // null: nothing to prepare yet
    const char* failure; // null for a step that cannot fail
};

// The table itself, so that a test can make one step fail.
PrepareStep* PrepareGame_Steps(int32_t* count);

// The values each game start begins from: the draw colour from the options (newer packages),
// lives -1, score 0, no drawn frames, transition 0, no cursor sprite.
void Run_ResetRunState();
