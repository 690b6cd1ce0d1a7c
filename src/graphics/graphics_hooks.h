#pragma once

// What the graphics subsystem installs into the system floor at start-up (system_hooks.h): its
// preparation of the screen for an error box.
void Graphics_InstallHooks();
