#pragma once

// Installs what the rooms reach of physics: making a room's world from its record, copying it
// with the room, and destroying it with the room (objects_hooks.h).
void Physics_InstallHooks();
