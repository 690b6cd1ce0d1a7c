#pragma once

#include <cstdint>

// What the command layer keeps between calls, in one record (command_state.cpp): the counts of
// instances marked destroyed and of destructions a rollback session deferred, which the clean-up
// of destroyed instances takes, whether the game-end code list is running, and whether a restart
// the remote debugger ordered is under way.

int32_t Commands_DestroyedCount();
int32_t Commands_DeferredCount();
void Commands_CountDestroyed();
void Commands_CountDeferred();
// A deferred destruction was carried out.
void Commands_UncountDeferred();
// The clean-up of destroyed instances took them: the destroyed count back to 0 (deferred ones
// wait for their frame).
void Commands_TakeDestroyedCount();

// Set while the game-end code list runs: game_end inside it does nothing.
bool Commands_GameEndRunning();
void Commands_SetGameEndRunning(bool running);

// Set while a restart that the remote debugger ordered is under way (until it arms its
// breakpoints again): the game-end code list does not run meanwhile.
bool Commands_DebuggerRestarting();
void Commands_SetDebuggerRestarting(bool restarting);

// Everything back to its start (the package goes).
void Commands_ResetState();
