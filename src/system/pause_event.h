#pragma once

// The pause event: when the main window loses the focus to another program, the next frame is
// marked as paused (os_is_paused reads 1 during that one frame), with a console line when the mark
// is set and another when it goes.

// The window procedure's call when the window is deactivated in favour of another program.
void RequestPauseEvent();
// Once a frame, after the input update.
void UpdatePauseEvent();
bool PauseEvent_PausedThisFrame();
