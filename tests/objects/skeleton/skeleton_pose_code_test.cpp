// Code that runs while a skeleton is posed (the instance's "Animation Event" for each key the pose
// passes, then its "Animation Update") changing the instance's sprite, destroying it or changing
// its skeleton. The sanitizer builds see any read of a state or its data freed under the pose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/sprites/sprite_table.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_state.h"
#include "objects/events/event_context.h"
#include "objects/instances/draw_instance.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_commands.h"
#include "objects/skeleton/skeleton_fixture.h"
#include "objects/skeleton/skeleton_room_fixture.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_routine.h"
#include "support/vm_fixture.h"

namespace {

// What the code does, in which event, the first time that event runs.
enum class PoseCode { SpriteToBitmap, SpriteToSkeleton, Destroy, AnimationSet, AnimationClear, SpriteDelete };

struct PoseCodePlan {
    PoseCode code = PoseCode::Destroy;
    int32_t subtype = -1; // the event that does it
    bool done = false;
    int32_t bitmap = -1, otherSkeleton = -1;
    std::vector<int32_t> heard; // the subtypes of the events that ran, in order
};
PoseCodePlan g_poseCode;

BUILTIN(TestSkeletonPoseCode, 0) {
    auto* instance = static_cast<CInstance*>(self);
    g_poseCode.heard.push_back(CurrentEvent.number);
    if (g_poseCode.done || CurrentEvent.number != g_poseCode.subtype) return;
    g_poseCode.done = true;
    switch (g_poseCode.code) {
    case PoseCode::SpriteToBitmap:
        instance->SetSpriteIndex(g_poseCode.bitmap);
        break;
    case PoseCode::SpriteToSkeleton:
        instance->SetSpriteIndex(g_poseCode.otherSkeleton);
        break;
    case PoseCode::Destroy:
        Command_InstanceDestroy(instance);
        break;
    case PoseCode::AnimationSet:
        instance->GetSkeletonInstance()->SetAnimation("run", instance);
        break;
    case PoseCode::AnimationClear:
        instance->GetSkeletonInstance()->ClearTrack(0);
        break;
    case PoseCode::SpriteDelete:
        Sprite_Delete(instance->i_spriteindex);
        break;
    }
}

std::string PoseCodeSource() {
    int32_t index;
    if (!Function_Find("test_skeleton_pose_code", &index)) {
        RegisterTestBuiltins();
        Function_Add("test_skeleton_pose_code", TestSkeletonPoseCode, 0);
    }
    return WithTestVariables("code on_pose {\n call test_skeleton_pose_code 0\n popz.v\n exit\n}\n"
                             "object obj_posed {\n event 7 59 on_pose\n event 7 58 on_pose\n}\n");
}

// Instances of obj_posed in a current room, each showing the arm with two bounding triangles as
// a sprite of its own.
class SkeletonPoseCode : public SkeletonRoomFixture {
protected:
    SkeletonPoseCode() : SkeletonRoomFixture(PoseCodeSource()) {}
    void SetUp() override {
        SkeletonRoomFixture::SetUp();
        Collision_ResetState();
        g_poseCode = PoseCodePlan{};
        g_poseCode.bitmap = m_sprites.Add({"##", "##"});
        g_poseCode.otherSkeleton = AddSkeletonSprite();
    }
    void TearDown() override {
        Collision_ResetState();
        g_poseCode = PoseCodePlan{};
        SkeletonRoomFixture::TearDown();
    }
    CInstance* Add(int32_t id) { return AddShowing(0, id, AddSkeletonSprite(true, BoxedArmSkeleton()), 100.0f, 50.0f); }
};

// Posed from frame 0 to 27, the walk passes its three keys ("step", "step", "land"), each an
// Animation Event (59), then the Animation Update (58) runs. Whatever the code of one of them does,
// the pose reads nothing freed, and:
// - a sprite change or the sprite deleted lets go of the posed skeleton: no later event of that
//   pose runs, the posed box is not the instance's (its new sprite's box is due), and the instance
//   shows its new sprite's state (a fresh one at frame 0 for another skeleton, none for a bitmap or
//   a deleted sprite);
// - a destroyed instance keeps its skeleton to the end of the pose, and then collides with nothing;
// - an animation set in an event starts counting from its own first frame; a cleared track leaves
//   the instance showing no animation.
// Both ways an instance is posed with its code: for a collision test (its box) and as the instance
// being drawn.
TEST_F(SkeletonPoseCode, CodeRunByAPoseMayLetGoOfTheSkeleton) {
    struct Case {
        const char* name;
        PoseCode code;
        int32_t subtype;
        std::vector<int32_t> heard;
        bool keepsState; // the instance keeps the state that was posed
    };
    const std::vector<int32_t> all = {59, 59, 59, 58};
    const Case cases[] = {
        {"bitmap in the first key", PoseCode::SpriteToBitmap, 59, {59}, false},
        {"bitmap in the update", PoseCode::SpriteToBitmap, 58, all, false},
        {"other skeleton in the first key", PoseCode::SpriteToSkeleton, 59, {59}, false},
        {"other skeleton in the update", PoseCode::SpriteToSkeleton, 58, all, false},
        {"destroyed in the first key", PoseCode::Destroy, 59, all, true},
        {"destroyed in the update", PoseCode::Destroy, 58, all, true},
        {"animation set in the first key", PoseCode::AnimationSet, 59, all, true},
        {"animation set in the update", PoseCode::AnimationSet, 58, all, true},
        {"track cleared in the first key", PoseCode::AnimationClear, 59, all, true},
        {"sprite deleted in the first key", PoseCode::SpriteDelete, 59, {59}, false},
        {"sprite deleted in the update", PoseCode::SpriteDelete, 58, all, false},
    };
    int32_t id = 100001;
    for (const bool drawn : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (drawn ? ", drawn" : ", box"));
            CInstance* instance = Add(id++);
            const int32_t sprite = instance->i_spriteindex;
            CSkeletonInstance* state = instance->GetSkeletonInstance();
            ASSERT_NE(state, nullptr);
            instance->ImageIndex() = 27.0f;
            instance->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
            g_poseCode.code = c.code;
            g_poseCode.subtype = c.subtype;
            g_poseCode.done = false;
            g_poseCode.heard.clear();

            bool boxed = false;
            if (drawn) {
                Draw_SetCurrentInstance(instance);
                state->Pose(27, instance->i_x, instance->i_y, 1, 1, 0, instance, nullptr);
                Draw_SetCurrentInstance(nullptr);
            } else {
                boxed = Instance_PoseSkeletonBox(instance);
                EXPECT_EQ(Collision_State().skeletonCollision, nullptr) << "the posing instance is put back";
            }

            EXPECT_TRUE(g_poseCode.done);
            EXPECT_EQ(g_poseCode.heard, c.heard);
            if (!drawn) {
                EXPECT_EQ(boxed, c.keepsState) << "the posed box replaces the sprite's only while it is the instance's";
            }
            if (c.keepsState) {
                EXPECT_EQ(instance->m_skeleton, state);
            }
            switch (c.code) {
            case PoseCode::SpriteToBitmap:
                EXPECT_EQ(instance->m_skeleton, nullptr);
                EXPECT_NE(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u) << "the bitmap's box is due";
                break;
            case PoseCode::SpriteToSkeleton:
                ASSERT_NE(instance->GetSkeletonInstance(), nullptr);
                EXPECT_FALSE(instance->GetSkeletonInstance()->Orphaned());
                EXPECT_EQ(instance->GetSkeletonInstance()->StoredFrame(), 0.0f) << "a fresh state";
                EXPECT_NE(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
                break;
            case PoseCode::Destroy:
                EXPECT_TRUE(Instance_IsGone(instance));
                EXPECT_EQ(Instance_CollisionStart(instance), nullptr);
                break;
            case PoseCode::AnimationSet:
                EXPECT_EQ(state->GetAnimationName(0), "run");
                if (c.subtype == 59) {
                    EXPECT_EQ(state->StoredFrame(), 0.0f) << "the pose does not count the new animation from 27";
                }
                break;
            case PoseCode::AnimationClear:
                EXPECT_EQ(state->GetAnimationName(0), "");
                break;
            case PoseCode::SpriteDelete:
                EXPECT_EQ(instance->GetSkeletonInstance(), nullptr);
                EXPECT_EQ(Sprite_Data(sprite), nullptr);
                break;
            }
            // The instance poses on as what it shows now.
            g_poseCode.heard.clear();
            Instance_PoseSkeletonBox(instance);
        }
    }
}

} // namespace
