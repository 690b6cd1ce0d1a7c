#pragma once

// What the graphics subsystem installs into the floors below at start-up: its preparation of the
// screen for an error box (system_hooks.h).
void Graphics_InstallHooks();
