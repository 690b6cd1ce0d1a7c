#pragma once

// What the file built-ins' subsystem installs into the foundation at start-up
// (foundation_hooks.h): the making of a file's missing folders before a save-area write.
void Files_InstallHooks();
