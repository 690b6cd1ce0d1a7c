#include <cmath>
#include <cstring>
#include <string>

#include "assets/skeleton/bounds.h"
#include "assets/skeleton/skeleton_fixture.h"

namespace {

// Bones "arm" > "hand" and "tail" require a skin; so does the IK constraint "reach" (it turns
// "elbow" to "target" at (5, 5)). The transform constraint "copy" needs none, but its target is
// "arm": it acts only while the arm does. The skin "armed" lists "hand" (which brings its parent
// "arm") and "reach"; "reaching" lists only "reach". "body" (on the root) and "glove" (on the hand)
// are bounding boxes. "wave" keys the hand's rotation, the glove's colour and the reach's mix.
constexpr char kSkinRequirements[] = R"({"skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"},
            {"name": "arm", "parent": "root", "x": 10, "skin": true},
            {"name": "hand", "parent": "arm", "x": 5, "skin": true},
            {"name": "tail", "parent": "root", "x": -10, "skin": true},
            {"name": "elbow", "parent": "root", "length": 10},
            {"name": "target", "parent": "root", "x": 5, "y": 5},
            {"name": "follower", "parent": "root"}],
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}, {"name": "glove", "bone": "hand", "attachment": "glove"}],
  "ik": [{"name": "reach", "bones": ["elbow"], "target": "target", "skin": true}],
  "transform": [{"name": "copy", "bones": ["follower"], "target": "arm", "rotateMix": 0, "scaleMix": 0, "shearMix": 0}],
  "skins": [{"name": "default", "attachments": {
               "body": {"body": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 4, 0, 0, 4]}},
               "glove": {"glove": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 2, 0, 0, 2]}}}},
            {"name": "armed", "bones": ["hand"], "ik": ["reach"]},
            {"name": "reaching", "ik": ["reach"]}],
  "animations": {"wave": {
    "bones": {"hand": {"rotate": [{"time": 0, "angle": 30}]}},
    "slots": {"glove": {"color": [{"time": 0, "color": "ff000080"}]}},
    "ik": {"reach": [{"time": 0, "mix": 0.5}]}}}})";

class SkinRequirementsTest : public SkeletonTest {};

// Which bones and constraints act follows the skin set, each time it changes, and only what acts
// is posed, bounded and keyed.
TEST_F(SkinRequirementsTest, BonesAndConstraintsThatRequireASkinActOnlyUnderASkinThatListsThem) {
    Load(kSkinRequirements);
    const struct {
        const char* skin; // null: no skin
        bool arm, hand, tail, reach, copy;
    } cases[] = {
        {"armed", true, true, false, true, true},         {"default", false, false, false, false, false},
        {"reaching", false, false, false, true, false},   {nullptr, false, false, false, false, false},
        {"armed", true, true, false, true, true},
    };
    const SkAnimation* wave = SkSkeletonData_FindAnimation(data, "wave");
    ASSERT_NE(wave, nullptr);
    SkSlot* glove = SkSkeleton_FindSlot(skeleton, "glove");
    ASSERT_NE(glove, nullptr);
    SkIkConstraint* reach = SkSkeleton_FindIkConstraint(skeleton, "reach");
    ASSERT_NE(reach, nullptr);
    SkBounds* bounds = SkBounds_Create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin != nullptr ? c.skin : "no skin");
        ASSERT_TRUE(SkSkeleton_SetSkinByName(skeleton, c.skin));
        SkSkeleton_SetToSetupPose(skeleton);
        EXPECT_TRUE(Bone("root")->active);
        EXPECT_EQ(Bone("arm")->active, c.arm);
        EXPECT_EQ(Bone("hand")->active, c.hand);
        EXPECT_EQ(Bone("tail")->active, c.tail) << "no skin lists it";
        EXPECT_EQ(reach->active, c.reach);
        EXPECT_EQ(SkSkeleton_FindTransformConstraint(skeleton, "copy")->active, c.copy);

        SkAnimation_Apply(wave, skeleton, 0.0f, 1.0f, false);
        EXPECT_FLOAT_EQ(Bone("hand")->rotation, c.hand ? 30.0f : 0.0f) << "a bone's keys apply while it acts";
        EXPECT_FLOAT_EQ(glove->color.a, c.hand ? 128.0f / 255.0f : 1.0f) << "so do its slots' keys";
        EXPECT_FLOAT_EQ(reach->mix, c.reach ? 0.5f : 1.0f) << "and a constraint's keys while it acts";

        SkSkeleton_SetToSetupPose(skeleton);
        SkSkeleton_UpdateWorldTransform(skeleton);
        // The reach turns the elbow to the target; the copy moves the follower to the arm.
        EXPECT_NEAR(SkBone_GetWorldRotationX(Bone("elbow")), c.reach ? 45.0f : 0.0f, 1e-3f);
        EXPECT_NEAR(Bone("follower")->worldX, c.copy ? 10.0f : 0.0f, 1e-3f);
        if (c.hand) {
            EXPECT_NEAR(Bone("hand")->worldX, 15.0f, 1e-3f);
        }
        SkBounds_Update(bounds, skeleton, true);
        EXPECT_EQ(bounds->count, c.hand ? 2 : 1) << "the glove's box counts while its bone acts";
    }
    SkBounds_Dispose(bounds);
}

// A skeleton whose data requires no skin acts whole under any skin or none.
TEST_F(SkinRequirementsTest, WithoutRequirementsEverythingActs) {
    std::string json = kSkinRequirements;
    for (const char* mark : {R"(, "skin": true)", R"(, "skin": true)", R"(, "skin": true)", R"(, "skin": true)"}) {
        const size_t at = json.find(mark);
        ASSERT_NE(at, std::string::npos);
        json.erase(at, std::strlen(mark));
    }
    Load(json);
    for (const char* skin : {"default", "reaching", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(skin != nullptr ? skin : "no skin");
        ASSERT_TRUE(SkSkeleton_SetSkinByName(skeleton, skin));
        for (const SkBone* bone : skeleton->bones) EXPECT_TRUE(bone->active) << bone->data->name.c_str();
        EXPECT_TRUE(SkSkeleton_FindIkConstraint(skeleton, "reach")->active);
        SkSkeleton_UpdateWorldTransform(skeleton);
        EXPECT_NEAR(SkBone_GetWorldRotationX(Bone("elbow")), 45.0f, 1e-3f);
    }
}

// A skin's lists name what exists, in lists of names.
TEST_F(SkinRequirementsTest, ASkinListingWhatDoesNotExistIsRefused) {
    const struct {
        const char* from;
        const char* to;
        const char* error;
    } cases[] = {
        {R"("bones": ["hand"])", R"("bones": ["foot"])", "Skin armed: bone not found: foot"},
        {R"("bones": ["hand"], "ik": ["reach"])", R"("bones": ["hand"], "ik": ["grab"])",
         "Skin armed: IK constraint not found: grab"},
        {R"("reaching", "ik": ["reach"])", R"("reaching", "ik": ["reach"], "transform": ["paste"])",
         "Skin reaching: transform constraint not found: paste"},
        {R"("reaching", "ik": ["reach"])", R"("reaching", "ik": ["reach"], "path": ["road"])",
         "Skin reaching: path constraint not found: road"},
        {R"("bones": ["hand"])", R"("bones": "hand")", "Skin armed: its bones list is not a list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::string json = kSkinRequirements;
        const size_t at = json.find(c.from);
        ASSERT_NE(at, std::string::npos);
        json.replace(at, std::strlen(c.from), c.to);
        SkSkeletonJson* reader = SkSkeletonJson_Create(nullptr);
        SkSkeletonData* read = SkSkeletonJson_ReadData(reader, json.data(), json.size());
        EXPECT_EQ(read, nullptr);
        EXPECT_NE(std::strstr(reader->error, c.error), nullptr) << reader->error;
        SkSkeletonData_Dispose(read);
        SkSkeletonJson_Dispose(reader);
    }
}

} // namespace
