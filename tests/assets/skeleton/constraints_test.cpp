/*
 * Checks how inverse kinematics, transform and path constraints move bones, by loading a small
 * JSON skeleton, running one world update and comparing the result with geometry worked out
 * separately. The expected values come from the law of cosines, a small matrix type, a cubic curve
 * and a finely stepped arc length. The fixture holds a single skeleton, so tests that load several
 * tear it down and clear its pointers before each load. Settings that affect the solution, such as
 * the direction of y, have to be in place before the update.
 */
#include <cmath>
#include <string>

#include "assets/skeleton/skeleton_fixture.h"

namespace {


class SkeletonConstraintTest : public SkeletonTest {};

// Compares the bone's world rotation with the direction from its origin to the point. kTestDeg is
// radians per degree, so dividing by it gives degrees. Full turns are not folded away, so the
// direction should stay clear of 180 degrees.
void ExpectPointsAlong(const SkBone* bone, float x, float y) {
    const float angle = std::atan2(y - bone->worldY, x - bone->worldX);
    EXPECT_NEAR(SkBone_GetWorldRotationX(bone), angle / kTestDeg, 1e-3f);
}

TEST_F(SkeletonConstraintTest, OneBoneIkTurnsTheBoneTowardItsTarget) {
    const struct {
        float mix;
        bool yDown;
        float expected; // world rotation
    } kCases[] = {{1, false, 45}, {0.5f, false, 22.5f}, {1, true, -45}, {0, false, 0}};
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.mix);
        TearDown();
        data = nullptr;
        skeleton = nullptr;
        Load(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 10},
                 {"name": "target", "parent": "root", "x": 5, "y": 5}],
                 "ik": [{"name": "reach", "bones": ["arm"], "target": "target", "mix": )" + std::to_string(test.mix) + "}]}");
        // The call takes no skeleton, so the setting outlives the one loaded here. Setting it in
        // every case keeps the y-down case from affecting the one after it, and the last case
        // leaves it off.
        SkeletonRuntime_SetYDown(test.yDown);
        SkSkeleton_UpdateWorldTransform(skeleton);
        EXPECT_NEAR(SkBone_GetWorldRotationX(Bone("arm")), test.expected, 1e-3f);
        // A partial mix stops short of the target: 0.5 turns the arm 22.5 of the 45 degrees.
        if (test.mix == 1) ExpectPointsAlong(Bone("arm"), Bone("target")->worldX, Bone("target")->worldY);
    }
}

TEST_F(SkeletonConstraintTest, TwoBoneIkBendsTheElbowToTheSideAskedAndReachesTheTarget) {
    for (bool bendPositive : {true, false}) {
        SCOPED_TRACE(bendPositive);
        TearDown();
        data = nullptr;
        skeleton = nullptr;
        Load(std::string(R"({"bones": [{"name": "root"}, {"name": "upper", "parent": "root", "length": 10},
                 {"name": "lower", "parent": "upper", "x": 10, "length": 10},
                 {"name": "target", "parent": "root", "x": 12, "y": 6}],
                 "ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "target", "bendPositive": )") +
             (bendPositive ? "true" : "false") + "}]}");
        SkSkeleton_UpdateWorldTransform(skeleton);
        // Law of cosines: the elbow stands off the shoulder-target line by angle A.
        const float d = std::sqrt(12.0f * 12 + 6 * 6);
        // d is about 13.42 and the angle about 47.9 degrees, while the target lies at 26.6
        // degrees. A positive bend puts the elbow at 26.6 - 47.9 = -21.3 degrees, near (9.3,
        // -3.6), and a negative one on the other side of the line at 74.4.
        const float a = std::acos((10.0f * 10 + d * d - 10 * 10) / (2 * 10 * d));
        const float elbowAngle = std::atan2(6.0f, 12.0f) + (bendPositive ? -a : a);
        const SkBone* lower = Bone("lower");
        EXPECT_NEAR(lower->worldX, 10 * std::cos(elbowAngle), 1e-3f);
        EXPECT_NEAR(lower->worldY, 10 * std::sin(elbowAngle), 1e-3f);
        float tipX, tipY;
        // The lower bone has length 10, so its local point (10, 0) is the tip that must meet the
        // target.
        SkBone_LocalToWorld(lower, 10, 0, &tipX, &tipY);
        EXPECT_NEAR(tipX, 12, 1e-3f);
        EXPECT_NEAR(tipY, 6, 1e-3f);
        // A positive bend turns the lower bone counter-clockwise from the upper one.
        const float bend = SkBone_GetWorldRotationX(lower) - SkBone_GetWorldRotationX(Bone("upper"));
        // The bend is about 95.7 degrees either way, with the sign following the flag; reaching
        // the target alone would not tell the two solutions apart.
        EXPECT_GT(bendPositive ? bend : -bend, 0);
    }
}

TEST_F(SkeletonConstraintTest, TwoBoneIkOutOfReachStretchesTheArmStraightAtTheTarget) {
    Load(R"({"bones": [{"name": "root"}, {"name": "upper", "parent": "root", "length": 10},
             {"name": "lower", "parent": "upper", "x": 10, "rotation": 40, "length": 10},
             {"name": "target", "parent": "root", "x": 0, "y": 50}],
             "ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "target"}]})");
    SkSkeleton_UpdateWorldTransform(skeleton);
    EXPECT_NEAR(SkBone_GetWorldRotationX(Bone("upper")), 90, 1e-3f);
    EXPECT_NEAR(SkBone_GetWorldRotationX(Bone("lower")), 90, 1e-3f);
    // The elbow is still 10 from the shoulder: without the stretch flag the arm points at the
    // target 50 away but does not grow, and the set-up turn of 40 is removed.
    EXPECT_NEAR(Bone("lower")->worldY, 10, 1e-3f);
}

TEST_F(SkeletonConstraintTest, OneBoneIkScalesTheBoneToItsTargetWhenCompressOrStretchIsOn) {
    // A bone of length 10 aimed at a target at distance d: with its flag on it is scaled by
    // (d / 10 - 1) mix + 1, on both axes when uniform.
    const struct {
        // A piece of JSON pasted in after the mix; when it is empty, the comma before it must be
        // left out as well.
        const char* flags;
        float distance, mix;
        float scaleX, scaleY;
    } kCases[] = {
        {R"("stretch": true)", 25, 1, 2.5f, 1},
        {R"("stretch": true)", 25, 0.5f, 1.75f, 1},
        {R"("stretch": true, "uniform": true)", 25, 1, 2.5f, 2.5f},
        {R"("stretch": true)", 6, 1, 1, 1},       // near: stretch alone leaves it
        {R"("compress": true)", 6, 1, 0.6f, 1},
        {R"("compress": true, "uniform": true)", 6, 1, 0.6f, 0.6f},
        {R"("compress": true)", 25, 1, 1, 1},     // far: compress alone leaves it
        {"", 25, 1, 1, 1},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(std::string(test.flags) + " " + std::to_string(test.distance) + " " + std::to_string(test.mix));
        TearDown();
        data = nullptr;
        skeleton = nullptr;
        const float tx = test.distance * std::cos(30 * kTestDeg), ty = test.distance * std::sin(30 * kTestDeg);
        Load(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "length": 10},
                 {"name": "target", "parent": "root", "x": )" + std::to_string(tx) + R"(, "y": )" + std::to_string(ty) + R"(}],
                 "ik": [{"name": "reach", "bones": ["arm"], "target": "target", "mix": )" + std::to_string(test.mix) +
             (test.flags[0] ? ", " : "") + test.flags + "}]}");
        SkSkeleton_UpdateWorldTransform(skeleton);
        // For distance 25 and mix 0.5 this is (2.5 - 1) * 0.5 + 1 = 1.75. Scale and rotation are
        // mixed separately, so the same case turns only 15 of the 30 degrees.
        EXPECT_NEAR(SkBone_GetWorldScaleX(Bone("arm")), test.scaleX, 1e-4f);
        EXPECT_NEAR(SkBone_GetWorldScaleY(Bone("arm")), test.scaleY, 1e-4f);
        EXPECT_NEAR(SkBone_GetWorldRotationX(Bone("arm")), 30 * test.mix, 1e-3f);
    }
}

// The world matrix of a bone given its parent's: W = P R(rotation) S(scaleX, scaleY).
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, x = 0, y = 0;
    // Builds the child's local matrix from rotation in degrees and scale, then multiplies it by
    // this one on the left. The child's position goes through this matrix too, so a parent's scale
    // moves its children. With 90 degrees and x scale 2.5 on the parent, a child at (10, 0) lands
    // at (0, 25).
    Affine2 Then(float px, float py, float rotation, float scaleX, float scaleY) const {
        const float cs = std::cos(rotation * kTestDeg), sn = std::sin(rotation * kTestDeg);
        const float la = cs * scaleX, lb = -sn * scaleY, lc = sn * scaleX, ld = cs * scaleY;
        return {a * la + b * lc, a * lb + b * ld, c * la + d * lc, c * lb + d * ld, a * px + b * py + x, c * px + d * py + y};
    }
    void Apply(float px, float py, float* wx, float* wy) const {
        *wx = a * px + b * py + x;
        *wy = c * px + d * py + y;
    }
};

TEST_F(SkeletonConstraintTest, TwoBoneIkStretchesTheParentToReachATargetOutOfReach) {
    // Upper and lower of length 10 (the lower turned 40 at set-up), the target 50 straight up: the
    // arm straightens toward it and the upper bone is lengthened by (50 / 20 - 1) mix + 1 along
    // its x axis, which the lower inherits. Compress means nothing to a pair: it bends instead.
    const struct {
        const char* flags;
        float mix;
        float targetY;
    } kCases[] = {
        {R"("stretch": true)", 1, 50},
        {R"("stretch": true)", 0.5f, 50},
        {R"("stretch": true, "compress": true)", 1, 50},
        {R"("stretch": true)", 1, 15}, // within reach: it only bends
        {R"("compress": true)", 1, 15},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(std::string(test.flags) + " " + std::to_string(test.mix) + " " + std::to_string(test.targetY));
        TearDown();
        data = nullptr;
        skeleton = nullptr;
        Load(R"({"bones": [{"name": "root"}, {"name": "upper", "parent": "root", "length": 10},
                 {"name": "lower", "parent": "upper", "x": 10, "rotation": 40, "length": 10},
                 {"name": "target", "parent": "root", "y": )" + std::to_string(test.targetY) + R"(}],
                 "ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "target", "mix": )" +
             std::to_string(test.mix) + ", " + test.flags + "}]}");
        SkSkeleton_UpdateWorldTransform(skeleton);
        const SkBone* upper = Bone("upper");
        const SkBone* lower = Bone("lower");
        float tipX, tipY;
        SkBone_LocalToWorld(lower, 10, 0, &tipX, &tipY);
        // The two bones reach 10 + 10 = 20, so only targets beyond that can lengthen the arm.
        if (test.targetY > 20) {
            // Straight: the upper turns 0 -> 90 and the lower 40 -> 0 in its parent, both by mix.
            const float s = (test.targetY / 20 - 1) * test.mix + 1;
            // Mix 0.5 with the target at 50 gives s = 1.75, the upper bone at 45 degrees and the
            // lower still turned 20 in its parent. The tip then misses the target, which is why
            // its height is compared with the target's only at mix 1, where 2.5 * 20 = 50.
            const Affine2 upperWorld = Affine2{}.Then(0, 0, 90 * test.mix, s, 1);
            const Affine2 lowerWorld = upperWorld.Then(10, 0, 40 * (1 - test.mix), 1, 1);
            float wantX, wantY;
            lowerWorld.Apply(10, 0, &wantX, &wantY);
            EXPECT_NEAR(upper->ascaleX, s, 1e-4f);
            EXPECT_NEAR(tipX, wantX, 1e-3f);
            EXPECT_NEAR(tipY, wantY, 1e-3f);
            EXPECT_NEAR(lower->worldX, lowerWorld.x, 1e-3f);
            EXPECT_NEAR(lower->worldY, lowerWorld.y, 1e-3f);
            if (test.mix == 1) {
                EXPECT_NEAR(tipY, test.targetY, 1e-3f);
            }
        } else {
            // Covers both a stretch flag with the target in reach and a compress flag: the scale
            // stays 1 and the elbow bends until the tip is at the target.
            EXPECT_NEAR(upper->ascaleX, 1, 1e-6f);
            EXPECT_NEAR(SkBone_GetWorldScaleX(lower), 1, 1e-5f);
            EXPECT_NEAR(tipX, 0, 1e-3f);
            EXPECT_NEAR(tipY, test.targetY, 1e-3f);
        }
    }
}

TEST_F(SkeletonConstraintTest, TwoBoneIkSoftnessEasesTheArmStraightNearFullReach) {
    // Reach 20, softness 4: a target d away, past 16 by p, is met at 16 + 4 (x - x^2 / 4), x = p / 4
    // up to 2, on the line to the target; nearer targets are met exactly.
    const float kDistances[] = {12, 16, 17, 19, 22.5f, 24, 30};
    // The distances cover each range: 12 and 16 are met exactly, 17 is met at 16.9375 and 19 at
    // 18.4375, and from 24 on the arm is straight at 20.
    for (const float distance : kDistances) {
        SCOPED_TRACE(distance);
        TearDown();
        data = nullptr;
        skeleton = nullptr;
        const float angle = 30 * kTestDeg;
        Load(R"({"bones": [{"name": "root"}, {"name": "upper", "parent": "root", "length": 10},
                 {"name": "lower", "parent": "upper", "x": 10, "rotation": 20, "length": 10},
                 {"name": "target", "parent": "root", "x": )" + std::to_string(distance * std::cos(angle)) +
             R"(, "y": )" + std::to_string(distance * std::sin(angle)) + R"(}],
                 "ik": [{"name": "reach", "bones": ["upper", "lower"], "target": "target", "softness": 4}]})");
        SkSkeleton_UpdateWorldTransform(skeleton);
        float want = distance;
        if (distance > 16) {
            // The parabola peaks at x = 2, where the arm reaches 20. Without the cap it would fall
            // again: distance 30 gives x = 3.5 and a reach of 17.75. Its slope is 1 at distance 16
            // and 0 at 24, so the curve joins both neighbouring ranges smoothly.
            const float x = std::min((distance - 16) / 4, 2.0f);
            want = 16 + 4 * (x - x * x / 4);
        }
        float tipX, tipY;
        SkBone_LocalToWorld(Bone("lower"), 10, 0, &tipX, &tipY);
        EXPECT_NEAR(std::sqrt(tipX * tipX + tipY * tipY), want, 2e-3f);
        EXPECT_NEAR(std::atan2(tipY, tipX), angle, 1e-4f);
        EXPECT_NEAR(SkBone_GetWorldScaleX(Bone("upper")), 1, 1e-5f);
    }
}

TEST_F(SkeletonConstraintTest, ATransformConstraintMixesHalfOfTheTargetsRotation) {
    Load(R"({"bones": [{"name": "root"}, {"name": "leader", "parent": "root", "rotation": 60, "x": 4},
             {"name": "follower", "parent": "root", "rotation": 10, "x": -3, "y": 2},
             {"name": "child", "parent": "follower", "x": 5}],
             "transform": [{"name": "half", "bones": ["follower"], "target": "leader",
                            "rotateMix": 0.5, "translateMix": 0, "scaleMix": 0, "shearMix": 0}]})");
    SkSkeleton_UpdateWorldTransform(skeleton);
    // Half of the way from the follower's 10 degrees to the leader's 60. The other mixes are 0, so
    // the position checked next must not move.
    EXPECT_NEAR(SkBone_GetWorldRotationX(Bone("follower")), 35, 1e-3f);
    EXPECT_NEAR(Bone("follower")->worldX, -3, 1e-4f);
    EXPECT_NEAR(Bone("follower")->worldY, 2, 1e-4f);
    // What hangs on the follower follows it.
    EXPECT_NEAR(Bone("child")->worldX, -3 + 5 * std::cos(35 * kTestDeg), 1e-3f);
    EXPECT_NEAR(Bone("child")->worldY, 2 + 5 * std::sin(35 * kTestDeg), 1e-3f);
    // The applied local rotation has to be brought in line with the new world rotation; the two
    // are equal here because the root is not turned.
    EXPECT_NEAR(Bone("follower")->arotation, 35, 1e-3f);
}

struct Cubic {
    float x[4], y[4];
    // Weights the four control points by the cubic Bernstein polynomials. At t = 0.5 the weights
    // are 1/8, 3/8, 3/8 and 1/8, which puts the curved test path at (18.125, 18.75).
    void At(float t, float* px, float* py) const {
        const float u = 1 - t;
        *px = u * u * u * x[0] + 3 * u * u * t * x[1] + 3 * u * t * t * x[2] + t * t * t * x[3];
        *py = u * u * u * y[0] + 3 * u * u * t * y[1] + 3 * u * t * t * y[2] + t * t * t * y[3];
    }
    // Uses the curve's derivative, so it needs a point where that is not zero. At the middle of
    // the curved path it is (48.75, 7.5), about 8.7 degrees.
    float TangentAngle(float t) const {
        const float u = 1 - t;
        const float dx = 3 * u * u * (x[1] - x[0]) + 6 * u * t * (x[2] - x[1]) + 3 * t * t * (x[3] - x[2]);
        const float dy = 3 * u * u * (y[1] - y[0]) + 6 * u * t * (y[2] - y[1]) + 3 * t * t * (y[3] - y[2]);
        return std::atan2(dy, dx);
    }
};

// Writes a skeleton with one rider on a path of one cubic. The path has six vertices: the four
// control points, with a (0, 0) handle before the first and after the last that a single open
// curve does not use.
std::string PathSkeleton(const Cubic& c, bool constantSpeed) {
    char vertices[512];
    std::snprintf(vertices, sizeof vertices, "[0, 0, %g, %g, %g, %g, %g, %g, %g, %g, 0, 0]", c.x[0], c.y[0], c.x[1],
                  c.y[1], c.x[2], c.y[2], c.x[3], c.y[3]);
    // The rider starts off the path and turned 33 degrees, so a constraint that did nothing would
    // fail the position and rotation checks. The stored length of 100 is not the curve's real
    // length.
    return std::string(R"({"bones": [{"name": "root"}, {"name": "rider", "parent": "root", "x": -7, "rotation": 33, "length": 3}],
        "slots": [{"name": "track", "bone": "root", "attachment": "line"}],
        "skins": [{"name": "default", "attachments": {"track": {"line": {"type": "path", "vertexCount": 6,
            "lengths": [100], "constantSpeed": )") +
           (constantSpeed ? "true" : "false") + R"(, "vertices": )" + vertices + R"(}}}}],
        "path": [{"name": "ride", "bones": ["rider"], "target": "track", "position": 0.5}]})";
}

TEST_F(SkeletonConstraintTest, APathConstraintPlacesTheBoneHalfwayAlongAStraightAndACurvedPath) {
    const Cubic kStraight{{0, 10, 20, 30}, {0, 0, 0, 0}};
    const Cubic kCurved{{0, 5, 30, 40}, {0, 20, 30, 0}};
    for (const Cubic* curve : {&kStraight, &kCurved}) {
        TearDown();
        data = nullptr;
        skeleton = nullptr;
        // The export's lengths: one curve, so half of its length is its parameter 0.5.
        Load(PathSkeleton(*curve, false));
        SkSkeleton_UpdateWorldTransform(skeleton);
        float x, y;
        curve->At(0.5f, &x, &y);
        const SkBone* rider = Bone("rider");
        EXPECT_NEAR(rider->worldX, x, 1e-3f);
        EXPECT_NEAR(rider->worldY, y, 1e-3f);
        // The rotation must follow the path's tangent, replacing the rider's own 33 degrees.
        EXPECT_NEAR(SkBone_GetWorldRotationX(rider), curve->TangentAngle(0.5f) / kTestDeg, 1e-2f);
    }
    // Constant speed on the straight path: the middle of the line.
    TearDown();
    data = nullptr;
    skeleton = nullptr;
    Load(PathSkeleton(kStraight, true));
    SkSkeleton_UpdateWorldTransform(skeleton);
    // The line is 30 long whatever the stored 100 says, so half of its measured length is 15.
    EXPECT_NEAR(Bone("rider")->worldX, 15, 1e-3f);
    EXPECT_NEAR(Bone("rider")->worldY, 0, 1e-3f);
}

TEST_F(SkeletonConstraintTest, AConstantSpeedPathMeasuresArcLength) {
    const Cubic kCurved{{0, 5, 30, 40}, {0, 20, 30, 0}};
    Load(PathSkeleton(kCurved, true));
    SkSkeleton_UpdateWorldTransform(skeleton);
    // Half the arc length, measured finely here.
    const int kSteps = 20000;
    // Sums 20000 tiny chords in double, as adding them up in float would lose precision.
    double total = 0;
    float lastX = 0, lastY = 0;
    for (int i = 1; i <= kSteps; ++i) {
        float x, y;
        kCurved.At(static_cast<float>(i) / kSteps, &x, &y);
        total += std::hypot(x - lastX, y - lastY);
        lastX = x;
        lastY = y;
    }
    double run = 0;
    float halfX = 0, halfY = 0;
    // The second walk has to begin at the curve's start again, since the first ended at (40, 0).
    // It stops at the first sample where the run reaches half the total, so it overshoots by less
    // than one chord.
    lastX = lastY = 0;
    for (int i = 1; i <= kSteps && run < total / 2; ++i) {
        float x, y;
        kCurved.At(static_cast<float>(i) / kSteps, &x, &y);
        run += std::hypot(x - lastX, y - lastY);
        lastX = halfX = x;
        lastY = halfY = y;
    }
    EXPECT_NEAR(Bone("rider")->worldX, halfX, 0.05f);
    EXPECT_NEAR(Bone("rider")->worldY, halfY, 0.05f);
}

} // namespace
