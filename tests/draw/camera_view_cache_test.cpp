#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "draw/room_draw/camera_view.h"
#include "draw/room_draw/room_draw_state.h"
#include "rooms/views/camera.h"
#include "system/window/room_draw_values.h"

namespace {

// Every test starts from an empty cache at frame 0 and leaves one behind.
class CameraViewCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        RoomDraw_ResetState();
        RoomDrawValues_Reset();
    }
    void TearDown() override {
        RoomDraw_ResetState();
        RoomDrawValues_Reset();
    }
    static const CameraViewCache& Cache() { return RoomDraw_State().cameraCache; }
    static bool SameMatrix(const Matrix44& a, const Matrix44& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

struct HitCase {
    const char* what;
    float dx, dy, dw, dh, dangle; // how far the second rectangle is from the first
    bool hit;
};

TEST_F(CameraViewCacheTest, TheSameRectangleOrOneWithinTheToleranceTakesTheCachedMatrices) {
    const HitCase cases[] = {
        {"the same rectangle", 0, 0, 0, 0, 0, true},
        {"x 0.00001 off", 0.00001f, 0, 0, 0, 0, true},
        {"y 0.00001 off", 0, 0.00001f, 0, 0, 0, true},
        // At 240 the nearest float to 0.00001 more is further off than that.
        {"height 240.00001", 0, 0, 0, 0.00001f, 0, false},
        {"angle 0.00001 off", 0, 0, 0, 0, 0.00001f, true},
        {"x 0.001 off", 0.001f, 0, 0, 0, 0, false},
        {"width one pixel wider", 0, 0, 1, 0, 0, false},
        {"turned", 0, 0, 0, 0, 1, false},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.what);
        RoomDraw_ResetState();
        CCamera camera;
        Camera_SetViewArea(0, 0, 320, 240, 0, &camera);
        ASSERT_EQ(Cache().misses, 1);
        const Matrix44 built = camera.m_view;
        const Matrix44 builtProjection = camera.m_projection;
        // Spoil the camera: a hit must bring the cached matrices and rectangle back.
        camera.m_view = kMatrixIdentity;
        camera.m_projection = kMatrixIdentity;
        Camera_SetViewArea(c.dx, c.dy, 320 + c.dw, 240 + c.dh, c.dangle, &camera);
        EXPECT_EQ(Cache().hits, c.hit ? 1 : 0);
        EXPECT_EQ(Cache().misses, c.hit ? 1 : 2);
        if (c.hit) {
            EXPECT_TRUE(SameMatrix(camera.m_view, built));
            EXPECT_TRUE(SameMatrix(camera.m_projection, builtProjection));
            EXPECT_EQ(camera.m_viewX, 0.0f) << "the cached rectangle, not the one asked for";
            EXPECT_EQ(camera.m_viewWidth, 320.0f);
        } else {
            EXPECT_EQ(camera.m_viewWidth, 320 + c.dw);
            EXPECT_FALSE(SameMatrix(camera.m_projection, kMatrixIdentity));
        }
    }
}

TEST_F(CameraViewCacheTest, AFullCacheReplacesItsLeastRecentlyUsedEntry) {
    CCamera camera;
    for (int32_t i = 0; i < kCameraViewCacheSize; ++i) {
        RoomDraw_Values().frameCounter = i;
        Camera_SetViewArea(static_cast<float>(i), 0, 100, 100, 0, &camera);
    }
    EXPECT_EQ(Cache().misses, kCameraViewCacheSize);
    // Rectangle 0 is used again, so rectangle 1 becomes the oldest.
    RoomDraw_Values().frameCounter = 16;
    Camera_SetViewArea(0, 0, 100, 100, 0, &camera);
    EXPECT_EQ(Cache().hits, 1);
    RoomDraw_Values().frameCounter = 17;
    Camera_SetViewArea(500, 0, 100, 100, 0, &camera);
    EXPECT_EQ(Cache().misses, kCameraViewCacheSize + 1);
    const struct {
        float x;
        bool cached;
    } after[] = {{0, true}, {2, true}, {15, true}, {500, true}, {1, false}}; // the miss last: it evicts
    for (const auto& a : after) {
        const int64_t hits = Cache().hits;
        Camera_SetViewArea(a.x, 0, 100, 100, 0, &camera);
        EXPECT_EQ(Cache().hits - hits, a.cached ? 1 : 0) << "x " << a.x;
    }
}

TEST_F(CameraViewCacheTest, ACameraWithAPerspectiveLooksAtTheRectangleWithoutTheCache) {
    CCamera camera;
    camera.m_is2D = false;
    Camera_SetViewArea(10, 20, 200, 100, 0, &camera);
    EXPECT_EQ(Cache().hits + Cache().misses, 0);
    // A perspective projection carries its w term; the eye looks down from the width's distance.
    EXPECT_NE(camera.GetProjMat().m[11], 0.0f);
    const Matrix44& view = camera.GetViewMat();
    // The rectangle's centre, 110, 70, lies on the eye's axis.
    const float cx = 110 * view.m[0] + 70 * view.m[4] + view.m[12];
    const float cy = 110 * view.m[1] + 70 * view.m[5] + view.m[13];
    EXPECT_NEAR(cx, 0.0f, 1e-3f);
    EXPECT_NEAR(cy, 0.0f, 1e-3f);
    Camera_SetViewArea(0, 0, 1, 1, 0, nullptr);
    EXPECT_EQ(Cache().hits + Cache().misses, 0);
}

} // namespace
