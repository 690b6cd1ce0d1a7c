#pragma once

// The requests from outside to end the program: SIGINT (a terminal's interrupt) and SIGTERM (a
// system or a supervisor stopping it). A handler of our own notes them, in place of SDL's, which
// would turn them into a quit event that only its own pump sees: the engine asks the note where it
// pumps its messages, between frames and inside long scripts alike, and a modal box or dialog the
// game waits on ends when a signal comes (platform/dialogs).

// Takes both signals over (SDL is told to leave them alone); false when the system refuses.
bool QuitSignals_Install();
// Gives both back as they were before; the note stays.
void QuitSignals_Remove();
// Whether either signal came since the note was last forgotten, and how many came. Safe on any
// thread.
bool QuitSignals_Received();
int QuitSignals_Count();
void QuitSignals_Forget();
