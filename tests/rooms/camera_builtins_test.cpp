/*
 * Drives the camera and view built-ins by name and compares their answers as text, along with the
 * camera objects they change. An id comes back from Value as text, is parsed by Number and goes
 * into later calls, or into Camera to reach the object itself. Expected matrices come from a
 * separate CCamera and are shown through the same array text as the getters' results. The cameras
 * are global state, and the view built-ins also need a current room, which an InstanceFixture
 * supplies.
 */
#include <gtest/gtest.h>

#include <string>

#include "layer_builtins_support.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/collector.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

namespace {

// The reset on both sides keeps cameras, and the active and default choice, from passing between
// cases or on to other suites.
class CameraBuiltins : public ::testing::Test {
protected:
    void SetUp() override { g_Rooms.cameras.Reset(); }
    void TearDown() override { g_Rooms.cameras.Reset(); }
    // std::stoi throws on text such as "undefined", so a built-in that answers with no number
    // fails the case here.
    int32_t Number(const std::string& shown) { return std::stoi(shown); }
    CCamera* Camera(int32_t id) { return g_Rooms.cameras.GetCamera(id); }
};

// The 16 entries of a matrix shown as the getters show arrays.
std::string Shown(const Matrix44& m) {
    RValue array{};
    CreateArrayOfReals(&array, 0);
    // The array starts empty, so it needs its sixteen slots before the loop writes into m_items.
    RefDynamicArray_Resize(array.arr, 16);
    for (int i = 0; i < 16; ++i) RValue_SetReal(&array.arr->m_items[i], m.m[i]);
    std::string shown = ShowValue(array);
    RValue_SetUndefined(&array);
    return shown;
}

TEST_F(CameraBuiltins, AViewCameraStartsWithItsDefaultsAndAnOrthographicProjection) {
    const int32_t id = Number(Value("camera_create_view", {0, 0, 320, 240}));
    EXPECT_EQ(Value("camera_get_view_angle", {id}), "0");
    EXPECT_EQ(Value("camera_get_view_target", {id}), "-1");
    EXPECT_EQ(Value("camera_get_view_speed_x", {id}), "-1");
    EXPECT_EQ(Value("camera_get_view_speed_y", {id}), "-1");
    EXPECT_EQ(Value("camera_get_view_border_x", {id}), "0");
    EXPECT_EQ(Value("camera_get_view_width", {id}), "320");
    CCamera expected;
    expected.m_viewWidth = 320;
    expected.m_viewHeight = 240;
    // A view of 320 x 240 at 0, 0 has its centre at 160, 120. The size is set first because the
    // projection is built from it.
    expected.BuildOrthographic(160, 120);
    EXPECT_EQ(Value("camera_get_view_mat", {id}), Shown(expected.GetViewMat()));
    EXPECT_EQ(Value("camera_get_proj_mat", {id}), Shown(expected.GetProjMat()));
    EXPECT_TRUE(Camera(id)->Is2D());
    // Every optional value is read when given.
    const int32_t full = Number(Value("camera_create_view", {10, 20, 30, 40, 5, 100001, 2, 3, 4, 6}));
    // The ten values all differ, so a swapped pair would show: after the position and size come
    // angle 5, target 100001, speeds 2 and 3, and borders 4 and 6.
    EXPECT_EQ(Value("camera_get_view_target", {full}), "100001");
    EXPECT_EQ(Value("camera_get_view_border_y", {full}), "6");
    EXPECT_EQ(Value("camera_get_view_speed_y", {full}), "3");
}

TEST_F(CameraBuiltins, ADestroyedCameraAnswersMinusOne) {
    const int32_t id = Number(Value("camera_create", {}));
    g_Rooms.cameras.SetActive(id);
    EXPECT_EQ(Value("camera_get_active", {}), std::to_string(id));
    EXPECT_EQ(Value("camera_destroy", {id}), "-1");
    // Destroying the active camera leaves no camera active, rather than an id that names nothing.
    EXPECT_EQ(Value("camera_get_active", {}), "-1");
    EXPECT_EQ(Value("camera_get_view_x", {id}), "-1");
    EXPECT_EQ(Value("camera_get_view_mat", {id}), "-1");
    EXPECT_EQ(Value("camera_set_view_pos", {id, 1, 2}), "-1");
    EXPECT_EQ(Value("camera_get_default", {}), "-1");
    const int32_t other = Number(Value("camera_create", {}));
    EXPECT_EQ(Value("camera_set_default", {other}), "undefined");
    EXPECT_EQ(Value("camera_get_default", {}), std::to_string(other));
    // No camera has this id, so the default stays the one set before.
    Value("camera_set_default", {999});
    EXPECT_EQ(Value("camera_get_default", {}), std::to_string(other));
}

TEST_F(CameraBuiltins, MovingTheViewRebuildsTheMatricesWhenTheyAreRead) {
    const int32_t id = Number(Value("camera_create_view", {0, 0, 320, 240}));
    Value("camera_set_view_pos", {id, 100, 50});
    // A setter only marks the camera. This has to be checked before a matrix is read, because the
    // read rebuilds the matrices and clears the mark.
    EXPECT_TRUE(Camera(id)->IsDirty());
    CCamera expected;
    expected.m_viewWidth = 320;
    expected.m_viewHeight = 240;
    // The centre moves with the view: 100 + 160 and 50 + 120.
    expected.BuildOrthographic(260, 170);
    EXPECT_EQ(Value("camera_get_view_mat", {id}), Shown(expected.GetViewMat()));
    EXPECT_FALSE(Camera(id)->IsDirty());
    Value("camera_set_view_speed", {id, 4, 5});
    EXPECT_FALSE(Camera(id)->IsDirty()) << "speeds leave the matrices";
    Value("camera_set_view_angle", {id, 30});
    EXPECT_TRUE(Camera(id)->IsDirty());
}

TEST_F(CameraBuiltins, AMatrixMustBeAnArrayOfSixteen) {
    const int32_t id = Number(Value("camera_create_view", {0, 0, 320, 240}));
    // Kept to show that a refused matrix leaves the old one in place.
    const std::string before = Value("camera_get_view_mat", {id});
    RValue fifteen{};
    CreateArrayOfReals(&fifteen, 15, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0);
    // Arg carries only numbers and text, so arrays go to CallBuiltin directly, as RValues.
    RValue cameraId = RValue_Number(id);
    RValue args[2] = {cameraId, fifteen};
    EXPECT_EQ(RaisedMessage([&] { CallBuiltin("camera_set_view_mat", {args[0], args[1]}); }),
              "camera_set_view_mat() - must be 16 entries in array");
    EXPECT_EQ(Value("camera_get_view_mat", {id}), before);
    // A value that is no array gets a different message from an array of the wrong length.
    EXPECT_EQ(Call("camera_set_view_mat", {id, 3}).error,
              "camera_set_view_mat() - array invalid (has it been created properly?)");
    EXPECT_EQ(RaisedMessage([&] { CallBuiltin("camera_set_proj_mat", {args[0], args[1]}); }),
              "camera_set_proj_mat() - must be 16 entries in array");
    // Sixteen entries are taken in order; a perspective term makes the camera no longer 2-D.
    RefDynamicArray_Resize(fifteen.arr, 16);
    // Entry 15 completes the identity matrix begun by the fifteen values; entry 11 is then the one
    // departure from it.
    RValue_SetReal(&fifteen.arr->m_items[15], 1.0);
    RValue_SetReal(&fifteen.arr->m_items[11], 1.0);
    CallBuiltin("camera_set_proj_mat", {args[0], fifteen});
    EXPECT_FALSE(Camera(id)->Is2D());
    EXPECT_EQ(Camera(id)->GetProjMat().m[11], 1.0f);
    RValue_SetUndefined(&fifteen);
}

TEST_F(CameraBuiltins, AMethodScriptComesBackAsItWasSet) {
    RegisterTestBuiltins();
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("test_record", &index));
    RValue method{};
    ASSERT_TRUE(Method_FromFunctionIndex(&method, index, nullptr));
    const int32_t id = Number(Value("camera_create", {}));
    RValue cameraId = RValue_Number(id);
    CallBuiltin("camera_set_update_script", {cameraId, method});
    RValue back = CallBuiltin("camera_get_update_script", {cameraId});
    EXPECT_EQ(RValue_Kind(&back), static_cast<uint32_t>(KIND_OBJECT));
    // The getter hands back the very object that was set, not a new method for the same function.
    EXPECT_EQ(back.obj, method.obj);
    RValue_SetUndefined(&back);
    RValue_SetUndefined(&method);
    // A script that was never set reads as -1.
    EXPECT_EQ(Value("camera_get_begin_script", {id}), "-1");
    EXPECT_EQ(Call("camera_set_end_script", {id, "text"}).error, "camera_set_end_script :: invalid script reference");
}

// The views of the current room: a view number outside 0 to 7 is view 0, values round halves to
// even, and without a room the getters answer their stated values.
TEST_F(CameraBuiltins, ViewsOfTheCurrentRoom) {
    EXPECT_EQ(Value("view_get_camera", {0}), "0");
    EXPECT_EQ(Value("view_get_visible", {0}), "-1");
    EXPECT_EQ(Value("view_get_xport", {0}), "-1");
    EXPECT_EQ(Value("view_get_surface_id", {0}), "-1");
    // Without a room the value goes nowhere: portX is still 0 once the room exists, so nothing is
    // kept for later.
    Value("view_set_xport", {0, 5});
    InstanceFixture world;
    CRoom& room = world.Room();
    EXPECT_EQ(room.m_views[0].portX, 0);
    struct Case {
        const char* setter;
        double view, value;
        const char* getter;
        double readView;
        const char* expected;
    };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. The visible
    // flag turns on only above 0.5. Views 9 and -1 are both read back through view 0, where the
    // second row overwrites the first.
    const Case cases[] = {
        {"view_set_xport", 9, 100, "view_get_xport", 0, "100"},
        {"view_set_xport", -1, 7, "view_get_xport", 0, "7"},
        {"view_set_yport", 2, 2.5, "view_get_yport", 2, "2"},
        {"view_set_wport", 3, 3.5, "view_get_wport", 3, "4"},
        {"view_set_hport", 4, -1.5, "view_get_hport", 4, "-2"},
        {"view_set_visible", 1, 1, "view_get_visible", 1, "1"},
        {"view_set_visible", 1, 0.5, "view_get_visible", 1, "0"},
        {"view_set_visible", 1, 0.6, "view_get_visible", 1, "1"},
        {"view_set_camera", 5, 3.4, "view_get_camera", 5, "3"},
        {"view_set_surface_id", 6, 8, "view_get_surface_id", 6, "8"},
    };
    for (const Case& c : cases) {
        Value(c.setter, {c.view, c.value});
        EXPECT_EQ(Value(c.getter, {c.readView}), c.expected) << c.setter << " " << c.view << " " << c.value;
    }
}

} // namespace
