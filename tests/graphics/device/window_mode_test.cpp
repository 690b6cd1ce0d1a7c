#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/run/run_settings.h"
#include "graphics/device/frame_pacer.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/window_mode.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "script/package/game_header.h"
#include "support/console_capture.h"
#include "system/window/main_window.h"

namespace {

// What the device asks of the window while it applies a change, on a 1920 x 1080 display.
struct WindowLog {
    std::vector<bool> fullscreen;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<std::pair<int32_t, int32_t>> moves;
};
WindowLog g_window;

class WindowMode : public testing::Test {
protected:
    void SetUp() override {
        g_window = WindowLog{};
        m_layer = NullWindowLayer;
        m_layer.display = [](DisplayArea* area) {
            *area = DisplayArea{1920, 1080, 1920, 1040};
            return true;
        };
        m_layer.setFullscreen = [](bool on, WindowFrame) { g_window.fullscreen.push_back(on); };
        m_layer.setClientSize = [](int32_t width, int32_t height) { g_window.sizes.emplace_back(width, height); };
        m_layer.moveClient = [](int32_t x, int32_t y) { g_window.moves.emplace_back(x, y); };
        WindowLayer_Install(&m_layer);
        m_device = NullGraphicsDeviceLayer;
        m_device.name = "window mode test";
        GraphicsDeviceLayer_Install(&m_device);
        WindowState_Reset();
        GR_FramePacer_Reset();
        m_flags = g_GameHeader.infoFlags;
    }
    void TearDown() override {
        if (GR_D3D_HasDevice()) GR_D3D_Finish();
        Window_Destroy();
        g_GameHeader.infoFlags = m_flags;
        RunSettings_SetNewPackageFormat(false);
        GraphicsDeviceLayer_Install(nullptr);
        WindowLayer_Install(nullptr);
        WindowState_Reset();
        GR_FramePacer_Reset();
    }
    // The window and the device as start-up makes them for a header size and info flags.
    void Start(int32_t width, int32_t height, uint32_t infoFlags) {
        g_GameHeader.infoFlags = infoFlags;
        ASSERT_TRUE(Window_Create(width, height));
        ASSERT_TRUE(GR_D3D_Init(width, height, infoFlags | kStartShowOnce));
        g_window = WindowLog{};
    }
    // The frame tick's part: ticks until the waiting change is applied.
    static int32_t TicksToApply() {
        for (int32_t tick = 1; tick <= 20; ++tick) {
            switch (Window_CountDisplayChange()) {
            case DisplayChangeStep::Follow: GR_StepWindowResize(); break;
            case DisplayChangeStep::Apply: GR_ApplyWindowChange(); return tick;
            case DisplayChangeStep::None: return -1;
            }
        }
        return -1;
    }
    static std::pair<int32_t, int32_t> BackBuffer() {
        int32_t width = 0, height = 0;
        Window_GetBackBufferSize(&width, &height);
        return {width, height};
    }
    WindowLayer m_layer{};
    GraphicsDeviceLayer m_device{};
    uint32_t m_flags = 0;
};

using Size = std::pair<int32_t, int32_t>;

// A start in full screen covers the display; going back to the window restores the header's size,
// centred, after the ten ticks of the change.
TEST_F(WindowMode, TheReturnFromAFullScreenStartRestoresTheHeaderSize) {
    Start(800, 600, kStartFullscreen);
    EXPECT_EQ(BackBuffer(), Size(1920, 1080));
    EXPECT_EQ(GR_GetDisplay().windowWidth, 1920);
    EXPECT_TRUE(Window_State().swapChainFullscreen);

    ConsoleCapture console;
    Window_SetFullscreen(false);
    EXPECT_EQ(TicksToApply(), 10);
    EXPECT_EQ(g_window.fullscreen, std::vector<bool>{false});
    EXPECT_EQ(BackBuffer(), Size(800, 600));
    EXPECT_EQ(GR_GetDisplay().windowWidth, 800);
    EXPECT_EQ(GR_GetDisplay().swapHeight, 600);
    ASSERT_FALSE(g_window.sizes.empty());
    EXPECT_EQ(g_window.sizes.back(), Size(800, 600));
    EXPECT_EQ(g_window.moves, (std::vector<Size>{{560, 240}}));
    EXPECT_NE(console.Output().find("Resizing window...\n"), std::string::npos) << console.Output();
    int32_t width = 0, height = 0;
    GR_GetRenderSize(&width, &height);
    EXPECT_EQ(Size(width, height), Size(800, 600));
    EXPECT_EQ(Window_State().savedWindowedWidth, -1) << "used once";
    EXPECT_FALSE(Window_State().swapChainFullscreen);

    g_window = WindowLog{};
    Window_SetFullscreen(true);
    EXPECT_EQ(TicksToApply(), 10);
    EXPECT_EQ(g_window.fullscreen, std::vector<bool>{true});
    EXPECT_EQ(BackBuffer(), Size(1920, 1080));
    EXPECT_TRUE(g_window.moves.empty()) << "full screen is not moved";
}

// A change to the size the window has makes the window's buffer again and nothing else: no
// resize, no move and no "Resizing window...". display_reset applies it at the next tick.
TEST_F(WindowMode, AChangeToTheCurrentSizeNeitherMovesNorResizesTheWindow) {
    Start(640, 480, 0);
    struct Case {
        const char* name;
        void (*request)();
    } cases[] = {
        {"display_reset", [] { Window_RequestDisplayReset(); }},
        {"the same size, then display_reset", [] {
             Window_SetSize(640, 480);
             Window_RequestDisplayReset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_window = WindowLog{};
        ConsoleCapture console;
        c.request();
        EXPECT_EQ(TicksToApply(), 1);
        EXPECT_EQ(console.Output(), "Resizing swap chain...\n");
        EXPECT_TRUE(g_window.moves.empty());
        EXPECT_TRUE(g_window.sizes.empty());
        EXPECT_TRUE(g_window.fullscreen.empty());
        EXPECT_EQ(BackBuffer(), Size(640, 480));
    }
}

// While the countdown runs, a windowed window with a size waiting takes it at each step, keeping
// its corner; full screen or nothing waiting leaves it alone.
TEST_F(WindowMode, TheWindowFollowsTheWaitingSizeWhileTheCountdownRuns) {
    Start(640, 480, 0);
    struct Case {
        bool fullscreen;
        int32_t width, height;
        size_t resizes;
    } cases[] = {{false, 600, 400, 1}, {false, -1, -1, 0}, {true, 600, 400, 0}};
    for (const Case& c : cases) {
        g_window = WindowLog{};
        WindowState& window = Window_State();
        window.fullscreen = c.fullscreen;
        window.displayChange.pendingWidth = c.width;
        window.displayChange.pendingHeight = c.height;
        GR_StepWindowResize();
        EXPECT_EQ(g_window.sizes.size(), c.resizes) << c.width << (c.fullscreen ? " full screen" : "");
        EXPECT_TRUE(g_window.moves.empty());
        int32_t width = 0, height = 0;
        GR_GetRenderSize(&width, &height);
        if (c.resizes != 0) {
            EXPECT_EQ(Size(width, height), Size(c.width, c.height));
        }
    }
    Window_State().fullscreen = false;
}

// After a change the older format's state is the start-up state (blending on), while the newer
// format hands the current state down as it is; the change also tries the blank pacing again.
TEST_F(WindowMode, TheChangeHandsTheGpuStateDownAsEachFormatSays) {
    struct Case {
        bool newer;
        uint32_t blend;
    } cases[] = {{false, 1}, {true, 0}};
    Start(640, 480, 0);
    for (const Case& c : cases) {
        RunSettings_SetNewPackageFormat(c.newer);
        GPUState_SetRenderState(RS_BLENDENABLE, 0);
        GR_GetFramePacer().vsyncTimingFailed = true;
        Window_SetSize(800, 600);
        EXPECT_EQ(TicksToApply(), 10);
        EXPECT_EQ(BackBuffer(), Size(800, 600));
        EXPECT_EQ(GPUState_GetRenderState(RS_BLENDENABLE), c.blend) << (c.newer ? "newer" : "older");
        EXPECT_FALSE(GPUState_AnyDirty()) << "handed down";
        EXPECT_FALSE(GR_GetFramePacer().vsyncTimingFailed);
        Window_SetSize(640, 480);
        TicksToApply();
    }
}

} // namespace
