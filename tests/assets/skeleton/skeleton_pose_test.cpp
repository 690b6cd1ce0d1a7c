/*
 * Checks the world transforms of posed bones against the same result worked out separately with
 * glm matrices. Helper functions build a bone's local matrix and the frame its axes are measured
 * in for each transform mode, and the main test multiplies them down a chain of three bones. The
 * other tests check relations that must hold between the runtime's own results: the flip of the y
 * axis, local to world and back, and world to applied values and back. The last one checks lookup
 * by name.
 */
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>

#include "assets/skeleton/skeleton_fixture.h"

namespace {


// A bone's local transform, as a 3 x 3 affine matrix.
glm::mat3 Local(float x, float y, float rotation, float scaleX, float scaleY, float shearX, float shearY) {
    // The columns are the two axes and the origin. The x axis is turned by rotation + shearX and
    // the y axis by rotation + 90 + shearY, so shear moves each axis on its own: rotation 45 with
    // shears 10 and -5 puts them at 55 and 130 degrees.
    glm::mat3 m(1.0f);
    m[0] = glm::vec3(std::cos((rotation + shearX) * kTestDeg) * scaleX, std::sin((rotation + shearX) * kTestDeg) * scaleX, 0);
    m[1] = glm::vec3(std::cos((rotation + 90 + shearY) * kTestDeg) * scaleY, std::sin((rotation + 90 + shearY) * kTestDeg) * scaleY, 0);
    m[2] = glm::vec3(x, y, 1);
    return m;
}

glm::mat2 Linear(const glm::mat3& m) { return glm::mat2(glm::vec2(m[0]), glm::vec2(m[1])); }

glm::mat3 Affine(const glm::mat2& linear, glm::vec2 origin) {
    glm::mat3 m(1.0f);
    m[0] = glm::vec3(linear[0], 0);
    m[1] = glm::vec3(linear[1], 0);
    m[2] = glm::vec3(origin, 1);
    return m;
}

// What a child's axes are measured in, by transform mode, from the parent's world transform
// and the skeleton's scale matrix.
glm::mat2 AxesFrame(const std::string& mode, const glm::mat3& parent, const glm::mat2& skeletonScale) {
    const glm::mat2 world = Linear(parent);
    if (mode == "normal") return world;
    if (mode == "onlyTranslation") return skeletonScale;
    // The skeleton's scale is taken out first and multiplied back in at the end, so that a
    // mirrored skeleton is not mistaken for a mirrored parent.
    const glm::mat2 own = glm::inverse(skeletonScale) * world;
    if (mode == "noRotationOrReflection") {
        // Only the lengths of the parent's axes are kept, on the diagonal, which drops both their
        // direction and any mirroring.
        return skeletonScale * glm::mat2(glm::vec2(glm::length(own[0]), 0), glm::vec2(0, glm::length(own[1])));
    }
    const glm::vec2 x = glm::normalize(own[0]);
    float side = 1;
    // The y axis is rebuilt at a right angle to x, so the parent's shear is lost along with its
    // scale. The modes differ only for a mirrored parent. With axes (0, 2) and (3, 0) the
    // determinant is -6, x becomes (0, 1) and the right angle (-1, 0); noScale turns that to (1,
    // 0), the parent's side, and noScaleOrReflection leaves it.
    if (mode == "noScale" && glm::determinant(own) < 0) side = -1;
    return skeletonScale * glm::mat2(x, glm::vec2(-x.y, x.x) * side);
}

void ExpectBone(const SkBone* bone, const glm::mat3& world) {
    // glm indexes by column and then row, so a and c are compared with the first column, and b and
    // d with the second.
    EXPECT_NEAR(bone->a, world[0][0], 1e-4f);
    EXPECT_NEAR(bone->c, world[0][1], 1e-4f);
    EXPECT_NEAR(bone->b, world[1][0], 1e-4f);
    EXPECT_NEAR(bone->d, world[1][1], 1e-4f);
    EXPECT_NEAR(bone->worldX, world[2][0], 1e-3f);
    EXPECT_NEAR(bone->worldY, world[2][1], 1e-3f);
    EXPECT_NEAR(SkBone_GetWorldRotationX(bone), std::atan2(world[0][1], world[0][0]) / kTestDeg, 1e-3f);
    EXPECT_NEAR(SkBone_GetWorldScaleX(bone), glm::length(glm::vec2(world[0])), 1e-4f);
    EXPECT_NEAR(SkBone_GetWorldScaleY(bone), glm::length(glm::vec2(world[1])), 1e-4f);
}

// The root takes no mode, so the two arguments cover the two links of the chain. Uneven scales and
// shear on the bones keep the modes from giving the same result by chance.
std::string Chain(const std::string& middleMode, const std::string& tipMode) {
    return R"({"skeleton": {"spine": "3.8.99"}, "bones": [
        {"name": "root", "x": 10, "y": 5, "rotation": 30, "scaleX": 2, "scaleY": 1.25},
        {"name": "middle", "parent": "root", "length": 20, "x": 20, "y": -4, "rotation": 45, "scaleX": 1.5,
         "scaleY": 0.5, "shearX": 10, "shearY": -5, "transform": ")" + middleMode + R"("},
        {"name": "tip", "parent": "middle", "length": 8, "x": 15, "y": 3, "rotation": -20, "scaleX": 0.75,
         "shearY": 12, "transform": ")" + tipMode + R"("}]})";
}

class SkeletonPoseTest : public SkeletonTest {};

TEST_F(SkeletonPoseTest, AChainOfThreeBonesComposesTheirTransformsInEveryMode) {
    const char* kModes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale", "noScaleOrReflection"};
    const struct {
        float x, y, scaleX, scaleY;
        bool yDown;
    } kPlacings[] = {{0, 0, 1, 1, false}, {100, 50, 1, 1, false}, {100, 50, -1, 1, false}, {-30, 7, 2, -0.5f, false},
                     {100, 50, 1, 1, true},  {12, -40, -1.5f, 1, true}};
    for (const char* middleMode : kModes) {
        for (const char* tipMode : kModes) {
            for (const auto& placing : kPlacings) {
                SCOPED_TRACE(std::string(middleMode) + " / " + tipMode + " at " + std::to_string(placing.x) + "," +
                             std::to_string(placing.scaleX) + (placing.yDown ? " y down" : ""));
                // Every combination loads a new skeleton, so the last one is freed and its
                // pointers cleared first.
                TearDown();
                skeleton = nullptr;
                data = nullptr;
                atlas = nullptr;
                Load(Chain(middleMode, tipMode));
                // Set on every pass, false included, so that no pass takes over the direction of
                // the one before. It has to come before the world transforms are computed.
                SkeletonRuntime_SetYDown(placing.yDown);
                skeleton->x = placing.x;
                skeleton->y = placing.y;
                skeleton->scaleX = placing.scaleX;
                skeleton->scaleY = placing.scaleY;
                SkSkeleton_UpdateWorldTransform(skeleton);

                // Y down acts as a negated y scale and leaves the skeleton's position alone. At
                // 100, 50 with scale 1 the root, placed at 10, 5, lands on 110, 55 with y up and
                // on 110, 45 with y down.
                const glm::mat2 scale(glm::vec2(placing.scaleX, 0), glm::vec2(0, placing.yDown ? -placing.scaleY : placing.scaleY));
                const glm::mat3 root = Affine(scale, glm::vec2(placing.x, placing.y)) * Local(10, 5, 30, 2, 1.25f, 0, 0);
                const glm::mat3 middleLocal = Local(20, -4, 45, 1.5f, 0.5f, 10, -5);
                // The mode changes only the axes; the origin goes through the parent's full world
                // transform in every mode. The tip below builds on this expected matrix, not on
                // the bone the runtime computed.
                const glm::mat3 middle = Affine(AxesFrame(middleMode, root, scale) * Linear(middleLocal),
                                                glm::vec2(root * glm::vec3(20, -4, 1)));
                const glm::mat3 tipLocal = Local(15, 3, -20, 0.75f, 1, 0, 12);
                const glm::mat3 tip = Affine(AxesFrame(tipMode, middle, scale) * Linear(tipLocal),
                                             glm::vec2(middle * glm::vec3(15, 3, 1)));
                ExpectBone(Bone("root"), root);
                ExpectBone(Bone("middle"), middle);
                ExpectBone(Bone("tip"), tip);
                EXPECT_EQ(SkSkeleton_GetRootBone(skeleton), Bone("root"));
            }
        }
    }
}

TEST_F(SkeletonPoseTest, YDownFlipsWorldY) {
    Load(Chain("normal", "normal"));
    SkSkeleton_UpdateWorldTransform(skeleton);
    // Copied out because the second update writes to the same bones. A plain change of sign is
    // enough only because the skeleton stands at y 0; elsewhere the flip would be about its own y.
    const float upX = Bone("tip")->worldX, upY = Bone("tip")->worldY, upRotation = SkBone_GetWorldRotationX(Bone("tip"));
    SkeletonRuntime_SetYDown(true);
    SkSkeleton_UpdateWorldTransform(skeleton);
    EXPECT_NEAR(Bone("tip")->worldX, upX, 1e-4f);
    EXPECT_NEAR(Bone("tip")->worldY, -upY, 1e-4f);
    EXPECT_NEAR(SkBone_GetWorldRotationX(Bone("tip")), -upRotation, 1e-3f);
}

TEST_F(SkeletonPoseTest, WorldToLocalInvertsLocalToWorld) {
    Load(Chain("noScale", "normal"));
    skeleton->x = 7;
    // A mirrored skeleton gives the bones' matrices a negative determinant, which the inverse has
    // to handle too.
    skeleton->scaleX = -1;
    SkSkeleton_UpdateWorldTransform(skeleton);
    const float kPoints[][2] = {{0, 0}, {10, -3}, {-250.5f, 1000}, {0.001f, 42}};
    for (const char* name : {"root", "middle", "tip"}) {
        const SkBone* bone = Bone(name);
        for (const auto& point : kPoints) {
            float worldX, worldY, localX, localY;
            SkBone_LocalToWorld(bone, point[0], point[1], &worldX, &worldY);
            SkBone_WorldToLocal(bone, worldX, worldY, &localX, &localY);
            // The tolerance grows with the coordinate, as float error does: about 0.001 near 0 and
            // about 1 at 1000.
            EXPECT_NEAR(localX, point[0], 1e-3f * (1 + std::fabs(point[0])));
            EXPECT_NEAR(localY, point[1], 1e-3f * (1 + std::fabs(point[1])));
        }
    }
}

TEST_F(SkeletonPoseTest, AppliedValuesTakenBackFromTheWorldGiveTheSameWorld) {
    Load(Chain("normal", "noRotationOrReflection"));
    skeleton->scaleY = -1;
    SkSkeleton_UpdateWorldTransform(skeleton);
    for (const char* name : {"middle", "tip"}) {
        SkBone* bone = Bone(name);
        // Kept as copies because the recomputation below writes over these same fields.
        const float a = bone->a, b = bone->b, c = bone->c, d = bone->d, x = bone->worldX, y = bone->worldY;
        // The applied values are worked out from the world transform and may differ from the ones
        // in the text, so only the world they lead back to is compared. The middle bone goes first
        // because the tip is measured against it.
        SkBone_UpdateAppliedTransform(bone);
        SkBone_UpdateWorldTransformWith(bone, bone->ax, bone->ay, bone->arotation, bone->ascaleX, bone->ascaleY,
                                        bone->ashearX, bone->ashearY);
        EXPECT_NEAR(bone->a, a, 1e-4f);
        EXPECT_NEAR(bone->b, b, 1e-4f);
        EXPECT_NEAR(bone->c, c, 1e-4f);
        EXPECT_NEAR(bone->d, d, 1e-4f);
        EXPECT_NEAR(bone->worldX, x, 1e-3f);
        EXPECT_NEAR(bone->worldY, y, 1e-3f);
    }
}

TEST_F(SkeletonPoseTest, FindsBonesAndSlotsByName) {
    // This text has no skeleton header and so no version, and it still loads.
    Load(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root"}],
             "slots": [{"name": "hand", "bone": "arm"}]})");
    EXPECT_EQ(SkSkeleton_FindBone(skeleton, "arm")->parent, SkSkeleton_FindBone(skeleton, "root"));
    EXPECT_EQ(SkSkeleton_FindBone(skeleton, "leg"), nullptr);
    ASSERT_NE(SkSkeleton_FindSlot(skeleton, "hand"), nullptr);
    EXPECT_EQ(SkSkeleton_FindSlot(skeleton, "hand")->bone, SkSkeleton_FindBone(skeleton, "arm"));
    EXPECT_EQ(SkSkeleton_FindSlot(skeleton, "foot"), nullptr);
}

} // namespace
