#pragma once

// One pass of the program, in the engine's order: the subsystems start (`InitSubsystems`), the
// game starts (`GameStartup`: the package is found and read, its header scanned, which registers
// the built-ins, every chunk handed to its reader, the game prepared, which runs the global
// initialisation code, and the game started), and at the end the game stops and the subsystems
// shut down. Each step is announced on the debug console. A script error that escapes a step ends
// the program through the unhandled-error path.
//
// The window, graphics, input, audio, splash, debugger server and the frame loop join these steps
// with their subsystems.

// False when a script error escaped (the program then ends).
bool InitSubsystems();
// Leaves `RunState` at 1 when the game started; at 0, with `ExitCode` 1, when loading or
// preparing the game failed.
void GameStartup();
// Prepares the loaded game (the scripts, which runs the global initialisation code). A failing
// step shows its message and answers false.
bool PrepareGame();
// Starts the game: `RunState` 1, the game-running flag set.
void Run_Start();
void StopGame();
// Frees what the game loaded: scripts, code, the built-in tables and the package.
void ShutdownSubsystems();
