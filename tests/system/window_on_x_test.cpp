#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/play_package.h"
#include "support/virtual_display.h"

// Xlib last: its macros (None, Bool, Status...) would clash with the engine's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A small X client of the test's own, for what xdotool cannot do: find the game's window by its
// UTF-8 caption, read its size, take the focus away to the root, and ask the window to close as a
// window manager does (a WM_DELETE_WINDOW message: xdotool's windowclose destroys the window
// instead, which SDL does not survive).
class XClient {
public:
    explicit XClient(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}
    ~XClient() {
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Open() const { return m_display != nullptr; }

    std::string NameOf(::Window window) const {
        const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        const Atom netName = XInternAtom(m_display, "_NET_WM_NAME", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string name;
        if (XGetWindowProperty(m_display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            name.assign(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
        return name;
    }

    // The top-level window of that caption (there is no window manager to wrap it), or 0.
    ::Window Find(const std::string& name) const {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        ::Window found = 0;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count) == 0) return 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
            if (NameOf(children[i]) == name) found = children[i];
        if (children != nullptr) XFree(children);
        return found;
    }

    bool Viewable(::Window window, int* width, int* height) const {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(m_display, window, &attributes) == 0) return false;
        *width = attributes.width;
        *height = attributes.height;
        return attributes.map_state == IsViewable;
    }

    void FocusRoot() const {
        XSetInputFocus(m_display, DefaultRootWindow(m_display), RevertToNone, CurrentTime);
        XSync(m_display, False);
    }

    void AskToClose(::Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

// What the game printed since the last call.
class OutputSince {
public:
    explicit OutputSince(const PlayedPackage& game) : m_game(game) {}
    std::string Next() {
        const std::string all = m_game.Output();
        std::string part = all.substr(std::min(m_mark, all.size()));
        m_mark = all.size();
        return part;
    }

private:
    const PlayedPackage& m_game;
    size_t m_mark = 0;
};

bool Has(const std::string& text, const std::string& line) { return text.find(line + "\n") != std::string::npos; }

// The program on a virtual X server, driven by xdotool through the X server's test extension, so
// that the events are the X server's own and reach the game through SDL's X11 driver.
TEST(WindowOnX, RealEventsReachTheGame) {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    VirtualDisplay display(1920, 1080);
    if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
    const std::string xdotool = "DISPLAY=" + display.Name() + " /usr/bin/xdotool ";

    PlayRun run;
    run.source = "tests/packages/window_input.kpk";
    // The virtual display has no session bus: its address names none, so that SDL's X11 driver
    // does not have one launched (whose failure leaves the bus library's buffers behind).
    run.environment = {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY=",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    PlayedPackage game(run);
    ASSERT_TRUE(game.Started());
    OutputSince since(game);
    ASSERT_TRUE(game.WaitForOutput("focus 1\n")) << game.Output();
    EXPECT_TRUE(Has(since.Next(), "ready Kestle Window Probe 480x320"));

    XClient x(display.Name());
    ASSERT_TRUE(x.Open());
    ::Window window = 0;
    for (int attempt = 0; attempt < 100 && window == 0; ++attempt) {
        window = x.Find("Kestle Window Probe");
        if (window == 0) usleep(50'000);
    }
    ASSERT_NE(window, 0u) << "no window captioned with the header's display name";
    // The window is shown at the first present, which follows the first step's output by the first
    // frame's draw (the application surface is made then).
    int width = 0, height = 0;
    bool viewable = false;
    for (int attempt = 0; attempt < 100 && !viewable; ++attempt) {
        viewable = x.Viewable(window, &width, &height);
        if (!viewable) usleep(50'000);
    }
    EXPECT_TRUE(viewable) << "shown once the device exists";
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 320);
    const std::string id = std::to_string(window);
    RunTool(xdotool + "windowfocus --sync " + id);

    RunTool(xdotool + "type --delay 40 Hi");
    ASSERT_TRUE(game.WaitForOutput("text Hi\n")) << game.Output();
    std::string typed = since.Next();
    EXPECT_TRUE(Has(typed, "press 72") && Has(typed, "press 73") && Has(typed, "press 16")) << typed;
    EXPECT_TRUE(Has(typed, "key press event 72")) << "the object's key-press event: " << typed;
    ASSERT_TRUE(game.WaitForOutput("key release event 73\n")) << "the object's key-release event: " << game.Output();

    // xdotool holds the left-hand modifier of a kind along with a right-hand key of it, so the
    // right-hand keys show both sides; the left-hand keys alone never show the right side.
    struct Side {
        const char* key;
        const char* common;
        const char* own;
        const char* other;
    };
    const Side sides[] = {{"Control_L", "17", "162", "163"}, {"Control_R", "17", "163", nullptr},
                          {"Alt_L", "18", "164", "165"},     {"Alt_R", "18", "165", nullptr}};
    for (const Side& side : sides) {
        SCOPED_TRACE(side.key);
        RunTool(xdotool + "key " + side.key);
        ASSERT_TRUE(game.WaitForOutput(std::string("release ") + side.own + "\n")) << game.Output();
        const std::string seen = since.Next();
        EXPECT_TRUE(Has(seen, std::string("press ") + side.common)) << seen;
        EXPECT_TRUE(Has(seen, std::string("press ") + side.own)) << seen;
        if (side.other != nullptr) {
            EXPECT_FALSE(Has(seen, std::string("press ") + side.other)) << seen;
        }
    }

    RunTool(xdotool + "mousemove --window " + id + " 50 40 mousedown 1");
    ASSERT_TRUE(game.WaitForOutput("button 1 50,40\n")) << game.Output();
    RunTool(xdotool + "mouseup 1 mousedown 3");
    ASSERT_TRUE(game.WaitForOutput("button 2 50,40\n")) << game.Output();
    RunTool(xdotool + "mouseup 3 click 4");
    ASSERT_TRUE(game.WaitForOutput("wheel up\n")) << game.Output();
    RunTool(xdotool + "click 5");
    ASSERT_TRUE(game.WaitForOutput("wheel down\n")) << game.Output();

    // No window manager gives or takes the focus: the test's own client moves it to the root, and
    // xdotool brings it back.
    x.FocusRoot();
    ASSERT_TRUE(game.WaitForOutput("focus 0\n")) << game.Output();
    const size_t lost = game.Output().find("focus 0\n");
    // The request made as the focus goes is printed at the start of the frame after it.
    EXPECT_TRUE(game.WaitForOutput("Pause event has been registered for this frame\n"))
        << "losing the focus asks for the pause event: " << game.Output();
    RunTool(xdotool + "windowfocus --sync " + id);
    ASSERT_TRUE(game.WaitForOutput("focus 1\n", lost)) << game.Output();

    x.AskToClose(window);
    EXPECT_EQ(game.Wait(), 0) << game.Output();
    EXPECT_TRUE(Has(game.Output(), "###game_end###254")) << game.Output();
}

// A view of tests/packages/mouse_views.kpk: the room rectangle it shows and its port on the
// application surface.
struct PackageView {
    int x, y, width, height;
    int portX, portY, portWidth, portHeight;
};

// The displays as the desktop has them, the application surface letterboxed in a window of another
// aspect, and the pointer moved over each of two views reading the room position that view shows
// under it.
TEST(WindowOnX, ThePointerReadsTheRoomThroughTheViewUnderIt) {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    VirtualDisplay display(1920, 1080);
    if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
    const std::string xdotool = "DISPLAY=" + display.Name() + " /usr/bin/xdotool ";
    PlayRun run;
    run.source = "tests/packages/mouse_views.kpk";
    run.environment = {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY=",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    PlayedPackage game(run);
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForOutput("ready\n")) << game.Output();
    ASSERT_TRUE(game.WaitForOutput("display 1920 1080\n")) << game.Output();
    EXPECT_TRUE(Has(game.Output(), "rects [ 0,0,10,10,0,0,1920,1080 ]")) << game.Output();
    // A 640 x 480 surface in an 800 x 480 window: bars of 80 pixels left and right.
    ASSERT_TRUE(game.WaitForOutput("position [ 80,0,720,480 ]\n")) << game.Output();

    XClient x(display.Name());
    ASSERT_TRUE(x.Open());
    ::Window window = 0;
    for (int attempt = 0; attempt < 100 && window == 0; ++attempt) {
        window = x.Find("Kestle Mouse Views");
        if (window == 0) usleep(50'000);
    }
    ASSERT_NE(window, 0u);
    const std::string id = std::to_string(window);
    const int bar = 80;
    const PackageView views[] = {{100, 200, 320, 480, 0, 0, 320, 480}, {1000, 500, 160, 240, 320, 0, 320, 480}};
    struct Point {
        int view;
        int surfaceX, surfaceY; // on the application surface, which is one window pixel a pixel
    };
    const Point points[] = {{0, 100, 50}, {1, 400, 100}, {0, 319, 479}, {1, 320, 0}};
    size_t from = game.Output().size();
    for (const Point& p : points) {
        const PackageView& v = views[p.view];
        const int roomX = v.x + (p.surfaceX - v.portX) * v.width / v.portWidth;
        const int roomY = v.y + (p.surfaceY - v.portY) * v.height / v.portHeight;
        SCOPED_TRACE(testing::Message() << "view " << p.view << " at " << p.surfaceX << "," << p.surfaceY);
        RunTool(xdotool + "mousemove --window " + id + " " + std::to_string(p.surfaceX + bar) + " " +
                std::to_string(p.surfaceY));
        const std::string expected = "mouse " + std::to_string(roomX) + "," + std::to_string(roomY) + "\n";
        ASSERT_TRUE(game.WaitForOutput(expected, from)) << game.Output();
        from = game.Output().find(expected, from) + expected.size();
    }

    x.AskToClose(window);
    EXPECT_EQ(game.Wait(), 0) << game.Output();
}

// The clipboard through SDL's X11 driver: UTF-8 text put there and read back by the game, then
// emptied.
TEST(WindowOnX, TheClipboardRoundTripsUtf8Text) {
    VirtualDisplay display(640, 480);
    if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
    PlayRun run;
    run.source = "tests/packages/clipboard.kpk";
    run.environment = {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY=",
                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    std::string output;
    EXPECT_EQ(PlayPackage(run, &output), 0) << output;
    EXPECT_TRUE(Has(output, "has 1")) << output;
    EXPECT_TRUE(Has(output, "text [Grüße ✓ €]")) << output;
    EXPECT_TRUE(Has(output, "emptied 0 []")) << output;
}

} // namespace
