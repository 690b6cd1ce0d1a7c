#pragma once

// What the system floor installs into the floors below it at start-up: the published input that
// instances read and the input block of game saves (objects/objects_hooks.h), and the main window's
// procedure, which the window layer hands its events to.
void System_InstallHooks();
