#include <gtest/gtest.h>

#include <string>

#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_fixture.h"
#include "support/instance_fixture.h"

namespace {

// Instances of skeleton sprites in a room of their own.
class SkeletonInstanceState : public SkeletonFixture {
protected:
    CInstance* Add(int32_t sprite, int32_t id) {
        CInstance* instance = m_world.AddInstance(m_object, id);
        instance->SetSpriteIndex(sprite);
        return instance;
    }

    InstanceFixture m_world;
    int32_t m_object = m_world.AddObject("obj_skeleton");
};

TEST_F(SkeletonInstanceState, TheStateIsTypedMadeOnFirstUseAndGoesWithASpriteChange) {
    const int32_t skeleton = AddSkeletonSprite();
    const int32_t bare = AddSkeletonSprite(false);
    const int32_t bitmap = m_sprites.Add({"##", "##"});
    CInstance* instance = Add(bitmap, 100001);
    EXPECT_EQ(instance->GetSkeletonInstance(), nullptr) << "a bitmap sprite has no skeleton state";
    instance->SetSpriteIndex(skeleton);
    CSkeletonInstance* state = instance->GetSkeletonInstance();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(instance->GetSkeletonInstance(), state) << "made once";
    EXPECT_EQ(state->GetAnimationName(0), "walk");
    // Another sprite replaces it; a bitmap sprite frees it (the sanitizer builds see no leak).
    instance->SetSpriteIndex(bare);
    EXPECT_EQ(instance->GetSkeletonInstance(), nullptr) << "a skeleton sprite without data";
    instance->SetSpriteIndex(skeleton);
    ASSERT_NE(instance->GetSkeletonInstance(), nullptr);
    instance->SetSpriteIndex(bitmap);
    EXPECT_EQ(instance->m_skeleton, nullptr);
    EXPECT_EQ(instance->GetSkeletonInstance(), nullptr);
    // An instance freed with its state.
    Add(skeleton, 100002)->GetSkeletonInstance()->SetAnimation("run", nullptr);
}

TEST_F(SkeletonInstanceState, TheImageIndexFollowsTheAnimationsFrameCountOnce) {
    const int32_t sprite = AddSkeletonSprite();
    CInstance* instance = Add(sprite, 100001);
    instance->i_imageindex = 4.5f;
    CSkeletonInstance* state = instance->GetSkeletonInstance();
    state->Pose(5, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_EQ(instance->GetImageIndex(), 4.5f) << "the first count is only recorded";
    EXPECT_EQ(instance->GetImageNumber(), 30.0f);
    Sprite_Data(sprite)->m_playbackSpeed = 60.0f;
    EXPECT_EQ(instance->GetImageNumber(), 60.0f);
    EXPECT_EQ(instance->GetImageIndex(), 9.0f);
    EXPECT_EQ(state->StoredFrame(), 10.0f);
    EXPECT_EQ(instance->GetImageIndex(), 9.0f) << "a second read leaves it";
    EXPECT_EQ(state->StoredFrame(), 10.0f);
}

TEST_F(SkeletonInstanceState, SetPositionMarksTheBoxOfASkeletonEvenWhenNothingMoved) {
    struct Case {
        const char* name;
        bool skeleton;
        float dx;
        bool marked;
    };
    const Case cases[] = {{"skeleton, unmoved", true, 0, true},
                          {"bitmap, unmoved", false, 0, false},
                          {"bitmap, moved", false, 1, true}};
    const int32_t skeleton = AddSkeletonSprite();
    const int32_t bitmap = m_sprites.Add({"#"});
    int32_t id = 100001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* instance = Add(c.skeleton ? skeleton : bitmap, id++);
        instance->SetPosition(10, 20);
        instance->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
        instance->SetPosition(10 + c.dx, 20);
        EXPECT_EQ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0, c.marked);
    }
}

TEST_F(SkeletonInstanceState, ACopiedInstanceKeepsItsOwnCopyOfTheState) {
    const int32_t sprite = AddSkeletonSprite();
    CInstance* source = Add(sprite, 100001);
    CSkeletonInstance* state = source->GetSkeletonInstance();
    state->SetAnimation("run", nullptr);
    state->SetSkin("red");
    CInstance* copy = Add(m_sprites.Add({"#"}), 100002);
    copy->CopyFrom(source, false);
    copy->i_id = 100002; // as instance_copy gives the copy its own id
    ASSERT_NE(copy->m_skeleton, nullptr);
    EXPECT_NE(copy->m_skeleton, state);
    EXPECT_EQ(copy->GetSkeletonInstance()->GetAnimationName(0), "run");
    EXPECT_EQ(copy->GetSkeletonInstance()->GetSkinName(), "red");
    state->SetSkin("default");
    EXPECT_EQ(copy->GetSkeletonInstance()->GetSkinName(), "red");
}

} // namespace
