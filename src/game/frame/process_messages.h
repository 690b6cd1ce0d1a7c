#pragma once

// Dispatches the window messages that are waiting, on the main thread only (calls from any other
// thread return at once). A quit message ends the run: `RunState` becomes Stopped and the quit is
// recorded. Long waits on the main thread call it so that the window stays responsive.
void ProcessMessages();

// The program's entry marks its thread as the main thread.
void ProcessMessages_SetMainThread();
bool ProcessMessages_OnMainThread();
