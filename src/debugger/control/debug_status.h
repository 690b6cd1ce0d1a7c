#pragma once

class DebugReply;
class DebugRequest;

// The debugger's status reply (command 1), which hands over everything collected since the last
// one: the pause word, the echo word, the frame samples (newer packages: up to 128 fps_real values
// and fps; older: their average, 0 when none was taken), the heap in use less the debugger's own
// buffers, the idle bytes of the engine's free lists, the debug messages (newer packages), the
// captured console text, then the profile packet. The request's flags switch profile capture
// (bit 0) and turn frame-rate limiting off (bit 1) or on.
void Debug_WriteStatus(DebugRequest& request, DebugReply& reply);

// The heap in use less the debugger's own buffers (u32), then the idle bytes of the engine's free
// lists (u64).
void Debug_WriteHeapFigures(DebugReply& reply);

// The console text captured since it was last taken, which goes with it.
void Debug_WriteCapturedText(DebugReply& reply);

// One frame's sample: fps_real, taken once per tick while the game is not paused.
void Debug_SampleFrame();
