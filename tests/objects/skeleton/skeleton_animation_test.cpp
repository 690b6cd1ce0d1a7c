/*
 * Checks how a skeleton instance turns sprite frames into animation time, and what it and its
 * sprite answer about animations, events and names. Pose takes a frame number, moves the track by
 * the difference from the stored frame and computes the bones again only when something changed.
 * Setting another animation either restarts the stored frame or carries it on, depending on the
 * mix between the two. Frames and seconds are converted at the whole part of the game speed, kept
 * in the shared GameSpeedTimer, so a test that changes it changes later conversions too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/skeleton/animation.h"
#include "data/ds/containers/ds_list.h"
#include "script/values/ref_string.h"
#include "objects/skeleton/skeleton_fixture.h"

namespace {

using SkeletonAnimation = SkeletonFixture;

TEST_F(SkeletonAnimation, AFreshStatePlaysTheFirstAnimationInTheDefaultSkin) {
    const CSkeletonInstance skeleton(SkeletonOf(AddSkeletonSprite()));
    ASSERT_NE(skeleton.Skeleton(), nullptr);
    // Track 0 starts without any call to SetAnimation; tracks 1 and -1 hold nothing and answer an
    // empty name.
    EXPECT_EQ(skeleton.GetAnimationName(0), "walk");
    EXPECT_EQ(skeleton.GetSkinName(), "default");
    EXPECT_EQ(skeleton.GetAnimationName(1), "");
    EXPECT_EQ(skeleton.GetAnimationName(-1), "");
    // Without data nothing is made, and every query answers its neutral value.
    const CSkeletonInstance none(SkeletonOf(AddSkeletonSprite(false)));
    EXPECT_EQ(none.Skeleton(), nullptr);
    EXPECT_EQ(none.GetAnimationName(0), "");
    EXPECT_EQ(none.GetFrame(0), 0.0f);
    EXPECT_EQ(none.GetSlotColour("hand"), 0xFFFFFFFFu);
}

// At 30 frames a second a one-second animation lasts 30 frames: each row poses the frames in
// order from a fresh state, and the last pose moves the track by `seconds` in `direction`.
TEST_F(SkeletonAnimation, FrameStepsBecomeTimeStepsByTheirDirection) {
    struct Case {
        const char* name;
        std::vector<float> frames;
        float seconds;
        int32_t direction;
    };
    // The wraps are the delicate rows. After 28 and 29, frame 0 counts as one step forwards and
    // not 29 back; after 20, 10 and 0, frame 29 counts as one step back. The direction listed is
    // the one left after the last pose, and a wrap leaves 0. The jump from 5 to 25 still moves the
    // whole 20 frames, although it gives no direction.
    const Case cases[] = {
        {"5 to 6", {5, 6}, 1.0f / 30, 1},
        {"29 to 0 going forwards", {28, 29, 0}, 1.0f / 30, 0},
        {"0 to 29 going backwards", {20, 10, 0, 29}, -1.0f / 30, 0},
        {"a jump of 20 has no direction", {5, 25}, 20.0f / 30, 0},
        {"the same frame again", {7, 7}, 0.0f, 1},
    };
    const int32_t sprite = AddSkeletonSprite();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSkeletonInstance skeleton(SkeletonOf(sprite));
        float before = 0;
        for (float frame : c.frames) {
            // Overwritten before each pose, so after the loop the difference covers only the last
            // one; the earlier frames just set up the state it starts from.
            before = TrackTime(skeleton);
            skeleton.Pose(frame, 0, 0, 1, 1, 0, nullptr, Sprite_Data(sprite));
        }
        EXPECT_NEAR(TrackTime(skeleton) - before, c.seconds, 1e-5f);
        EXPECT_EQ(skeleton.Direction(), c.direction);
        EXPECT_EQ(skeleton.StoredFrame(), c.frames.back());
    }
}

TEST_F(SkeletonAnimation, APoseWithNothingChangedDoesNoRuntimeWork) {
    CSkeletonInstance skeleton(SkeletonOf(AddSkeletonSprite()));
    skeleton.Pose(6, 40, 50, 2, -1, 30, nullptr, nullptr);
    SkBone* arm = Bone(skeleton, "arm");
    const float worldX = arm->worldX;
    // 90 degrees over 30 frames is 3 a frame, so frame 6 stands at 18.
    EXPECT_NEAR(arm->rotation, 6 * 3.0f, 1e-3f) << "walk turns the arm 90 degrees in 30 frames";
    // Marked by hand: an unchanged pose leaves it, a changed one computes it again.
    arm->worldX = -999;
    // The arguments are the same as in the first call, so the marker must survive; had the bones
    // been computed again, it would be gone.
    skeleton.Pose(6, 40, 50, 2, -1, 30, nullptr, nullptr);
    EXPECT_EQ(arm->worldX, -999);
    skeleton.Pose(6, 41, 50, 2, -1, 30, nullptr, nullptr);
    // One more unit of x moves the arm by exactly one: the position is not multiplied by the
    // root's scale of 2.
    EXPECT_NEAR(arm->worldX, worldX + 1, 1e-4f);
    // Scale signs go to the skeleton, their sizes and the angle to the root.
    const SkBone* root = Bone(skeleton, "root");
    EXPECT_EQ(skeleton.Skeleton()->scaleX, 1.0f);
    EXPECT_EQ(skeleton.Skeleton()->scaleY, -1.0f);
    EXPECT_EQ(root->scaleX, 2.0f);
    EXPECT_EQ(root->scaleY, 1.0f);
    EXPECT_EQ(root->rotation, 30.0f);
}

TEST_F(SkeletonAnimation, AnAnimationOfNoFramesMovesASecondWhenItMustBePosed) {
    CSkeletonInstance skeleton(SkeletonOf(AddSkeletonSprite()));
    EXPECT_FALSE(skeleton.SetAnimation("still", nullptr));
    // Read after the change of animation, so that only the poses below count towards the
    // difference.
    const float before = TrackTime(skeleton);
    skeleton.Pose(4, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(TrackTime(skeleton) - before, 1.0f, 1e-6f) << "dirty, and no frames to count";
    // Still measured from the same starting time, so a total of 1 means this second pose added
    // nothing.
    skeleton.Pose(9, 0, 0, 1, 1, 0, nullptr, nullptr);
    EXPECT_NEAR(TrackTime(skeleton) - before, 1.0f, 1e-6f) << "no longer dirty: the frame change moves nothing";
}

TEST_F(SkeletonAnimation, SetFrameAndGetFrameWorkInWholeFramesOfTheGameSpeed) {
    CSkeletonInstance skeleton(SkeletonOf(AddSkeletonSprite()));
    // Walk lasts 30 frames, so frame 45 lies half way through its second round: it comes out as
    // frame 15, or 0.5 seconds.
    skeleton.SetFrame(0, 45);
    EXPECT_NEAR(TrackTime(skeleton), 0.5f, 1e-6f);
    EXPECT_NEAR(skeleton.GetFrame(0), 15.0f, 1e-4f);
    skeleton.SetFrame(3, 10); // no such track: nothing
    EXPECT_EQ(skeleton.GetFrame(3), 0.0f);
    // A game speed of 30.9 counts 30 whole frames a second.
    FrameTimer_SetFPS(&GameSpeedTimer, 30.9);
    // 6 / 30 is 0.2 seconds. Dividing by the full 30.9 would give about 0.194, well outside the
    // tolerance.
    skeleton.SetFrame(0, 6);
    EXPECT_NEAR(TrackTime(skeleton), 0.2f, 1e-6f);
}

TEST_F(SkeletonAnimation, ANewAnimationWithoutAMixRestartsAndWithOneCarriesOn) {
    const int32_t sprite = AddSkeletonSprite();
    struct Case {
        const char* name;
        float mix;
        bool answer;
        float frameAfter;
    };
    // The answer tells whether the stored frame carries on: with a mix from walk to run frame 12
    // stays, and without one the frame goes back to 0.
    const Case cases[] = {{"without a mix", 0.0f, false, 0.0f}, {"with a mix", 0.2f, true, 12.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSkeletonInstance skeleton(SkeletonOf(sprite));
        if (c.mix > 0) skeleton.SetMix("walk", "run", c.mix);
        skeleton.Pose(12, 0, 0, 1, 1, 0, nullptr, Sprite_Data(sprite));
        EXPECT_EQ(skeleton.SetAnimation("run", nullptr), c.answer);
        EXPECT_EQ(skeleton.StoredFrame(), c.frameAfter);
        EXPECT_EQ(skeleton.GetAnimationName(0), "run");
        EXPECT_STREQ(skeleton.CurrentAnimation()->name.c_str(), "run");
    }
    CSkeletonInstance skeleton(SkeletonOf(sprite));
    // False is also the answer for a plain restart, so it does not tell a failure apart; the name
    // read next does.
    EXPECT_FALSE(skeleton.SetAnimation("nothing", nullptr));
    EXPECT_EQ(skeleton.GetAnimationName(0), "walk") << "an unknown name changes nothing";
    // Other tracks answer false and leave track 0's animation as the current one.
    EXPECT_FALSE(skeleton.SetAnimationOnTrack("blink", 1, nullptr));
    EXPECT_FALSE(skeleton.SetAnimationOnTrack(nullptr, 2, nullptr)) << "no first animation for track 2";
    EXPECT_EQ(skeleton.GetAnimationName(1), "blink");
    EXPECT_STREQ(skeleton.CurrentAnimation()->name.c_str(), "walk");
    skeleton.ClearTrack(1);
    // Track 7 was not used here, so clearing it must pass without effect.
    skeleton.ClearTrack(7);
    EXPECT_EQ(skeleton.GetAnimationName(1), "");
}

TEST_F(SkeletonAnimation, FrameCountsRoundAtTheWholeGameSpeed) {
    const int32_t sprite = AddSkeletonSprite();
    struct Case {
        double fps;
        const char* animation;
        int32_t frames;
        float duration;
    };
    // Run lasts 0.25 seconds, or 7.5 frames at 30, which round up to 8. Blink's 0.0390625 seconds
    // are 1.17 frames at 30 and 2.34 at 60, giving 1 and 2. At 30.9 walk still counts 30, because
    // the speed is cut to a whole number first; rounding 30.9 frames would give 31. The durations
    // are exact binary fractions, so they can be compared without a tolerance.
    const Case cases[] = {{30, "walk", 30, 1.0f}, {30, "run", 8, 0.25f},     {30, "blink", 1, 0.0390625f},
                          {30.9, "walk", 30, 1.0f}, {60, "blink", 2, 0.0390625f}, {30, "nothing", 0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.animation) + " at " + std::to_string(c.fps));
        FrameTimer_SetFPS(&GameSpeedTimer, c.fps);
        // Empties the captured output, so the text compared at the end comes from this row only.
        m_consoles.Clear();
        const CSkeletonInstance skeleton(SkeletonOf(sprite));
        EXPECT_EQ(skeleton.GetAnimationFrameCount(c.animation), c.frames);
        EXPECT_EQ(skeleton.GetAnimationDuration(c.animation), c.duration);
        const std::string warning = c.frames == 0 ? "WARNING: Could not find animation \"nothing\"\n" : "";
        // The frame count and the duration each look the animation up and each warn, so an unknown
        // name gives the same line twice.
        EXPECT_EQ(m_consoles.Output(), warning + warning);
    }
}

TEST_F(SkeletonAnimation, AnimationFramesFollowTheSpritesSpeedOrTheGameOrTheRoom) {
    const int32_t sprite = AddSkeletonSprite();
    CSkeletonInstance skeleton(SkeletonOf(sprite));
    CSprite* data = Sprite_Data(sprite);
    data->m_playbackSpeed = 12.0f;
    // With playback type 0 the sprite's own speed of 12 is the answer.
    EXPECT_EQ(skeleton.GetAnimationFrames(data, 0), 12.0f);
    data->m_playbackSpeedType = 1;
    EXPECT_EQ(skeleton.GetAnimationFrames(data, 0), 30.0f) << "frames per game frame: the game's speed";
    EXPECT_EQ(skeleton.GetAnimationFrames(nullptr, 0), 30.0f);
    // Track 1 plays nothing, so it has no frames to give, whatever the speed.
    EXPECT_EQ(skeleton.GetAnimationFrames(nullptr, 1), 0.0f);
    // The type goes back to 0 and the sprite's speed is still 12, so the 30 below shows that in
    // the older format the sprite's speed is passed over.
    RunSettings_SetNewPackageFormat(false);
    data->m_playbackSpeedType = 0;
    EXPECT_EQ(skeleton.GetAnimationFrames(data, 0), 30.0f) << "the older format: the room speed, 30 without a room";
}

TEST_F(SkeletonAnimation, EventFramesAndTheirFourWarnings) {
    const CSkeletonInstance skeleton(SkeletonOf(AddSkeletonSprite()));
    struct Case {
        const char* animation;
        const char* event;
        std::vector<float> frames;
        const char* warning;
    };
    // Event times become frames without rounding, unlike the frame counts above: at 30 a second,
    // 0.75 seconds is 22.5 and 0.875 is 26.25. The failing rows get one step further each time: no
    // such animation, an animation without timelines, timelines without events, and events without
    // that name.
    const Case cases[] = {
        {"walk", "step", {15.0f, 22.5f}, ""},
        {"walk", "land", {26.25f}, ""},
        {"nothing", "step", {}, "WARNING: Could not find animation \"nothing\"\n"},
        {"still", "step", {}, "WARNING: Animation \"still\" has no timelines\n"},
        {"run", "step", {}, "WARNING: Could not find any events in animation \"run\"\n"},
        {"walk", "jump", {}, "WARNING: Could not find event with name \"jump\" in animation \"walk\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.animation) + " " + c.event);
        m_consoles.Clear();
        EXPECT_EQ(skeleton.GetEventFrames(c.animation, c.event), c.frames);
        EXPECT_EQ(m_consoles.Output(), c.warning);
    }
}

TEST_F(SkeletonAnimation, TheSpritesListsNameItsDataInOrder) {
    const CSkeletonSprite* sprite = SkeletonOf(AddSkeletonSprite());
    struct Case {
        const char* name;
        // A pointer to a member function lets one loop run the four listing methods, which share
        // this signature.
        void (CSkeletonSprite::*list)(CDS_List*) const;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"animations", &CSkeletonSprite::ListAnimations, {"walk", "run", "blink", "still"}},
        {"skins", &CSkeletonSprite::ListSkins, {"default", "red"}},
        {"bones", &CSkeletonSprite::ListBones, {"root", "arm", "hand"}},
        {"slots", &CSkeletonSprite::ListSlots, {"body", "hand", "empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDS_List list;
        (sprite->*c.list)(&list);
        std::vector<std::string> names;
        // A value without text becomes "?", which makes the comparison fail with a readable list;
        // building a string from a null pointer would break the test itself.
        for (int32_t i = 0; i < list.Size(); ++i) names.push_back(RValue_GetText(list.Get(i)) != nullptr ? RValue_GetText(list.Get(i)) : "?");
        EXPECT_EQ(names, c.names);
    }
}

} // namespace
