#pragma once

// The frame's input update and the input's start and end.

// Once a frame, from the frame body's input phase: clears last frame's edges; then either reads
// the frame from the "-playback" file, or polls the window, the gamepads and the virtual keys and
// records the frame into, or plays it back from, the input recorder; last, appends the frame to
// the "-record" file.
void IO_Update();

// At start-up: clears the state, opens the frame file that start-up hands down from the command
// line ("-record" or "-playback", when either was given) and makes the virtual-key table. At the
// end of a run: closes the file and frees the table.
void IO_Init(const char* frameFile = nullptr, bool record = false, bool playback = false);
void IO_Shutdown();
