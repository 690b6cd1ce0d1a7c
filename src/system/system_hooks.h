#pragma once

#include <cstdint>

// Where the system floor reaches the floors above it, as the foundation does (foundation_hooks.h):
// the owner installs its piece once at start-up (`InstallFloorHooks`) and one reset takes every
// entry out. Installed before any other thread starts and then only read.

// Called before an error box is shown, so that the graphics back end can make room for it (leave
// full screen, release the cursor). Installed by the graphics subsystem. Not installed: the box is
// shown without it.
using DialogPreparation = void (*)();

// The back buffer's size, which the browser size variables read. Installed by the graphics
// subsystem. Not installed: 0 by 0.
using BackBufferSize = void (*)(int32_t* width, int32_t* height);

struct SystemHooks {
    DialogPreparation prepareForDialog = nullptr;
    BackBufferSize backBufferSize = nullptr;
};

const SystemHooks& SystemHooks_Get();
// Null takes the entry out.
void SystemHooks_SetDialogPreparation(DialogPreparation step);
void SystemHooks_SetBackBufferSize(BackBufferSize size);
// Takes every entry out.
void SystemHooks_Reset();
