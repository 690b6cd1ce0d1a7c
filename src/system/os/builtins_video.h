#pragma once

#include "script/builtins/builtin_functions.h"

// The video_* built-ins. The player lives with the audio subsystem above this floor; each routine
// reads its arguments and hands them to the player's operations (`SystemHooks::video`). Without
// them installed every routine raises the "not available" runtime error.
BuiltinRoutine F_VideoOpen;
BuiltinRoutine F_VideoClose;
BuiltinRoutine F_VideoDraw;
BuiltinRoutine F_VideoSetVolume;
BuiltinRoutine F_VideoPause;
BuiltinRoutine F_VideoResume;
BuiltinRoutine F_VideoEnableLoop;
BuiltinRoutine F_VideoSeekTo;
BuiltinRoutine F_VideoGetDuration;
BuiltinRoutine F_VideoGetPosition;
BuiltinRoutine F_VideoGetStatus;
// Always 0: frames are handed over as 32-bit pixels.
BuiltinRoutine F_VideoGetFormat;
BuiltinRoutine F_VideoIsLooping;
BuiltinRoutine F_VideoGetVolume;
