/*
 * Checks the camera's matrices against GLM, its following of an instance, and the manager that
 * owns the camera table. The matrix tests fill a camera's fields, call BuildMatrices and compare
 * the results with matrices GLM builds from the same rectangle. The following tests set a target
 * and call Update, which moves the view and rebuilds the matrices. The manager tests share the
 * global g_Rooms.cameras, which is reset before and after each of them. The depth define has to
 * stand before the GLM headers, because it selects projections with depth from 0 to 1.
 */
#include <gtest/gtest.h>

#define GLM_FORCE_DEPTH_ZERO_TO_ONE
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include <cmath>

#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/structs/method_values.h"
#include "support/gc_checks.h"
#include "support/instance_fixture.h"
#include "support/vm_fixture.h"

namespace {

// GLM's column-major floats of a column-vector matrix are our row-major floats of the same
// transform for row vectors.
void ExpectSameAsGlm(const Matrix44& ours, const glm::mat4& glm, float tolerance) {
    // Both libraries keep the translation in elements 12 to 14, so the sixteen floats can be
    // compared in storage order without a transpose.
    const float* g = glm::value_ptr(glm);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(ours.m[i], g[i], tolerance) << "element " << i;
}

// The angle is in degrees; the test turns it into radians for GLM.
struct ViewCase {
    float x, y, width, height, angle;
};

TEST(Camera, OrthographicMatricesAreGlmsLeftHandedForms) {
    const ViewCase cases[] = {{0, 0, 640, 480, 0}, {100, -50, 300, 200, 30}, {-20, 7, 1024, 768, -90}};
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.angle);
        CCamera camera;
        camera.m_viewX = c.x;
        camera.m_viewY = c.y;
        camera.m_viewWidth = c.width;
        camera.m_viewHeight = c.height;
        camera.m_angle = c.angle;
        // The fields are written directly and not through a setter, so the test marks the camera
        // dirty itself. BuildMatrices has to clear the mark again.
        camera.m_dirty = true;
        camera.BuildMatrices();
        EXPECT_FALSE(camera.IsDirty());
        const float cx = c.x + c.width / 2, cy = c.y + c.height / 2;
        // The angle is negated and turns the up vector about the view's centre. An angle of 0
        // gives (0, 1), and -90 gives (1, 0).
        const float a = glm::radians(-c.angle);
        const glm::mat4 view =
            glm::lookAtLH(glm::vec3(cx, cy, -16000.0f), glm::vec3(cx, cy, 0.0f), glm::vec3(std::sin(a), std::cos(a), 0));
        // The eye stands at z = -16000 and the far plane is 32000 away, so the plane z = 0 lies in
        // the middle of the depth range, at 0.5.
        const glm::mat4 projection = glm::orthoLH(-c.width / 2, c.width / 2, -c.height / 2, c.height / 2, 0.0f, 32000.0f);
        // The tolerances follow the size of the numbers. The view holds 16000, where neighbouring
        // floats are already about 0.001 apart, while the projection's entries are small and can
        // be held to 1e-6.
        ExpectSameAsGlm(camera.GetViewMat(), view, 1e-3f);
        ExpectSameAsGlm(camera.GetProjMat(), projection, 1e-6f);
        ExpectSameAsGlm(camera.GetViewProjMat(), projection * view, 1e-4f);
        ExpectSameAsGlm(camera.GetInvViewProjMat(), glm::inverse(projection * view), 1e-2f);
        ExpectSameAsGlm(camera.m_inverseView, glm::inverse(view), 1e-2f);
        EXPECT_TRUE(camera.Is2D());
    }
}

TEST(Camera, APerspectiveProjectionStaysPerspectiveAcrossRebuilds) {
    CCamera camera;
    camera.m_viewX = 10;
    camera.m_viewY = 20;
    camera.m_viewWidth = 400;
    camera.m_viewHeight = 300;
    glm::mat4 anyPerspective = glm::perspectiveLH(1.0f, 1.5f, 1.0f, 100.0f);
    Matrix44 set;
    std::copy(glm::value_ptr(anyPerspective), glm::value_ptr(anyPerspective) + 16, set.m);
    // The matrix's own numbers do not survive the rebuild. Setting it only makes the camera count
    // as perspective, and BuildMatrices then works out a new projection from the view rectangle.
    camera.SetProjMat(set);
    EXPECT_FALSE(camera.Is2D());
    camera.BuildMatrices();
    // The centre is 10 + 400 / 2 = 210 and 20 + 300 / 2 = 170. The eye stands back from it by the
    // view's width, 400.
    const float cx = 210, cy = 170;
    const glm::mat4 view = glm::lookAtLH(glm::vec3(cx, cy, -400.0f), glm::vec3(cx, cy, 0.0f), glm::vec3(0, 1, 0));
    // Width 1 and height -300/400 at distance 1: exactly the view rectangle at z = 0, y down.
    const float half = 300.0f / 400.0f / 2.0f;
    const glm::mat4 projection = glm::frustumLH(-0.5f, 0.5f, half, -half, 1.0f, 32000.0f);
    ExpectSameAsGlm(camera.GetViewMat(), view, 1e-3f);
    ExpectSameAsGlm(camera.GetProjMat(), projection, 1e-5f);
    EXPECT_FALSE(camera.Is2D());
    // The top-left corner of the view lands on the top-left of the clip square.
    const glm::vec4 corner = projection * view * glm::vec4(10, 20, 0, 1);
    // In view space the corner is (-200, -150) at distance 400, which projects to (-400, 400) with
    // w = 400. This checks the expected matrices themselves, apart from the camera.
    EXPECT_NEAR(corner.x / corner.w, -1.0f, 1e-4f);
    EXPECT_NEAR(corner.y / corner.w, 1.0f, 1e-4f);
}

// A new camera has no width or height, and an orthographic scale would divide by them. The
// identity is expected exactly, hence the tolerance of 0.
TEST(Camera, AnEmptyViewRectangleGivesTheIdentityProjection) {
    CCamera camera;
    camera.BuildMatrices();
    ExpectSameAsGlm(camera.GetProjMat(), glm::mat4(1.0f), 0.0f);
}

// Following needs the current room's size and instances to follow.
class CameraFollow : public ::testing::Test {
protected:
    void SetUp() override {
        object = world.AddObject("player");
        world.Room().m_width = 2000;
        world.Room().m_height = 2000;
        camera.m_viewX = 100;
        camera.m_viewY = 0;
        camera.m_viewWidth = 300;
        camera.m_viewHeight = 200;
        camera.m_borderX = 32;
        camera.m_borderY = 32;
        // A speed of -1 means no limit: the view may jump to its new place in one update.
        camera.m_speedX = camera.m_speedY = -1;
    }
    // The position is written straight into the instance. A test that needs a second player has to
    // pass another id.
    CInstance* Player(float x, float y, int32_t id = 100001) {
        CInstance* p = world.AddInstance(object, id);
        p->i_x = x;
        p->i_y = y;
        return p;
    }

    InstanceFixture world;
    int32_t object = 0;
    CCamera camera;
};

TEST_F(CameraFollow, TheViewKeepsItsBordersWithinTheRoom) {
    struct Case {
        float width, border, speed, x;
        int32_t roomWidth;
        float expected;
    };
    // With the view at 100 and a border of 32, the first case gives 500 + 32 - 300 = 232. In the
    // fourth, 640 - 800 = -160 is kept although it is below 0, so the room's right edge wins over
    // the left one. In the last, 10 - 32 = -22 is raised to 0.
    const Case cases[] = {
        {300, 32, -1, 500, 2000, 232},   // the view moves to px + border - width
        {300, 32, 10, 500, 2000, 110},   // at most 10 a step
        {300, 160, -1, 500, 2000, 350},  // borders wider than half the view: centred
        {800, 32, -1, 500, 640, -160},   // wider than the room: the right edge meets the room's
        {300, 32, -1, 250.7f, 2000, 100}, // inside the borders: nothing moves
        {300, 32, -1, 110, 2000, 78},    // near the left: px - border
        {300, 32, -1, 10, 2000, 0},      // never left of 0
    };
    // At y = 100 the player is between the vertical borders, 32 and 168, so only the horizontal
    // position changes in these cases.
    CInstance* p = Player(0, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " width " << c.width);
        // Each case starts again from 100, because the result depends on where the view was before
        // the update.
        camera.m_viewX = 100;
        camera.m_viewWidth = c.width;
        camera.m_borderX = c.border;
        camera.m_speedX = c.speed;
        world.Room().m_width = c.roomWidth;
        p->i_x = c.x;
        camera.m_target = object;
        camera.Update();
        EXPECT_EQ(camera.m_viewX, c.expected);
    }
    // The matrices follow the new centre.
    EXPECT_NEAR(camera.m_inverseView.m[12], 0 + 300 / 2.0f, 1e-2f);
}

TEST_F(CameraFollow, AnInstanceIdIsFollowedUnlessItIsGone) {
    CInstance* p = Player(500, 100, 100007);
    // The same field takes an instance id here and an object index in the other tests.
    camera.m_target = 100007;
    camera.Update();
    EXPECT_EQ(camera.m_viewX, 232.0f);
    p->m_instanceFlags |= INSTANCE_DEACTIVATED;
    // If the deactivated instance were still followed, the view would go to 1500 + 32 - 300 =
    // 1232.
    p->i_x = 1500;
    camera.Update();
    EXPECT_EQ(camera.m_viewX, 232.0f);
    p->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
}

TEST_F(CameraFollow, AnObjectWithoutALiveInstanceLeavesTheViewWhereItIs) {
    camera.m_target = object;
    camera.Update();
    EXPECT_EQ(camera.m_viewX, 100.0f);
    CInstance* p = Player(500, 100);
    // The object now has an instance, but a destroyed one. Following it would give 232, as in the
    // test above.
    p->m_instanceFlags |= INSTANCE_DESTROYED;
    camera.Update();
    EXPECT_EQ(camera.m_viewX, 100.0f);
    p->m_instanceFlags &= ~INSTANCE_DESTROYED;
}

TEST_F(CameraFollow, AnUpdateScriptReplacesFollowing) {
    Player(500, 100);
    camera.m_target = object;
    // With this player and target the view would move to 232 if following still took place, so
    // staying at 100 shows that it was skipped.
    const RValue script = RValue_Number(3);
    camera.SetUpdateScript(&script, "camera_set_update_script");
    camera.Update();
    EXPECT_EQ(camera.m_viewX, 100.0f);
}

// The manager's table, its lookups and the lives of clones.
class CameraManager : public ::testing::Test {
protected:
    // The manager is global, so cameras left by another test would change the slot numbers and
    // table sizes expected here.
    void SetUp() override { g_Rooms.cameras.Reset(); }
    void TearDown() override { g_Rooms.cameras.Reset(); }
    CCameraManager& m = g_Rooms.cameras;
};

TEST_F(CameraManager, NewCamerasTakeTheFirstEmptySlotAndTheTableDoubles) {
    EXPECT_EQ(m.SlotCount(), 1);
    EXPECT_EQ(m.CreateCamera()->GetID(), 0);
    EXPECT_EQ(m.CreateCamera()->GetID(), 1);
    EXPECT_EQ(m.SlotCount(), 2);
    EXPECT_EQ(m.CreateCamera()->GetID(), 2);
    EXPECT_EQ(m.SlotCount(), 4);
    m.DestroyCamera(1);
    EXPECT_EQ(m.GetCamera(1), nullptr);
    EXPECT_EQ(m.CreateCamera()->GetID(), 1);
    // A slot beyond the table grows it to the larger of twice its size and the slot + 16.
    auto* placed = new CCamera();
    // The table has 4 slots, so the new size is the larger of 8 and 30 + 16 = 46.
    m.AddCamera(placed, 30);
    EXPECT_EQ(m.SlotCount(), 46);
    EXPECT_EQ(m.GetCamera(30), placed);
    auto* replacement = new CCamera();
    // Adding to a slot that is taken replaces the camera there; the new one is not moved to a free
    // slot.
    m.AddCamera(replacement, 30);
    EXPECT_EQ(m.GetCamera(30), replacement);
    // Destroying a negative id or an empty slot does nothing.
    m.DestroyCamera(-1);
    m.DestroyCamera(12);
    EXPECT_EQ(m.GetCamera(-1), nullptr);
}

TEST_F(CameraManager, ClonesOfViewCamerasGoAtRoomEndUnlessKept) {
    CCamera* source = m.CreateCamera();
    source->m_viewWidth = 320;
    source->m_target = 4;
    m.SetStartSlot();
    CCamera* clone = m.CloneCamera(source->GetID());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->m_roomViewClone);
    EXPECT_EQ(clone->m_viewWidth, 320.0f);
    EXPECT_EQ(clone->m_target, 4);
    CCamera* kept = m.CloneCamera(source->GetID());
    kept->m_keepAtRoomEnd = true;
    // The ids are read before RoomEnd, because the clone is gone afterwards and its pointer may no
    // longer be used.
    const int32_t cloneId = clone->GetID(), keptId = kept->GetID();
    EXPECT_EQ(m.SetActive(cloneId), clone);
    m.RoomEnd();
    EXPECT_EQ(m.GetCamera(cloneId), nullptr);
    // The active camera was the destroyed clone, so the manager must drop it as well and not keep
    // a dangling pointer.
    EXPECT_EQ(m.GetActiveCamera(), nullptr);
    EXPECT_EQ(m.GetCamera(keptId), kept);
    EXPECT_EQ(m.GetCamera(source->GetID()), source);
    EXPECT_EQ(m.CloneCamera(99), nullptr);
}

TEST_F(CameraManager, TheCurrentRoomsViewCamerasAreFoundFirst) {
    InstanceFixture world;
    m.CreateDefault();
    CCamera* viewCamera = m.CreateCamera();
    world.Room().m_views[3].cameraId = viewCamera->GetID();
    m.RoomStart();
    EXPECT_EQ(m.m_viewCameras[0], m.GetCamera(m.m_defaultCamera));
    // Entry 0 holds the default camera and the views follow it, so view 3 is found at entry 4.
    // Views without a camera leave their entry null.
    EXPECT_EQ(m.m_viewCameras[4], viewCamera);
    EXPECT_EQ(m.m_viewCameras[1], nullptr);
    ASSERT_NE(m.m_scriptInstance, nullptr);
    EXPECT_EQ(m.m_scriptInstance->i_id, 0);
    m.RoomEnd();
    EXPECT_EQ(m.m_scriptInstance, nullptr);
    EXPECT_EQ(m.m_viewCameras[4], nullptr);
}

TEST_F(CameraManager, AMethodScriptMakesTheCameraARootUntilItIsDestroyed) {
    GCObjectContainer* roots = TestGameRoots();
    RegisterTestBuiltins();
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("test_record", &index));
    RValue method{};
    ASSERT_TRUE(Method_FromFunctionIndex(&method, index, nullptr));
    CCamera* camera = m.CreateCamera();
    const RValue number = RValue_Number(5);
    camera->SetBeginScript(&number, "camera_set_begin_script");
    // A plain number refers to no collected object, so the camera needs no proxy for it.
    EXPECT_EQ(camera->m_proxy, nullptr);
    camera->SetEndScript(&method, "camera_set_end_script");
    // This gives up the test's own reference. From here on only the camera's copy can keep the
    // method alive, so its survival below shows that the proxy works as a root.
    RValue_SetUndefined(&method);
    ASSERT_NE(camera->m_proxy, nullptr);
    Camera_GCProxy* proxy = camera->m_proxy;
    EXPECT_TRUE(roots->Contains(proxy));
    ObjectWatch watch(camera->m_endScript.obj);
    GC_CollectEverything();
    EXPECT_TRUE(watch.Alive());
    m.DestroyCamera(camera->GetID());
    // The proxy pointer is only looked up in the root list here and not followed, since it
    // belonged to the destroyed camera.
    EXPECT_FALSE(roots->Contains(proxy));
    GC_CollectEverything();
    EXPECT_FALSE(watch.Alive());
}

// The cameras' scripts run with an instance of the engine's own object as self, so that it is
// never one of the game's objects (which would take part in that object's events and queries).
TEST_F(CameraManager, TheScriptInstanceBelongsToNoObjectOfTheGame) {
    LoadedPackage package("object obj_first {\n}\nobject obj_second {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    // The package's two objects have the indexes 0 and 1, so the engine's own object must come
    // after them.
    ASSERT_GE(Object_InternalIndex(), 2);
    m.RoomStart();
    CInstance* self = m.m_scriptInstance;
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->i_objindex, Object_InternalIndex());
    EXPECT_FALSE(Instance_IsOfObject(self, 0));
    EXPECT_FALSE(Instance_IsOfObject(self, 1));
    m.RoomEnd();
}

TEST_F(CameraManager, AScriptOfAnotherKindIsRefused) {
    CCamera* camera = m.CreateCamera();
    RValue text{};
    RValue_InitUndefined(&text);
    try {
        camera->SetUpdateScript(&text, "camera_set_update_script");
        // This line is reached only when the setter did not throw.
        ADD_FAILURE() << "no error";
    } catch (const CVVTLException& error) {
        EXPECT_NE(std::string(error.Message()).find("camera_set_update_script :: invalid script reference"),
                  std::string::npos);
    }
    // The refusal must come before the field is changed, so the camera still has -1, the value for
    // no script.
    EXPECT_EQ(camera->m_updateScript.real, -1.0);
}

} // namespace
