#pragma once

#include <cstdint>

// Where objects and rooms reach the floors above them, as the lower floors do (foundation_hooks.h,
// script/script_hooks.h): each owner installs its table once at start-up (`InstallFloorHooks`) and
// one reset takes every entry out. Instances read sprites and their collision masks (the draw
// floor), the published keyboard and mouse state and the OS (the system floor) and the rollback
// session's variables (the rollback floor). The tables stand here now, installed by their owners,
// so that each issue that brings one of those reads adds its entries to the table it needs instead
// of an include upwards. A table with no entries yet answers nothing.

// The sprite table and masks, owned by the draw floor.
struct SpriteQueries {
    // The frame count of a sprite; -1 for an index without a sprite.
    int (*frameCount)(int spriteIndex) = nullptr;
};
// The keyboard and mouse state as the input update publishes it, and the OS queries, owned by the
// system floor. Keys 0-255, mouse buttons 1-5 and devices 0-9; anything else reads as not held.
struct InputQueries {
    bool (*keyDown)(int32_t key) = nullptr;
    bool (*keyPressed)(int32_t key) = nullptr;
    bool (*keyReleased)(int32_t key) = nullptr;
    // The any-key bytes that recordings carry: 0 pressed, 1 released, 2 down.
    uint8_t (*anyKeyFlag)(int32_t which) = nullptr;
    bool (*buttonDown)(int32_t button, int32_t device) = nullptr;
    bool (*buttonPressed)(int32_t button, int32_t device) = nullptr;
    bool (*buttonReleased)(int32_t button, int32_t device) = nullptr;
    bool (*wheelUp)(int32_t device) = nullptr;
    bool (*wheelDown)(int32_t device) = nullptr;
    // A device's position in room coordinates.
    int32_t (*mouseRoomX)(int32_t device) = nullptr;
    int32_t (*mouseRoomY)(int32_t device) = nullptr;
    // Whether the main window is shown: the mouse pass runs only then.
    bool (*windowVisible)() = nullptr;
    // The touch-gesture recognisers, run first in the mouse pass; null until touch input exists.
    void (*processGestures)() = nullptr;
};
struct OsQueries {};
// The rollback session's variables (player ids and counts), owned by the rollback floor.
struct RollbackQueries {};

struct ObjectsHooks {
    const SpriteQueries* sprites = nullptr;
    const InputQueries* input = nullptr;
    const OsQueries* os = nullptr;
    const RollbackQueries* rollback = nullptr;
};

const ObjectsHooks& ObjectsHooks_Get();
void ObjectsHooks_SetSprites(const SpriteQueries* sprites);
void ObjectsHooks_SetInput(const InputQueries* input);
void ObjectsHooks_SetOs(const OsQueries* os);
void ObjectsHooks_SetRollback(const RollbackQueries* rollback);
// Takes every entry out.
void ObjectsHooks_Reset();
