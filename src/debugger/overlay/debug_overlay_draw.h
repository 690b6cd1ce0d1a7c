#pragma once

#include <cstdint>

// The debug overlay drawn over every finished frame (installed as the graphics floor's scene-close
// entry): the frame's timing bars and its frame-rate line while flag 0x2 is set, and the hidden
// debug menu, opened by one click sequence on a 10 x 10 grid over the window and given its toggles
// by a second; both sequences share one progress count, which a wrong click restarts. The steps:
// the menu opens after (0,0) (9,0) (0,0) (9,0) (0,9) (9,9) (0,9), and its toggles show after
// (0,9) (0,0) (9,9) (9,0) (0,9) (0,0) (9,9) (9,0), each cell as column and row and taken within one
// cell. Game thread only.

constexpr uint32_t kDebugMenuShown = 0x1;
constexpr uint32_t kDebugMenuToggles = 0x8;

// One step: bits 0-7 the cell's column, 8-15 its row, 16-23 the tolerance in cells.
constexpr uint32_t DebugGestureStep(uint32_t column, uint32_t row, uint32_t tolerance) {
    return column | (row << 8) | (tolerance << 16);
}
constexpr int32_t kDebugMenuGestureLength = 7;
constexpr int32_t kDebugTogglesGestureLength = 8;
extern const uint32_t kDebugMenuGesture[kDebugMenuGestureLength];
extern const uint32_t kDebugTogglesGesture[kDebugTogglesGestureLength];

// The bars' full width in µs: one fifteenth of a second.
constexpr double kTimingBarsScale = 66666.664;

struct DebugOverlayState {
    double lastFps = 0.0;  // the rate measured by the last frame, shown one frame late
    double shownFps = 0.0; // what the last frame-rate line showed
    int32_t mouseX = 0, mouseY = 0;
    int32_t gestureProgress = 0;
    // The game's version, from its constants; shown on the menu's game line.
    int32_t gameMajor = 0, gameMinor = 0;
    // The memory bar's full width in bytes: grows by threes from 24 MiB and never shrinks.
    double memoryScale = 24.0 * 1024.0 * 1024.0;
};
DebugOverlayState& DebugOverlay_State();
void DebugOverlay_Reset();
void DebugOverlay_SetGameVersion(int32_t major, int32_t minor);

// The frame's close: bars, line and menu as the flag word asks, then the timing frame ends.
void DebugOverlay_Draw();
// The overlay mouse from the window's and a release of the left button handled as a menu click.
void DebugMenu_HandleClick();
// A click at (x, y) of the overlay mouse, as the menu takes it.
void DebugMenu_Click(int32_t x, int32_t y);
// Advances the progress by a click at the overlay mouse; true when the click completed the sequence.
bool DebugGesture_Advance(int32_t* progress, const uint32_t* table, int32_t length);
bool DebugOverlay_MouseInRect(int32_t x, int32_t y, int32_t width, int32_t height);
// The bars (nothing while the debugger holds the game paused) and the frame-rate line.
void DebugOverlay_DrawFrameRate(double fps);
void TimingBars_Draw();
void DebugMenu_Draw();

// What the memory bar shows. The memory manager keeps one running total of its large blocks (and
// that total's 32-bit copy) rather than several that move apart, so the bar splits that total:
// the package image, the other large blocks minus the bytes waiting on the size-class pools' free
// lists, those free bytes, and what the 32-bit copy has lost to wrapping.
struct DebugMemoryFigures {
    int64_t packageBytes = 0;  // the game package's image (a large block when read from a file)
    int64_t largeBytes = 0;    // the manager's large blocks in use, pool pages included
    int64_t poolFreeBytes = 0; // of those pages, the bytes on the pools' free lists
    uint32_t largeBytes32 = 0; // the 32-bit copy of `largeBytes`
};
DebugMemoryFigures DebugOverlay_MemoryFigures();
// At y 30 to 40, one after another in red, green, yellow and grey: the package, the large blocks
// in use besides it and the pools' free bytes, the free bytes, the copy's loss; n bytes are
// n / scale of the requested window width long.
void DebugOverlay_DrawMemoryBar();
void DebugOverlay_DrawMemoryBarOf(const DebugMemoryFigures& figures);
