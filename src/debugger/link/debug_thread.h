#pragma once

// The "Debugger Thread": while a modal dialog blocks the game thread, it serves the debugger's
// server every 16 ms, so that a connected debugger is still answered (its commands run on that
// thread). Profile capture is suspended for as long as it runs.

// Suspends profile capture, and starts the thread unless it runs already.
void Debug_StartThread();
// Stops the thread (its stop flag under its lock, then a join) when one runs, then resumes profile
// capture.
void Debug_StopThread();
bool Debug_ThreadRunning();

// What the debugger installs into the system floor: the thread around every modal dialog shown
// while a debugger is connected.
void DebugThread_InstallHooks();
