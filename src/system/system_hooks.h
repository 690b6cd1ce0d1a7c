#pragma once

#include <cstdint>

// Where the system floor reaches the floors above it, as the foundation does (foundation_hooks.h):
// the owner installs its piece once at start-up (`InstallFloorHooks`) and one reset takes every
// entry out. Installed before any other thread starts and then only read.

// Called before an error box is shown, so that the graphics back end can make room for it (leave
// full screen, release the cursor). Installed by the graphics subsystem. Not installed: the box is
// shown without it.
using DialogPreparation = void (*)();

struct SystemHooks {
    DialogPreparation prepareForDialog = nullptr;
};

const SystemHooks& SystemHooks_Get();
// Null takes the entry out.
void SystemHooks_SetDialogPreparation(DialogPreparation step);
// Takes every entry out.
void SystemHooks_Reset();
