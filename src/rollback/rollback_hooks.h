#pragma once

// Where rollback reaches the floor above it: the game's frame pieces, which a rollback game runs
// itself. Installed once at start-up (`InstallFloorHooks`).

struct RollbackFrameSteps {
    // The context the game's update phase takes from a frame driver.
    void* (*frameDriverContext)();
    // The game's step.
    void (*updatePhase)(void* context);
    // Acts on the pending room change; true when the game stopped.
    bool (*roomChange)();
    // The opening of a frame (its time and the device's state), the input update, the draw and the
    // collection, as the ordinary frame runs them.
    void (*frameStart)();
    void (*ioUpdate)();
    void (*drawPhase)();
    void (*gcPhase)();
    // Puts a routine in place of the frame body (null: the ordinary frame again).
    void (*setFrameDriver)(void (*driver)(void* context));
};

struct RollbackHooks {
    // Not installed: no frame can be simulated.
    const RollbackFrameSteps* frameSteps = nullptr;
};

const RollbackHooks& RollbackHooks_Get();
void RollbackHooks_SetFrameSteps(const RollbackFrameSteps* steps);
// Takes every entry out.
void RollbackHooks_Reset();
