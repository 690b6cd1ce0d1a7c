#pragma once

// The shown virtual keys (src/system/input/virtual_keys.h) drawn over the finished frame as white
// rectangles, each at its GUI rectangle's place in the window's back buffer (the letterbox bars
// kept out). Drawn in back-buffer pixels: the frame calls it between DebugOverlay_Begin and
// DebugOverlay_End. Nothing when no key is shown.
void IO_DrawVirtualKeys();
