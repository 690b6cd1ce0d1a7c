/*
 * Checks the conversions between window pixels and room positions, and the rectangle the
 * application surface takes in the window, both by direct calls and through the script built-ins.
 * A case sizes the window and surface, fills view mapping slots and, where the topmost view is
 * searched for, marks the same views visible in the current room; then it converts and compares.
 * All of this is global state, so the fixture copies it before each test and puts it back
 * afterwards. Outputs mostly start at a sentinel, which tells a conversion that wrote nothing from
 * one that answered 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "foundation/run/run_settings.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"
#include "system/input/key_state.h"
#include "system/window/app_surface.h"
#include "system/window/builtins_gui_display.h"
#include "system/window/builtins_window.h"
#include "system/window/main_window.h"
#include "system/window/view_conversions.h"
#include "system/window/view_mappings.h"

namespace view_conversion_tests {

// Room, views, window, surface and pointer are all set by each case; the fixture puts back what
// it found.
class ViewConversions : public ::testing::Test {
protected:
    void SetUp() override {
        Window_GetBackBufferSize(&m_backW, &m_backH);
        m_window = {Window_State().clientWidth, Window_State().clientHeight, Window_State().keepAspect};
        m_app = AppSurface_State();
        m_mappings = Window_ViewMappings();
        m_keys = InputSnapshot_Get().keys;
        m_room = Room_Current();
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(false);
        // The reset also switches the application surface's enabled and inUse flags on, so it has
        // to follow the copy into m_app; otherwise TearDown would put back the reset's flags
        // instead of those found.
        Window_ResetViewMappings();
        // Built-ins are called by name, so the table is emptied and given just the ones used here.
        // TearDown empties it again instead of restoring it, and a later test has to register its
        // own.
        Function_FreeTable();
        Function_Add("window_view_mouse_get_x", F_WindowViewMouseGetX, 1);
        Function_Add("window_view_mouse_get_y", F_WindowViewMouseGetY, 1);
        Function_Add("window_views_mouse_get_x", F_WindowViewsMouseGetX, 0);
        Function_Add("window_views_mouse_get_y", F_WindowViewsMouseGetY, 0);
        Function_Add("window_mouse_get_x", F_WindowMouseGetX, 0);
        Function_Add("application_get_position", F_ApplicationGetPosition, 0);
    }
    void TearDown() override {
        Function_FreeTable();
        // The current room moves off m_ownRoom before that room is freed, so the global does not
        // point at a destroyed room.
        Room_SetCurrent(m_room);
        m_ownRoom.reset();
        RunSettings_SetNewPackageFormat(m_newer);
        InputSnapshot_Get().keys = m_keys;
        Window_ViewMappings() = m_mappings;
        AppSurface_State() = m_app;
        Window_State().clientWidth = m_window.clientW;
        Window_State().clientHeight = m_window.clientH;
        Window_State().keepAspect = m_window.keepAspect;
        Window_SetBackBufferSize(m_backW, m_backH);
    }

    // The window's client area and back buffer of one size, and the application surface in it.
    static void Show(int32_t windowW, int32_t windowH, int32_t appW, int32_t appH, bool keepAspect) {
        Window_State().clientWidth = windowW;
        Window_State().clientHeight = windowH;
        // With the back buffer as large as the client area, a pointer position is also a back
        // buffer position, and the expected numbers involve only the letterbox and the surface's
        // scale.
        Window_SetBackBufferSize(windowW, windowH);
        Window_State().keepAspect = keepAspect;
        // keepAspect adds bars only for a surface that is in use, so the flag is forced on.
        AppSurface_State().inUse = true;
        AppSurface_State().width = appW;
        AppSurface_State().height = appH;
    }
    // The fixture owns the room. A second call destroys the first room, so pointers and references
    // into it end there, and until Room_SetCurrent runs the global still names the old one.
    CRoom* MakeRoom(int32_t width, int32_t height) {
        m_ownRoom = std::make_unique<CRoom>();
        m_ownRoom->m_width = width;
        m_ownRoom->m_height = height;
        Room_SetCurrent(m_ownRoom.get());
        return Room_Current();
    }
    static void Pointer(int32_t x, int32_t y) {
        InputSnapshot_Get().keys.deviceX[0] = x;
        InputSnapshot_Get().keys.deviceY[0] = y;
    }
    static RValue Number(double value) {
        RValue v;
        RValue_SetReal(&v, value);
        return v;
    }

    // The part of Window_State() that Show changes. Another field set there needs a copy here, in
    // SetUp and in TearDown.
    struct WindowSaved {
        int32_t clientW, clientH;
        bool keepAspect;
    };
    int32_t m_backW = 0, m_backH = 0;
    WindowSaved m_window{};
    AppSurfaceState m_app;
    ViewMappings m_mappings;
    PublishedKeyState m_keys{};
    CRoom* m_room = nullptr;
    std::unique_ptr<CRoom> m_ownRoom;
    bool m_newer = false;
};

// The port is in application surface pixels and the world rectangle in room units; the angle is in
// degrees.
struct ViewSpec {
    int32_t slot;
    float portX, portY, portW, portH;
    float worldX, worldY, worldW, worldH;
    float angle;
    int32_t surfaceId; // -1: the application surface
};

constexpr int32_t kUnset = -7; // what the outputs held before a search that converts nothing

// The mouse and the search have separate expectations because they part ways: when nothing
// converts, the mouse falls back to the window position while the search leaves its outputs alone,
// and without a room only the search takes the bar off.
struct MouseCase {
    const char* what;
    bool room;
    int32_t roomW, roomH;
    int32_t windowW, windowH, appW, appH;
    bool keepAspect;
    std::vector<ViewSpec> views;
    int32_t x, y;                 // the pointer in the window
    int32_t mouseX, mouseY;       // mouse_x and mouse_y
    int32_t searchX, searchY;     // Window_DeviceToRoom from outputs holding kUnset
    int32_t viewAtPoint;
};

TEST_F(ViewConversions, TheMouseResolvesThroughTheTopmostViewUnderIt) {
    // In the first two cases the 400 x 200 surface grows by min(2.5, 2) = 2 to 800 x 400, leaving
    // bars of 100 at the sides. Pointer x 550 is 450 into the picture, and 450 x 300 / 800 =
    // 168.75 truncates to 168. In the port offset case the surface is doubled, so window 300, 200
    // is surface 150, 100, which is 50, 50 into the port: x is 40 + 50 x 400 / 200 = 140 and y is
    // 60 + 50 x 200 / 100 = 160.
    const MouseCase cases[] = {
        {"no room: mouse_x is the window x, the search takes the bar off", false, 0, 0, 1000, 400, 400, 200, true,
         {}, 150, 40, 150, 40, 50, 40, -1},
        {"views disabled: the client less its bars scaled to the room", true, 300, 200, 1000, 400, 400, 200, true,
         {}, 550, 100, 168, 50, 168, 50, -1},
        {"two overlapping views: the higher slot", true, 2000, 2000, 640, 480, 640, 480, false,
         {{0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1}, {1, 0, 0, 320, 240, 1000, 1000, 160, 120, 0, -1}},
         100, 100, 1050, 1050, 1050, 1050, 1},
        {"outside the higher view: the lower one", true, 2000, 2000, 640, 480, 640, 480, false,
         {{0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1}, {1, 0, 0, 320, 240, 1000, 1000, 160, 120, 0, -1}},
         400, 300, 400, 300, 400, 300, 0},
        {"under no view: through the lowest view tried", true, 2000, 2000, 640, 480, 640, 480, false,
         {{2, 0, 0, 320, 240, 0, 0, 320, 240, 0, -1}, {5, 0, 0, 100, 100, 500, 500, 100, 100, 0, -1}},
         400, 300, 400, 300, 400, 300, -1},
        {"a view into a surface is passed over", true, 2000, 2000, 640, 480, 640, 480, false,
         {{0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1}, {1, 0, 0, 640, 480, 1000, 1000, 640, 480, 0, 5}},
         10, 20, 10, 20, 10, 20, 0},
        {"turned 90 degrees: the port's top-left is the view's top-right", true, 400, 400, 200, 200, 200, 200,
         false, {{0, 0, 0, 200, 200, 100, 50, 100, 100, 90, -1}}, 0, 0, 200, 50, 200, 50, -1},
        {"the port offset and the surface scaled in the window", true, 2000, 2000, 800, 600, 400, 300, false,
         {{0, 100, 50, 200, 100, 40, 60, 400, 200, 0, -1}}, 300, 200, 140, 160, 140, 160, 0},
        {"a port of width 0: the window position, the outputs untouched", true, 300, 200, 640, 480, 640, 480,
         false, {{0, 0, 0, 0, 480, 0, 0, 640, 480, 0, -1}}, 30, 40, 30, 40, kUnset, kUnset, -1},
        {"a minimised window converts nothing", true, 300, 200, 0, 0, 640, 480, false,
         {{0, 0, 0, 640, 480, 0, 0, 640, 480, 0, -1}}, 30, 40, 30, 40, kUnset, kUnset, -1},
        {"a minimised window without views converts nothing either", true, 300, 200, 0, 0, 640, 480, false, {},
         30, 40, 30, 40, kUnset, kUnset, -1},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.what);
        Window_ResetViewMappings();
        Show(c.windowW, c.windowH, c.appW, c.appH, c.keepAspect);
        // Gives the case without a room its null room, and keeps the global off the previous
        // case's room while MakeRoom replaces it.
        Room_SetCurrent(nullptr);
        if (c.room) MakeRoom(c.roomW, c.roomH);
        for (const ViewSpec& v : c.views) {
            // A view is entered twice: the mapping slot holds the rectangles, the room holds the
            // visibility. A case that lists views must also have a room, since Room_Current() is
            // dereferenced here. Views are enabled only in this loop, so a case without views
            // keeps the flag its new room was constructed with.
            Window_SetViewMapping(v.slot, v.portX, v.portY, v.portW, v.portH, v.worldX, v.worldY, v.worldW, v.worldH,
                                  v.angle, v.surfaceId, -1);
            Room_Current()->m_viewsEnabled = true;
            Room_Current()->m_views[v.slot].visible = true;
            Room_Current()->m_views[v.slot].surfaceId = v.surfaceId;
        }
        Pointer(c.x, c.y);
        EXPECT_EQ(IO_GetMouseRoomX(0), c.mouseX);
        EXPECT_EQ(IO_GetMouseRoomY(0), c.mouseY);
        EXPECT_EQ(CallBuiltinReal("window_views_mouse_get_x", {}), c.mouseX);
        EXPECT_EQ(CallBuiltinReal("window_views_mouse_get_y", {}), c.mouseY);
        EXPECT_EQ(CallBuiltinReal("window_mouse_get_x", {}), c.x);
        int32_t x = kUnset, y = kUnset;
        Window_DeviceToRoom(c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.searchX);
        EXPECT_EQ(y, c.searchY);
        EXPECT_EQ(Window_ViewAtPoint(c.x, c.y), c.viewAtPoint);
    }
}

// The last check reads device 0 with the same setup and gets a value other than 0, so the zeros
// before it come from the device number and not from the pointer or the room.
TEST_F(ViewConversions, DevicesOutsideTheTenAnswerZero) {
    Show(640, 480, 640, 480, false);
    MakeRoom(300, 200);
    Pointer(30, 40);
    EXPECT_EQ(IO_GetMouseRoomX(10), 0);
    EXPECT_EQ(IO_GetMouseRoomY(-1), 0);
    EXPECT_EQ(IO_GetMouseRoomX(0), 14); // 30 x 300 / 640
}

struct TurnCase {
    float angle;
    float worldW, worldH, portW, portH;
};

// Takes nine points inside each view from room to port pixel and back. Both functions are given
// the slot, so no room or visible view is set up.
TEST_F(ViewConversions, TheTwoOneViewConversionsInvertEachOtherUpToRounding) {
    const TurnCase cases[] = {
        {0, 320, 240, 320, 240}, {90, 100, 100, 200, 200}, {-30, 300, 200, 300, 200}, {45, 160, 120, 320, 240},
        {180, 200, 100, 200, 100},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        // The window, the back buffer and the surface of one size: port pixels are window pixels.
        Show(640, 480, 640, 480, false);
        Window_SetViewMapping(3, 40, 30, c.portW, c.portH, 500, 700, c.worldW, c.worldH, c.angle, -1, -1);
        for (float fx : {0.1f, 0.5f, 0.8f}) {
            for (float fy : {0.2f, 0.5f, 0.9f}) {
                const float roomX = 500 + fx * c.worldW, roomY = 700 + fy * c.worldH;
                int32_t px = 0, py = 0;
                Window_RoomToDevice(3, roomX, roomY, &px, &py);
                int32_t backX = kUnset, backY = kUnset;
                Window_DeviceToRoomForView(3, px, py, &backX, &backY);
                // A port pixel is up to two room units here; rounding both ways adds one each.
                const float unitsPerPixel = std::max(c.worldW / c.portW, c.worldH / c.portH);
                // For the 100-unit view in a 200-pixel port a pixel is 0.5 units, so the result
                // may be off by 2 x 0.5 + 1 = 2 units.
                EXPECT_NEAR(backX, roomX, 2 * unitsPerPixel + 1) << fx << "," << fy;
                EXPECT_NEAR(backY, roomY, 2 * unitsPerPixel + 1) << fx << "," << fy;
            }
        }
    }
    // The corner that the turn by 90 degrees carries: the view's top-right lands on the port's
    // top-left, both ways.
    Window_SetViewMapping(3, 40, 30, 200, 200, 500, 700, 100, 100, 90, -1, -1);
    int32_t px = kUnset, py = kUnset;
    // Room 600, 700 is the view's right edge (500 + 100) at its top. Without the turn it would
    // land on port x 40 + 100 x 2 = 240; with it, on the port's origin 40, 30.
    Window_RoomToDevice(3, 600, 700, &px, &py);
    EXPECT_EQ(px, 40);
    EXPECT_EQ(py, 30);
    int32_t rx = kUnset, ry = kUnset;
    Window_DeviceToRoomForView(3, 40, 30, &rx, &ry);
    EXPECT_EQ(rx, 600);
    EXPECT_EQ(ry, 700);
}

TEST_F(ViewConversions, AConversionThatCannotBeMadeLeavesItsOutputs) {
    Show(640, 480, 640, 480, false);
    Window_SetViewMapping(4, 0, 0, 0, 100, 0, 0, 100, 100, 0, -1, -1); // port of width 0
    Window_SetViewMapping(5, 0, 0, 100, 100, 0, 0, 0, 100, 0, -1, -1); // room rectangle of width 0
    // Slot 4 has a port without width, -1 and 32 lie just outside the table's 0 to 31, and 9 has
    // been free since SetUp reset the table.
    for (int32_t slot : {4, -1, 32, 9}) {
        SCOPED_TRACE(slot);
        int32_t x = kUnset, y = kUnset;
        Window_DeviceToRoomForView(slot, 10, 10, &x, &y);
        EXPECT_EQ(x, kUnset);
        EXPECT_EQ(y, kUnset);
    }
    // The other way the position stays where it is, rounded to its pixel.
    for (int32_t slot : {5, -1, 32, 9}) {
        SCOPED_TRACE(slot);
        int32_t x = kUnset, y = kUnset;
        Window_RoomToDevice(slot, 10.6f, -3.4f, &x, &y);
        // Rounding is to the nearest pixel: truncation would turn 10.6 into 10, and rounding down
        // would turn -3.4 into -4.
        EXPECT_EQ(x, 11);
        EXPECT_EQ(y, -3);
    }
    // window_view_mouse_get_x through a slot that converts nothing answers the window position.
    Pointer(25, 35);
    EXPECT_EQ(CallBuiltinReal("window_view_mouse_get_x", {Number(4)}), 25);
    EXPECT_EQ(CallBuiltinReal("window_view_mouse_get_y", {Number(4)}), 35);
}

// The expected values are left, top, right and bottom, so the last two are far edges and not a
// size. For 600 x 600 the scale is min(1.5, 3) = 1.5, the picture is 600 x 300, and its rows run
// from 150 to 450.
struct PositionCase {
    const char* what;
    int32_t windowW, windowH, appW, appH;
    bool keepAspect;
    double expected[4];
};

TEST_F(ViewConversions, TheApplicationsPositionIsTheSurfacesRectangleInTheWindow) {
    const PositionCase cases[] = {
        {"bars left and right", 1000, 400, 400, 200, true, {100, 0, 900, 400}},
        {"bars above and below", 600, 600, 400, 200, true, {0, 150, 600, 450}},
        {"stretched when the aspect is not kept", 1000, 400, 400, 200, false, {0, 0, 1000, 400}},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.what);
        Show(c.windowW, c.windowH, c.appW, c.appH, c.keepAspect);
        RValue position = CallBuiltin("application_get_position", {});
        // A failed ASSERT leaves the whole test, so the elements are read only from a value known
        // to be an array.
        ASSERT_EQ(RValue_Kind(&position), KIND_ARRAY);
        for (int32_t i = 0; i < 4; ++i) {
            const RValue* element = RValue_ElementPointer(&position, i);
            ASSERT_NE(element, nullptr) << i;
            EXPECT_EQ(element->real, c.expected[i]) << i;
        }
        // No element at index 4 means the array holds exactly four.
        EXPECT_EQ(RValue_ElementPointer(&position, 4), nullptr);
        RValue_SetUndefined(&position);
    }
}

// The camera's own matrices, as GLM builds them for a 2-D camera over that rectangle.
glm::mat4 CameraViewProjection(float x, float y, float w, float h) {
    const float cx = x + w / 2, cy = y + h / 2;
    // Looking along +z with +y up in a left-handed system keeps the directions of room x and y, so
    // the rectangle's top-left becomes clip -1, -1 and port pixels need no flip in y. The room
    // plane at z 0 lies halfway through the depth range of 0 to 32000.
    const glm::mat4 view = glm::lookAtLH(glm::vec3(cx, cy, -16000.0f), glm::vec3(cx, cy, 0.0f), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::orthoLH(-w / 2, w / 2, -h / 2, h / 2, 0.0f, 32000.0f);
    return projection * view;
}

struct CameraPoint {
    int32_t windowX, windowY;
};

TEST_F(ViewConversions, CameraViewsAgreeWithGlmsInverseOfTheCamerasMatrices) {
    RunSettings_SetNewPackageFormat(true);
    // A 640 x 480 window showing a 320 x 240 surface; the view's port is its right half.
    Show(640, 480, 320, 240, false);
    MakeRoom(4000, 4000);
    // The camera lives in g_Rooms, which the fixture does not save, so the DestroyCamera call near
    // the end also cleans up. The checks before it are all EXPECTs, which do not leave the test
    // early.
    CCamera* camera = g_Rooms.cameras.CreateCamera();
    const int32_t id = camera->GetID();
    camera->m_viewX = 1000;
    camera->m_viewY = 500;
    camera->m_viewWidth = 400;
    camera->m_viewHeight = 300;
    camera->m_dirty = true; // the conversion builds the matrices it reads
    Window_SetViewMapping(0, 160, 0, 160, 240, 1000, 500, 400, 300, 0, -1, id);
    Room_Current()->m_viewsEnabled = true;
    Room_Current()->m_views[0].visible = true;
    Room_Current()->m_views[0].surfaceId = -1;
    const glm::mat4 inverse = glm::inverse(CameraViewProjection(1000, 500, 400, 300));
    const glm::mat4 forward = CameraViewProjection(1000, 500, 400, 300);
    // Points whose room positions are whole numbers, so that adding a half never lands on one.
    const CameraPoint points[] = {{320, 0}, {480, 240}, {636, 472}, {400, 96}};
    for (const CameraPoint& p : points) {
        SCOPED_TRACE(testing::Message() << p.windowX << "," << p.windowY);
        // The surface is doubled in the window and the port starts at surface x 160. Window 480,
        // 240 is surface 240, 120 and port 80, 120, which is clip 0, 0 and so the camera's centre,
        // room 1200, 650. The points are even, so halving them loses nothing.
        const int32_t px = p.windowX / 2 - 160, py = p.windowY / 2;
        const glm::vec4 room = inverse * glm::vec4(px / 160.0f * 2 - 1, py / 240.0f * 2 - 1, 0, 1);
        int32_t x = kUnset, y = kUnset;
        Window_DeviceToRoomForView(0, p.windowX, p.windowY, &x, &y);
        EXPECT_EQ(x, static_cast<int32_t>(room.x + 0.5f));
        EXPECT_EQ(y, static_cast<int32_t>(room.y + 0.5f));
        Pointer(p.windowX, p.windowY);
        EXPECT_EQ(IO_GetMouseRoomX(0), x);
        EXPECT_EQ(Window_ViewAtPoint(p.windowX, p.windowY), 0);
        // And back to the port through the camera's forward matrix (the port pixel lands on a
        // whole number, which a last-bit difference may truncate to the one below).
        const glm::vec4 clip = forward * glm::vec4(room.x, room.y, 0, 1);
        int32_t portX = kUnset, portY = kUnset;
        Window_RoomToDevice(0, room.x, room.y, &portX, &portY);
        // Window_RoomToDevice answers in surface pixels, not window pixels: the point taken from
        // window x 480 comes back as 80 + 160 = 240. Port y has no offset because the port starts
        // at row 0.
        EXPECT_NEAR(portX, (clip.x / clip.w * 0.5f + 0.5f) * 160 + 160, 1);
        EXPECT_NEAR(portY, (clip.y / clip.w * 0.5f + 0.5f) * 240, 1);
        EXPECT_NEAR(portX, px + 160, 1);
        EXPECT_NEAR(portY, py, 1);
    }
    // The left half of the window shows no port of the camera's view.
    EXPECT_EQ(Window_ViewAtPoint(100, 100), -1);
    // A view whose camera is gone answers the port pixels themselves.
    g_Rooms.cameras.DestroyCamera(id);
    int32_t x = kUnset, y = kUnset;
    Window_DeviceToRoomForView(0, 400, 100, &x, &y);
    // Window 400, 100 is surface 200, 50, and 200 - 160 = 40. The slot still holds a world
    // rectangle, which would have given x 1000 + 40 x 400 / 160 = 1100, so it does not stand in
    // for the missing camera.
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
}

} // namespace view_conversion_tests
