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
    instance->ImageIndex() = 4.5f;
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

// A skeleton sprite deleted, or its data loaded anew, while states are bound to it: every such
// state lets go of the data at once (an instance's, a copy's and one held alone), the instances
// ask nothing of it afterwards, and a new skeleton at the index gets a state of its own. The
// sanitizer builds would see any read of the freed data.
TEST_F(SkeletonInstanceState, StatesLetGoOfASkeletonSpritesDataWhenItGoes) {
    const int32_t sprite = AddSkeletonSprite();
    const int32_t other = AddSkeletonSprite();
    CInstance* instance = Add(sprite, 100001);
    CInstance* copy = Add(sprite, 100002);
    CInstance* bystander = Add(other, 100003);
    ASSERT_NE(instance->GetSkeletonInstance(), nullptr);
    instance->ImageIndex() = 12.0f;
    instance->GetSkeletonInstance()->Pose(12, 5, 6, 1, 1, 0, nullptr, nullptr);
    copy->CopyFrom(instance, false);
    copy->i_id = 100002;
    CSkeletonInstance alone(SkeletonOf(sprite));
    ASSERT_NE(alone.Skeleton(), nullptr);

    // Loaded anew in place: the old data goes, the states with it.
    Sprite_Data(sprite)->m_skeleton->Free();
    EXPECT_TRUE(alone.Orphaned());
    EXPECT_EQ(alone.Skeleton(), nullptr);
    EXPECT_EQ(alone.GetAnimationName(0), "");
    EXPECT_FALSE(bystander->GetSkeletonInstance()->Orphaned()) << "another sprite's states stay";
    EXPECT_EQ(bystander->GetSkeletonInstance()->GetAnimationName(0), "walk");

    // Deleted: the instances answer as instances of a missing sprite and collide with nothing.
    ASSERT_TRUE(Sprite_Delete(sprite));
    for (CInstance* each : {instance, copy}) {
        EXPECT_EQ(each->GetSkeletonInstance(), nullptr);
        EXPECT_EQ(each->m_skeleton, nullptr) << "the orphaned state is freed on its next use";
        EXPECT_FLOAT_EQ(each->GetImageIndex(), each->ImageIndex());
        EXPECT_FALSE(each->CollidesWithPoint(5, 6, true));
    }

    // A skeleton that comes back at the index binds afresh.
    const int32_t again = AddSkeletonSprite();
    copy->SetSpriteIndex(again);
    ASSERT_NE(copy->GetSkeletonInstance(), nullptr);
    EXPECT_FALSE(copy->GetSkeletonInstance()->Orphaned());
    EXPECT_EQ(copy->GetSkeletonInstance()->GetAnimationName(0), "walk");
}

} // namespace
