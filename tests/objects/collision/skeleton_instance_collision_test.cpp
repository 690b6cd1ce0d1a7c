#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/skeleton/sk_runtime.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_state.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/skeleton/skeleton_fixture.h"
#include "objects/skeleton/skeleton_instance.h"
#include "support/instance_fixture.h"

namespace {

// Skeleton instances of the arm with two bounding triangles, placed at (100, 50) with the y axis
// up: triangle A (100, 50), (104, 50), (100, 54) and triangle B (110, 60), (114, 60), (110, 64),
// so the posed box is (100, 50, 114, 64) whatever the sprite's own box says.
class SkeletonInstanceCollision : public SkeletonFixture {
protected:
    void SetUp() override {
        SkeletonFixture::SetUp();
        SkeletonRuntime_SetYDown(false);
        Collision_ResetState();
        m_object = m_world.AddObject("obj_skeleton");
        m_boxed = AddSkeletonSprite(true, BoxedArmSkeleton());
    }
    void TearDown() override {
        Collision_ResetState();
        SkeletonRuntime_SetYDown(false);
        SkeletonFixture::TearDown();
    }
    CInstance* Place(int32_t sprite, int32_t id, float x, float y) {
        CInstance* instance = m_world.AddInstance(m_object, id);
        instance->SetSpriteIndex(sprite);
        instance->SetPosition(x, y);
        return instance;
    }
    static std::vector<float> BoxOf(const CInstance* instance) {
        return {instance->i_bbox[0], instance->i_bbox[1], instance->i_bbox[2], instance->i_bbox[3]};
    }
    void SetPrecise(int32_t sprite, bool precise) { Sprite_Data(sprite)->m_precise = precise; }

    InstanceFixture m_world;
    int32_t m_object = -1;
    int32_t m_boxed = -1;
};

TEST_F(SkeletonInstanceCollision, EveryShapeTestStartsFromThePosedBox) {
    CInstance* skeleton = Place(m_boxed, 100001, 100, 50);
    SetPrecise(m_boxed, false);
    skeleton->m_instanceFlags &= ~INSTANCE_PRECISE_COLLISION;
    // Far outside the sprite's own box (a point at the position), inside the posed one.
    EXPECT_TRUE(skeleton->CollidesWithPoint(112, 62, true));
    EXPECT_EQ(BoxOf(skeleton), (std::vector<float>{100, 50, 114, 64}));
    EXPECT_EQ(skeleton->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_NE(skeleton->m_instanceFlags & INSTANCE_PRECISE_COLLISION, 0u) << "a posed box counts as precise";
    EXPECT_EQ(Collision_State().skeletonCollision, nullptr) << "the posing instance is put back";
    EXPECT_FALSE(skeleton->CollidesWithPoint(115, 62, true));

    // Without bounding polygons the box is the sprite's, computed as for any sprite.
    CInstance* plain = Place(AddSkeletonSprite(), 100002, 100, 50);
    EXPECT_FALSE(Instance_PoseSkeletonBox(plain));
    EXPECT_FALSE(plain->CollidesWithPoint(112, 62, false));
    EXPECT_EQ(BoxOf(plain), (std::vector<float>{100, 50, 101, 51}));

    // A destroyed instance never collides, however it is posed.
    skeleton->m_instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_FALSE(skeleton->CollidesWithPoint(101, 51, false));
}

// Inside the posed box the precise forms ask the triangles (when the sprite is precise) and the
// others answer from the box alone.
TEST_F(SkeletonInstanceCollision, PreciseShapeTestsAskTheBoundingPolygons) {
    CInstance* skeleton = Place(m_boxed, 100001, 100, 50);
    enum Shape { Point, Rectangle, Ellipse, Line };
    const struct {
        const char* what;
        Shape shape;
        float x1, y1, x2, y2;
        bool precise; // the answer of the precise form; the plain form is true for each
    } cases[] = {
        {"a point in A", Point, 101, 51, 0, 0, true},
        {"a point between the triangles", Point, 112, 52, 0, 0, false},
        {"a rectangle between the triangles", Rectangle, 111, 51, 113, 53, false},
        {"a rectangle whose diagonal crosses A", Rectangle, 102, 49, 106, 53, true},
        {"an ellipse between the triangles", Ellipse, 108, 50, 114, 54, false},
        {"an ellipse over B", Ellipse, 108, 58, 116, 66, true},
        {"a line between the triangles", Line, 105, 57, 113, 57, false},
        {"a line across A", Line, 102, 48, 102, 56, true},
    };
    auto test = [&](Shape shape, float x1, float y1, float x2, float y2, bool precise) {
        switch (shape) {
        case Point:
            return skeleton->CollidesWithPoint(x1, y1, precise);
        case Rectangle:
            return skeleton->CollidesWithRectangle(x1, y1, x2, y2, precise);
        case Ellipse:
            return skeleton->CollidesWithEllipse(x1, y1, x2, y2, precise);
        case Line:
            return skeleton->CollidesWithLine(x1, y1, x2, y2, precise);
        }
        return false;
    };
    for (const auto& c : cases) {
        SetPrecise(m_boxed, true);
        EXPECT_EQ(test(c.shape, c.x1, c.y1, c.x2, c.y2, true), c.precise) << c.what;
        EXPECT_TRUE(test(c.shape, c.x1, c.y1, c.x2, c.y2, false)) << c.what << ", not asked for precision";
        // The point test asks the sprite's kind: a sprite that is not precise answers from the box.
        SetPrecise(m_boxed, false);
        if (c.shape == Point) {
            EXPECT_TRUE(test(c.shape, c.x1, c.y1, c.x2, c.y2, true)) << c.what;
        }
    }
}

// The box is posed at the frame rate of the instance's own sprite (30 frames a second here, in a
// game running at 60), as its draw would pose it: frame 15 of the one-second walk is half a second,
// also while a query searches and the pose may run nobody's code.
TEST_F(SkeletonInstanceCollision, TheBoxIsPosedAtTheInstancesOwnFrameRate) {
    FrameTimer_SetFPS(&GameSpeedTimer, 60.0);
    CInstance* skeleton = Place(m_boxed, 100001, 100, 50);
    ASSERT_TRUE(Instance_PoseSkeletonBox(skeleton));
    skeleton->ImageIndex() = 15.0f;
    ASSERT_TRUE(Instance_PoseSkeletonBox(skeleton));
    EXPECT_FLOAT_EQ(TrackTime(*skeleton->GetSkeletonInstance()), 0.5f);

    // Inside a collision query's search no instance's code may run: the pose answers to nobody
    // but still counts at the sprite's rate.
    CInstance* searched = Place(m_boxed, 100002, 100, 50);
    ASSERT_TRUE(Instance_PoseSkeletonBox(searched));
    searched->ImageIndex() = 15.0f;
    Collision_State().query.busy = true;
    Collision_State().skeletonCollision = searched;
    EXPECT_EQ(SkeletonPose_Instance(), nullptr);
    Collision_State().skeletonCollision = nullptr;
    ASSERT_TRUE(Instance_PoseSkeletonBox(searched));
    Collision_State().query.busy = false;
    EXPECT_FLOAT_EQ(TrackTime(*searched->GetSkeletonInstance()), 0.5f);
    Collision_State().skeletonCollision = searched;
    EXPECT_EQ(SkeletonPose_Instance(), searched) << "outside a search the posed instance";
    Collision_State().skeletonCollision = nullptr;
    EXPECT_EQ(SkeletonPose_Instance(), nullptr) << "nothing posed, nothing drawn";
}

TEST_F(SkeletonInstanceCollision, APairWithASkeletonTestsItsPolygonsAgainstTheOthersMask) {
    // A 4 x 4 sprite with only the pixel at (col, row) set, precise.
    auto pixelSprite = [&](int col, int row) {
        std::vector<std::string> rows(4, "....");
        rows[static_cast<size_t>(row)][static_cast<size_t>(col)] = '#';
        return m_sprites.Add(rows);
    };
    const int32_t onB = pixelSprite(2, 2), offB = pixelSprite(3, 0);
    const int32_t plainBox = m_sprites.AddBox(4, 4, 0, 0, 3, 3, 0, 0);
    CInstance* skeleton = Place(m_boxed, 100001, 100, 50);
    const struct {
        const char* what;
        int32_t sprite;
        float x, y;
        bool skeletonPrecise;
        bool meets;
    } cases[] = {
        // Placed at (109, 59), the pixel lands on (111, 61), inside B, or on (112, 59), outside it.
        {"a set pixel inside B", onB, 109, 59, false, true},
        {"the only set pixel beside B", offB, 109, 59, false, false},
        {"only the skeleton's sprite precise", plainBox, 111, 51, true, false},
        {"neither precise: the boxes decide", plainBox, 111, 51, false, true},
        // The other's right edge half a pixel short of the skeleton's left: apart for two sprites,
        // not apart here, where the other's far edges get a margin of a whole pixel.
        {"the margin of one on the other's far edges", plainBox, 95.5f, 50, false, true},
        {"wholly beside", plainBox, 120, 70, false, false},
    };
    int32_t id = 100002;
    for (const auto& c : cases) {
        SetPrecise(m_boxed, c.skeletonPrecise);
        CInstance* other = Place(c.sprite, id++, c.x, c.y);
        EXPECT_EQ(Collision_Instance(skeleton, other, true), c.meets) << c.what;
        EXPECT_EQ(Collision_Instance(other, skeleton, true), c.meets) << c.what << ", the other way round";
        EXPECT_EQ(Collision_SkeletonPair(skeleton, other, false), !std::string(c.what).starts_with("wholly"))
            << c.what << ", without precision";
        other->m_instanceFlags |= INSTANCE_DESTROYED;
    }
    // With a mask of its own the skeleton is an ordinary sprite pair: its mask's box decides.
    CInstance* masked = Place(m_boxed, id++, 100, 50);
    masked->SetMaskIndex(plainBox);
    CInstance* beside = Place(plainBox, id++, 111, 51);
    SetPrecise(m_boxed, true);
    EXPECT_FALSE(Collision_Instance(masked, beside, true)) << "the mask's box ends at 104";
}

TEST_F(SkeletonInstanceCollision, TwoSkeletonsMeetWhereTheirPolygonsCross) {
    SetPrecise(m_boxed, true);
    CInstance* a = Place(m_boxed, 100001, 100, 50);
    const struct {
        const char* what;
        float x, y;
        bool meets;
    } cases[] = {
        {"the other's A crosses A's top edge", 103, 47, true},
        {"boxes overlap, triangles apart", 112, 52, false},
    };
    int32_t id = 100002;
    for (const auto& c : cases) {
        CInstance* b = Place(m_boxed, id++, c.x, c.y);
        EXPECT_EQ(Collision_Instance(a, b, true), c.meets) << c.what;
        EXPECT_EQ(Collision_Instance(b, a, true), c.meets) << c.what << ", the other way round";
        b->m_instanceFlags |= INSTANCE_DESTROYED;
    }
}

bool CollectPosedId(CInstance* instance, void* context) {
    static_cast<std::vector<int32_t>*>(context)->push_back(instance->i_id);
    return true;
}

std::vector<int32_t> PosedInTree(float left, float top, float right, float bottom) {
    std::vector<int32_t> ids;
    const float min[2] = {left, top}, max[2] = {right, bottom};
    if (Collision_State().tree != nullptr) Collision_State().tree->Search(min, max, CollectPosedId, &ids);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The dirty list files a skeleton under its posed box, and under its sprite's box when it has no
// polygons; the entry it had is gone either way.
TEST_F(SkeletonInstanceCollision, TheTreeHoldsThePosedBox) {
    Object_Find(m_object)->m_flags |= OBJECT_TYPE_COLLISION_PARTICIPANT;
    CInstance* boxed = Place(m_boxed, 100001, 0, 0);
    CInstance* plain = Place(AddSkeletonSprite(), 100002, 0, 0);
    for (CInstance* instance : {boxed, plain})
        CollisionTree_Insert(instance);
    CollisionTree_ProcessDirty();
    boxed->SetPosition(100, 50);
    plain->SetPosition(200, 50);
    EXPECT_TRUE(Collision_State().dirty.Holds(boxed));
    CollisionTree_ProcessDirty();
    EXPECT_TRUE(Collision_State().dirty.Empty());
    EXPECT_EQ(PosedInTree(113, 63, 113, 63), std::vector<int32_t>{100001});
    EXPECT_EQ(BoxOf(boxed), (std::vector<float>{100, 50, 114, 64}));
    EXPECT_EQ(boxed->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_EQ(PosedInTree(200.5f, 50.5f, 200.5f, 50.5f), std::vector<int32_t>{100002});
    EXPECT_EQ(PosedInTree(-1, -1, 2, 2), std::vector<int32_t>{}) << "neither is left where it stood";

    // A box that no longer poses (the polygons taken off) falls back to the sprite's.
    boxed->GetSkeletonInstance()->SetAttachment("boxA", nullptr, false);
    boxed->GetSkeletonInstance()->SetAttachment("boxB", nullptr, false);
    boxed->SetPosition(300, 50);
    CollisionTree_ProcessDirty();
    EXPECT_EQ(BoxOf(boxed), (std::vector<float>{300, 50, 301, 51}));
    EXPECT_EQ(PosedInTree(0, 0, 1000, 1000), (std::vector<int32_t>{100001, 100002}));
    EXPECT_EQ(PosedInTree(113, 63, 113, 63), std::vector<int32_t>{});
}

} // namespace
