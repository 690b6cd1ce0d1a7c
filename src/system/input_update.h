#pragma once

// The frame's input update and the input's start and end.

// Once a frame, from the frame body's input phase: clears last frame's edges; then either reads
// the frame from the "-playback" file, or polls the window, the gamepads and the virtual keys and
// records the frame into, or plays it back from, the input recorder; last, appends the frame to
// the "-record" file.
void IO_Update();

// At start-up: clears the state, opens the "-record" or "-playback" file the command line named
// and makes the virtual-key table. At the end of a run: closes the file and frees the table.
void IO_Init();
void IO_Shutdown();
