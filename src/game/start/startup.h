#pragma once

// One pass of the program, in the engine's order: the subsystems start (`InitSubsystems`), the
// game starts (`GameStartup`: the package is found and read, its header scanned, which registers
// the built-ins, the main window and the graphics device made, the splash shown, every chunk
// handed to its reader, the game prepared, which runs the global initialisation code, and the
// game started), and at the end the game stops (`StopGame`), the subsystems shut down
// (`ShutdownSubsystems`), the next package is taken up when "-exit" named one
// (`PrepareGameChange`) and the engine's values go back to their start (`ResetEngineState`).
// Each step is announced on the debug console, which shows its lines with "-debugoutput".
//
// The audio, input, extension, timeline, object, room and sequence steps join these with their
// subsystems; their announcements stand in their places already.

// False when a script error escaped (the program then ends).
bool InitSubsystems();
// Leaves `RunState` Running when the game started. A failure to create the graphics device, to load
// or to prepare the game leaves it at 0 with `ExitCode` 1, and the pass goes on to shut down.
void GameStartup();
// Start-up's "Init Graphics" step: false when the graphics device cannot be created.
bool InitGraphicsDevice();
// Prepares the loaded game (the scripts, which runs the global initialisation code). A failing
// step shows its message and answers false; see prepare_game.h.
bool PrepareGame();
// Starts the game: `RunState` Running, the game-running flag set, the first room chosen.
void Run_Start();
// Stops the game: input and the profiler's dump.
void StopGame();
// Frees what the game loaded and what the pass made, walking the lifecycle table (lifecycle.h):
// the package's code, records and image, its buffers and data structures, then the main window,
// the graphics device, the built-in tables and the collector's own.
void ShutdownSubsystems();
// When "-exit" named a package, takes it up: another pass follows with the command line
// -game "PACKAGE" and the fatal-error flag cleared (the game settings, the save area among them,
// went back to their start with the subsystems).
void PrepareGameChange();
