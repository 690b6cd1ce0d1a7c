#pragma once

// What the draw floor installs into the floors below it at start-up: the sprite and mask queries
// that instances read (objects/objects_hooks.h).
void Draw_InstallHooks();
