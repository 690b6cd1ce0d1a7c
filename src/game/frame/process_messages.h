#pragma once

// Dispatches the window messages that are waiting, on the main thread only (calls from any other
// thread return at once). A quit message ends the run: `RunState` becomes Stopped and the quit is
// recorded; so does a quit signal (SIGINT, SIGTERM). Long waits on the main thread call it so that
// the window stays responsive.
void ProcessMessages();

// The pump of what holds a frame up (a running script's every 4096th branch, a paused debugger's
// wait, a program a script waits for): ProcessMessages, and the end of the run when a quit signal
// came and the frame is still held a second later: a script that runs on (an endless loop) keeps
// the frame from ever ending, and with it the main loop that would end the run. The run then ends
// there as a fatal error ends it (without the Game End events), with the status a quit gives; a
// frame that ends sooner lets the quit go as it goes between frames.
void ProcessMessages_Held();

// The program's entry marks its thread as the main thread.
void ProcessMessages_SetMainThread();
bool ProcessMessages_OnMainThread();
