#pragma once

// Everything the higher floors install into the lower ones, in one call: the debugger's, the file
// built-ins' and the graphics' pieces, the objects floor's answers to the interpreter about
// instances (script/calls/instance_seam.h), and the game's own (its message pump as the wait step of a
// program run; its paths, allow lists, sandbox option and the game-file folder as the file areas'
// sources). The first row of the lifecycle table runs it at the start of every pass, and the shared
// test main runs it before the first test, so that tests meet the engine as a game does. Installing
// again changes nothing.
void InstallFloorHooks();
