/*
 * Measures and draws the overlay on a finished frame and turns mouse releases into menu commands.
 * DebugOverlay_Draw drives the rest: it closes the frame's timing, handles a click, then draws the
 * parts whose bits are set in DebugOverlayFlags. Clicks change those bits, either through the two
 * hidden sequences or through hit boxes placed over the menu's labels, so drawing and clicking
 * depend on the same pixel positions. Mouse, sequence progress, rates and the memory bar's scale
 * persist between frames in one state object.
 */
#include "debugger/overlay/debug_overlay_draw.h"

#include <algorithm>
#include <cstdlib>

#include "assets/textures/texture_table.h"
#include "audio/audio_debug_view.h"
#include "audio/ogg/audio_ogg_front.h"
#include "debugger/debugger_state.h"
#include "draw/debug_draw.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/debug_overlay_flags.h"
#include "foundation/timing_markers.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/package/game_header.h"
#include "script/package/package_image.h"
#include "system/input/key_state.h"
#include "system/window/main_window.h"
#include "system/window/view_conversions.h"
#include "version.h"

// A tolerance of 1 widens each corner to two cells each way: step (9,0) takes columns 8 and 9 with
// rows 0 and 1.
const uint32_t kDebugMenuGesture[kDebugMenuGestureLength] = {
    DebugGestureStep(0, 0, 1), DebugGestureStep(9, 0, 1), DebugGestureStep(0, 0, 1), DebugGestureStep(9, 0, 1),
    DebugGestureStep(0, 9, 1), DebugGestureStep(9, 9, 1), DebugGestureStep(0, 9, 1),
};
// The same four corners twice over, so the second half repeats the first.
const uint32_t kDebugTogglesGesture[kDebugTogglesGestureLength] = {
    DebugGestureStep(0, 9, 1), DebugGestureStep(0, 0, 1), DebugGestureStep(9, 9, 1), DebugGestureStep(9, 0, 1),
    DebugGestureStep(0, 9, 1), DebugGestureStep(0, 0, 1), DebugGestureStep(9, 9, 1), DebugGestureStep(9, 0, 1),
};

namespace {

constexpr uint32_t kOverlayWhite = 0xFFFFFFFFu;
constexpr uint32_t kOverlayBlack = 0xFF000000u;
// Black with alpha 0xC0, 192 of 255: about three quarters opaque.
constexpr uint32_t kMenuPanel = 0xC0000000u;
// Bars span y 10 to 20 and ticks y 8 to 20, so they overlap; each kind has its own depth to keep
// them apart.
constexpr float kBarDepth = 0.5f;
constexpr float kTickDepth = 0.4f;

DebugOverlayState g_debugOverlay;

// Gives untextured shapes a texture to bind: every vertex here uses texture coordinate (0, 0), so
// the vertex colour alone decides what shows.
CDeviceTexture* WhiteTexture() { return Texture_GetDevice(GR_GetDisplay().whiteTexture); }

// The area the overlay mouse is measured in: the room's size, or its first view's port when views
// are on and that view shows.
void MouseArea(int32_t* w, int32_t* h) {
    const CRoom* room = Room_Current();
    // Without a room the requested window size stands in, so the menu can still be clicked.
    if (room == nullptr) {
        *w = Window_GetRequestedWidth();
        *h = Window_GetRequestedHeight();
        return;
    }
    *w = room->m_width;
    *h = room->m_height;
    if (room->m_viewsEnabled && room->m_views[0].visible) {
        *w = room->m_views[0].portWidth;
        *h = room->m_views[0].portHeight;
    }
}

} // namespace

DebugOverlayState& DebugOverlay_State() { return g_debugOverlay; }

// Also forgets the game version and puts the memory scale back to 24 MiB; the version must be set
// again afterwards. The bits in DebugOverlayFlags are kept elsewhere and stay as they are.
void DebugOverlay_Reset() { g_debugOverlay = DebugOverlayState{}; }

void DebugOverlay_SetGameVersion(int32_t major, int32_t minor) {
    g_debugOverlay.gameMajor = major;
    g_debugOverlay.gameMinor = minor;
}

bool DebugOverlay_MouseInRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    const DebugOverlayState& s = g_debugOverlay;
    // All four edges are outside: a rectangle at x 0 with width 10 takes mouse positions 1 to 9.
    return x < s.mouseX && s.mouseX < x + width && y < s.mouseY && s.mouseY < y + height;
}

bool DebugGesture_Advance(int32_t* progress, const uint32_t* table, int32_t length) {
    const int32_t wr = Window_GetRequestedWidth(), hr = Window_GetRequestedHeight();
    // Guards the two divisions below and the table read, which needs at least one step.
    if (wr <= 0 || hr <= 0 || length <= 0) return false;
    // Scales the position to a cell from 0 to 9: with a width of 1280, x 1279 gives 9.99 and so
    // column 9, while x 1280 gives 10 and is refused below.
    const int32_t column = static_cast<int32_t>(static_cast<double>(g_debugOverlay.mouseX) / wr * 10.0);
    const int32_t row = static_cast<int32_t>(static_cast<double>(g_debugOverlay.mouseY) / hr * 10.0);
    // Negative positions need their own test, because the cast truncates toward zero and would
    // turn x -5 into column 0. A click outside the grid leaves the progress untouched, unlike a
    // wrong cell.
    if (g_debugOverlay.mouseX < 0 || g_debugOverlay.mouseY < 0 || column > 9 || row > 9) return false;
    // A progress left by the other, longer sequence starts this one again.
    if (*progress < 0 || *progress >= length) *progress = 0;
    const uint32_t step = table[*progress];
    const int32_t stepColumn = static_cast<int32_t>(step & 0xFF), stepRow = static_cast<int32_t>((step >> 8) & 0xFF);
    const int32_t tolerance = static_cast<int32_t>((step >> 16) & 0xFF);
    if (std::abs(column - stepColumn) <= tolerance && std::abs(row - stepRow) <= tolerance) {
        // Completion puts the count back to 0, so whichever sequence is tried next begins at its
        // first step.
        if (++*progress == length) {
            *progress = 0;
            return true;
        }
        return false;
    }
    *progress = 0;
    // The wrong click only clears the count; it is not tried as a first step, so the sequence has
    // to begin with a further click.
    return false;
}

void DebugMenu_Click(int32_t x, int32_t y) {
    DebugOverlayState& s = g_debugOverlay;
    s.mouseX = x;
    s.mouseY = y;
    if ((DebugOverlayFlags & kDebugMenuShown) == 0) {
        if (DebugGesture_Advance(&s.gestureProgress, kDebugMenuGesture, kDebugMenuGestureLength)) {
            DebugOverlayFlags |= kDebugMenuShown;
        }
        return;
    }
    const int32_t wr = Window_GetRequestedWidth();
    // The box lies over the CLOSE label that DebugMenu_Draw puts at (wr - 80, 80): at a width of
    // 1280 it takes x 1201 to 1263. Moving the label means moving these bounds.
    if (wr - 80 < x && x < wr - 16 && 81 <= y && y <= 95) DebugOverlayFlags &= ~(kDebugMenuShown | kDebugMenuToggles);
    if ((DebugOverlayFlags & kDebugMenuToggles) == 0) {
        if (DebugGesture_Advance(&s.gestureProgress, kDebugTogglesGesture, kDebugTogglesGestureLength)) {
            DebugOverlayFlags |= kDebugMenuToggles;
        }
    } else if (11 <= x && x <= 73) {
        // These boxes match the FPS and AUDIO labels drawn at y 10 and y 30; the gap from 26 to 30
        // does nothing. Exclusive or flips the bit, so a second click undoes the first.
        if (11 <= y && y <= 25) DebugOverlayFlags ^= DEBUG_OVERLAY_SHOWN;
        if (31 <= y && y <= 45) DebugOverlayFlags ^= DEBUG_OVERLAY_AUDIO;
    }
}

void DebugMenu_HandleClick() {
    int32_t areaW = 0, areaH = 0;
    MouseArea(&areaW, &areaH);
    const int32_t w = GR_GetBackbufferWidth(), h = GR_GetBackbufferHeight();
    DebugOverlayState& s = g_debugOverlay;
    // Multiplying before dividing keeps the integer result: mouse 640 in a 1280 wide back buffer
    // over an area of 320 gives 160, where dividing first would give 0. An empty back buffer
    // yields 0 instead of a division by zero.
    s.mouseX = w > 0 ? Window_GetMouseX() * areaW / w : 0;
    s.mouseY = h > 0 ? Window_GetMouseY() * areaH / h : 0;
    if (IO_ButtonReleased(1, 0)) DebugMenu_Click(s.mouseX, s.mouseY);
}

void TimingBars_Draw() {
    if (Debugger_IsPaused()) return;
    const TimingMarkersState& markers = TimingMarkers_State();
    const float wr = static_cast<float>(Window_GetRequestedWidth());
    if (markers.count > 0) {
        // Six vertices a marker, two triangles making one rectangle. When no vertices can be had
        // the ticks are skipped as well.
        auto* v = static_cast<Vertex2D*>(
            GR_AllocVerts(kPrimitiveTriangleList, WhiteTexture(), kVertexFormatTextured, markers.count * 6));
        if (v == nullptr) return;
        for (int32_t i = 0; i < markers.count; ++i) {
            const TimingMarker& m = markers.markers[i];
            // Times count from the frame's start: a marker starting 33333 µs in lands at about x
            // 640 of 1280. Nothing is clamped, so work beyond 66666 µs runs past the right edge.
            const auto x0 = static_cast<float>(static_cast<double>(m.start - markers.frameStart) / kTimingBarsScale * wr);
            const auto x1 = static_cast<float>(static_cast<double>(m.end - markers.frameStart) / kTimingBarsScale * wr);
            *v++ = {0, 0, m.colour, x0, 10.0f, kBarDepth};
            *v++ = {0, 0, m.colour, x1, 10.0f, kBarDepth};
            *v++ = {0, 0, m.colour, x1, 20.0f, kBarDepth};
            *v++ = {0, 0, m.colour, x1, 20.0f, kBarDepth};
            *v++ = {0, 0, m.colour, x0, 20.0f, kBarDepth};
            *v++ = {0, 0, m.colour, x0, 10.0f, kBarDepth};
        }
    }
    auto* t = static_cast<Vertex2D*>(GR_AllocVerts(kPrimitiveLineList, WhiteTexture(), kVertexFormatTextured, 10));
    if (t == nullptr) return;
    // Five ticks cut the width into quarters, each a sixtieth of a second: 0, 320, 640, 960 and
    // 1280 at a width of 1280.
    const int32_t quarter = Window_GetRequestedWidth() / 4;
    for (int32_t i = 0; i < 5; ++i) {
        const auto x = static_cast<float>(i * quarter);
        *t++ = {0, 0, kOverlayWhite, x, 8.0f, kTickDepth};
        *t++ = {0, 0, kOverlayWhite, x, 20.0f, kTickDepth};
    }
}

void DebugOverlay_DrawFrameRate(double fps) {
    TimingBars_Draw();
    const TimingMarkersState& markers = TimingMarkers_State();
    g_debugOverlay.shownFps = fps;
    DebugDraw_TextOutlined(0.0f, 0.0f, kOverlayBlack, kOverlayWhite, "%dfps\t\t(%d)(%d)", static_cast<int32_t>(fps),
                           markers.textureBinds, markers.drawCalls);
}

void DebugMenu_Draw() {
    const int32_t wr = Window_GetRequestedWidth();
    DebugDraw_Rectangle(0.0f, 0.0f, static_cast<float>(wr), 100.0f, kMenuPanel);
    const char flag = (Object_PackageMarker() != 0) ? '*' : ' ';
    DebugDraw_TextCentredf(40.0f, wr, kOverlayWhite, "Corvel Games Kestle v%d.%d(%d)[%s]%c", KESTLE_VERSION_MAJOR,
                           KESTLE_VERSION_MINOR, KESTLE_VERSION_BUILD, KESTLE_BUILD_TAG, flag);
    // The game line is left out while the header has no body.
    if (g_GameHeader.body != nullptr) {
        DebugDraw_TextCentredf(54.0f, wr, kOverlayWhite, "Game : %s v%d.%d", g_GameHeader.gameName.c_str(),
                               g_debugOverlay.gameMajor, g_debugOverlay.gameMinor);
    }
    DebugDraw_Text(static_cast<float>(wr - 80), 80.0f, kOverlayWhite, "CLOSE");
    if ((DebugOverlayFlags & kDebugMenuToggles) != 0) {
        DebugDraw_Text(10.0f, 10.0f, kOverlayWhite, (DebugOverlayFlags & DEBUG_OVERLAY_SHOWN) != 0 ? "FPS : ON" : "FPS : OFF");
        DebugDraw_Text(10.0f, 30.0f, kOverlayWhite,
                       (DebugOverlayFlags & DEBUG_OVERLAY_AUDIO) != 0 ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

DebugMemoryFigures DebugOverlay_MemoryFigures() {
    const MemoryTotals totals = MemoryManager_GetTotals();
    DebugMemoryFigures figures;
    figures.packageBytes = g_PackageImage.base != nullptr ? static_cast<int64_t>(g_PackageImage.size) : 0;
    figures.largeBytes = totals.largeBytes;
    figures.largeBytes32 = totals.largeBytes32;
    figures.poolFreeBytes = static_cast<int64_t>(MemoryManager_GetPoolBytes());
    return figures;
}

void DebugOverlay_DrawMemoryBar() { DebugOverlay_DrawMemoryBarOf(DebugOverlay_MemoryFigures()); }

void DebugOverlay_DrawMemoryBarOf(const DebugMemoryFigures& figures) {
    // Tripling until the larger total fits: 100 MiB takes the scale from 24 to 72 to 216 MiB. The
    // wider scale is kept in the state, so later bars stay comparable.
    const auto largest = static_cast<double>(std::max<int64_t>(figures.largeBytes, figures.largeBytes32));
    while (largest > g_debugOverlay.memoryScale) g_debugOverlay.memoryScale *= 3.0;
    // A package handed over in memory is not one of the manager's blocks: nothing to take off.
    const int64_t others = std::max<int64_t>(0, figures.largeBytes - figures.packageBytes - figures.poolFreeBytes);
    const int64_t lengths[4] = {figures.packageBytes, others, figures.poolFreeBytes,
                                std::max<int64_t>(0, figures.largeBytes - figures.largeBytes32)};
    constexpr uint32_t kColours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u, 0xFF808080u};
    const double width = Window_GetRequestedWidth();
    double x = 0.0;
    for (int i = 0; i < 4; ++i) {
        // With 40 MiB in large blocks, 10 of them package and 5 free, the scale is 72 MiB and a
        // 1440 wide window shows 200 red, 500 green and 100 yellow pixels.
        const double length = static_cast<double>(lengths[i]) / g_debugOverlay.memoryScale * width;
        DebugDraw_Rectangle(static_cast<float>(x), 30.0f, static_cast<float>(length), 10.0f, kColours[i]);
        x += length;
    }
}

void DebugOverlay_Draw() {
    // Runs before the early return below, so the rate is measured on frames that draw nothing too.
    const double fps = TimingBars_EndFrame();
    // Must come before the flag test: this is how a hidden menu gets opened, and a menu opened now
    // is drawn in this same frame.
    DebugMenu_HandleClick();
    // Nothing to draw: the frame's states are left as they are.
    constexpr uint32_t kDrawing = kDebugMenuShown | DEBUG_OVERLAY_SHOWN | DEBUG_OVERLAY_AUDIO | DEBUG_OVERLAY_SYNC_GROUPS;
    // The toggles bit is not in the mask, since toggles are drawn only inside the menu.
    if ((DebugOverlayFlags & kDrawing) == 0) {
        g_debugOverlay.lastFps = fps;
        TimingMarkers_State().frameBegun = false;
        return;
    }
    DebugOverlay_Begin();
    // Takes the previous rate before the new one overwrites it.
    const double shown = g_debugOverlay.lastFps;
    g_debugOverlay.lastFps = fps;
    if ((DebugOverlayFlags & DEBUG_OVERLAY_SHOWN) != 0) DebugOverlay_DrawFrameRate(shown);
    if ((DebugOverlayFlags & kDebugMenuShown) != 0) DebugMenu_Draw();
    if ((DebugOverlayFlags & DEBUG_OVERLAY_AUDIO) != 0) Audio_DrawDebug();
    if ((DebugOverlayFlags & DEBUG_OVERLAY_SYNC_GROUPS) != 0) Audio_DumpSyncGroups();
    DebugOverlay_End();
    TimingMarkers_State().frameBegun = false;
}
