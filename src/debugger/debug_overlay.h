#pragma once

// Screen-space drawing over the finished frame (the virtual keys now, the debugger's overlay
// later): between begin and end, positions are back-buffer pixels from its top-left corner and the
// depth test is off; end puts back the viewport, the matrices and the render states the frame had.
void DebugOverlay_Begin();
void DebugOverlay_End();
