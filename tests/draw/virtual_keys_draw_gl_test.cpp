#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/frame_body.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "support/gl_device_fixture.h"
#include "system/input/input_state.h"
#include "system/input/virtual_keys.h"
#include "system/window/gui_transform.h"
#include "system/window/main_window.h"

namespace virtual_key_pixels {

constexpr int32_t kSide = 32;
constexpr uint32_t kBackground = Rgba(20, 40, 60);
constexpr uint32_t kWhite = Rgba(255, 255, 255);

// A 32 x 32 frame drawn through a room view that is not the window's, and a virtual-key table of
// the test's own; the table and the GUI settings found are put back.
class VirtualKeyPixels : public GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        m_table = Input().virtualKeys;
        Input().virtualKeys = VirtualKeyTable{};
        IO_AllocVirtualKeys();
        m_gui = Gui_Transform();
        m_keepAspect = Window_State().keepAspect;
        Window_State().keepAspect = false;
        MakeDevice(kSide, kSide, kStartShowOnce, false);
        GR_BeginFrame();
    }
    void TearDown() override {
        GR_EndFrame(false);
        GlDeviceTest::TearDown();
        IO_FreeVirtualKeys();
        Input().virtualKeys = m_table;
        Gui_Transform() = m_gui;
        Window_State().keepAspect = m_keepAspect;
    }
    std::vector<uint32_t> Screen() {
        GR_FlushBatch();
        return Pixels(GR_BackbufferTexture());
    }

    VirtualKeyTable m_table;
    GuiTransform m_gui;
    bool m_keepAspect = false;
};

struct KeyArea {
    int32_t left, top, right, bottom; // back-buffer pixels, right and bottom exclusive
};

bool Inside(const KeyArea& area, int32_t x, int32_t y) {
    return x >= area.left && x < area.right && y >= area.top && y < area.bottom;
}

struct GuiCase {
    const char* what;
    int32_t guiW, guiH;
    KeyArea first, last; // where the first key and the 33rd land
};

// Keys 1 and 33 are shown, the 31 between them hidden: only the shown ones are drawn, the 33rd too
// (it never responds to a pointer, but it is drawn), each at its GUI rectangle's place in the back
// buffer, whatever view the frame drew through.
TEST_F(VirtualKeyPixels, ShownKeysAreWhiteRectanglesAtTheirGuiPlaces) {
    const GuiCase cases[] = {
        {"automatic GUI size", -1, -1, {4, 8, 14, 14}, {20, 20, 28, 28}},
        {"GUI of half the window", 16, 16, {8, 16, 28, 28}, {40, 40, 56, 56}},
    };
    for (const GuiCase& c : cases) {
        SCOPED_TRACE(c.what);
        IO_ClearVirtualKeys();
        Gui_Transform().settings.width = c.guiW;
        Gui_Transform().settings.height = c.guiH;
        const int32_t first = IO_AddVirtualKey(4, 8, 10, 6, 'A');
        for (int32_t i = 0; i < 31; ++i) IO_AddVirtualKey(0, 0, 32, 32, 'B');
        const int32_t last = IO_AddVirtualKey(20, 20, 8, 8, 'C');
        ASSERT_EQ(last, 33);
        IO_ShowVirtualKey(first);
        IO_ShowVirtualKey(last);
        GR_Clear(kBackground, 1.0f, 0, kClearAll);
        // A room view over another part of the room: the keys do not go through it.
        GR_SetView2D(100, 200, 64, 64, 30);
        Matrix44 viewBefore;
        GR_GetMatrix(kMatrixView, &viewBefore);
        Run_OverlayPhase();
        const std::vector<uint32_t> screen = Screen();
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                EXPECT_EQ(screen[y * kSide + x], Inside(c.first, x, y) || Inside(c.last, x, y) ? kWhite : kBackground)
                    << x << "," << y;
        // The frame's own view is back once the overlay ends.
        Matrix44 viewAfter;
        GR_GetMatrix(kMatrixView, &viewAfter);
        EXPECT_EQ(std::memcmp(viewBefore.m, viewAfter.m, sizeof viewBefore.m), 0);
    }
}

TEST_F(VirtualKeyPixels, NothingShownDrawsNothing) {
    IO_ClearVirtualKeys();
    IO_AddVirtualKey(0, 0, 32, 32, 'A'); // in use, hidden
    GR_Clear(kBackground, 1.0f, 0, kClearAll);
    const int32_t reservations = VertexBatch_Figures().reservations;
    Run_OverlayPhase();
    EXPECT_EQ(VertexBatch_Figures().reservations, reservations);
    for (uint32_t pixel : Screen()) ASSERT_EQ(pixel, kBackground);
}

} // namespace virtual_key_pixels
