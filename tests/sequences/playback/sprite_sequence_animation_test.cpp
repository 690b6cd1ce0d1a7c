#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "objects/instances/instance.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/gc/collector.h"
#include "script/package/game_header.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "support/build_or_fail.h"
#include "support/instance_fixture.h"
#include "support/package_fixture.h"

// Sprites that their own sequence animates: instances and sprite elements move the sequence's head
// and show the frame there, and the message keys crossed wait for the step to post them.

namespace {

// A sprite of three frames, each four positions of its sequence long; the sequence runs 1 position
// a step under the playback mode the test gives, with a message at 5. Its animation-end event adds
// one to x (the
// test variables' x).
std::string Source(int32_t loopmode) {
    return R"(sequence seq_spin {
    sprite
    length 12
    speed 1 1
    loopmode )" + std::to_string(loopmode) +
           R"(
    message 5 0
    key 0 1 "half"
    track KSSpriteFramesTrack frames
    keyframe 0 4
    key 0 0
    keyframe 4 4
    key 0 1
    keyframe 8 4
    key 0 2
    end
}
sprite spr_spin {
    sequence seq_spin
}
code count_end {
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
    exit
}
object obj_spin {
    event 7 7 count_end
}
)";
}

// The package loaded, the game in the newer format at 60 steps a second, and a room of its own
// whose layer the test may put the instance on.
class SpriteSequenceAnimation : public ::testing::Test {
protected:
    // Each load starts from no instances and no package.
    bool Load(int32_t loopmode) {
        FreeInstances();
        m_fixture.reset();
        m_built = BuildOrFail(WithTestVariables(Source(loopmode)));
        m_fixture = std::make_unique<PackageFixture>(m_built.bytes);
        if (!m_fixture->Load()) return false;
        Room_SetCurrent(m_room);
        g_GameHeader.newerFormat = true;
        RunSettings_SetNewPackageFormat(true);
        Sprite_Data(0)->m_frameCount = 3;
        return Sprite_Data(0)->m_sequence != nullptr;
    }
    void SetUp() override {
        m_savedHeader = g_GameHeader.newerFormat;
        m_savedFormat = RunSettings_NewPackageFormat();
        m_savedTimer = GameSpeedTimer;
        FrameTimer_SetFPS(&GameSpeedTimer, 60);
        Layer_ResetState();
        m_room = new CRoom();
        Room_SetCurrent(m_room);
        g_Sequences.pendingSpriteMessages.clear();
    }
    void FreeInstances() {
        for (CInstance* instance : m_instances) {
            m_room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        m_instances.clear();
    }
    void TearDown() override {
        g_Sequences.pendingSpriteMessages.clear();
        FreeInstances();
        Room_SetCurrent(nullptr);
        delete m_room;
        Layer_ResetState();
        m_fixture.reset();
        GameSpeedTimer = m_savedTimer;
        g_GameHeader.newerFormat = m_savedHeader;
        RunSettings_SetNewPackageFormat(m_savedFormat);
    }
    CInstance* Add(int32_t id, bool onLayer) {
        auto* instance = new CInstance(0.0f, 0.0f, id, 0, true);
        m_room->AddInstance(instance);
        m_instances.push_back(instance);
        instance->i_spriteindex = 0;
        instance->ImageIndex() = 0.0f;
        if (onLayer) Layer_AddInstance(m_room, Layer_Create(m_room, 0, "spin"), instance);
        return instance;
    }
    static std::vector<float> PendingFrames() {
        std::vector<float> frames;
        for (const PendingKeyframe& p : g_Sequences.pendingSpriteMessages) frames.push_back(p.keyframe->m_frame);
        return frames;
    }

    CRoom* m_room = nullptr;
    std::vector<CInstance*> m_instances;

private:
    packbuilder::BuildResult m_built;
    std::unique_ptr<PackageFixture> m_fixture;
    CFrameTimer m_savedTimer{};
    bool m_savedHeader = false;
    bool m_savedFormat = false;
};

// Steps of an instance from a head, under each playback mode: where the head lands, the frame it
// shows, the animation-end events (x) and the messages crossed.
TEST_F(SpriteSequenceAnimation, AnInstanceMovesItsSequenceHead) {
    struct Case {
        const char* what;
        int32_t loopmode;
        float head, imageSpeed, scale;
        float wantHead, wantImage, wantEnds;
        std::vector<float> wantMessages;
    };
    // The frames run linearly: a quarter of a frame for each position of the sequence.
    const Case cases[] = {
        {"one step", SEQUENCE_PLAY_ONCE, 1.0f, 1.0f, 1.0f, 2.0f, 0.5f, 0.0f, {}},
        {"across the message", SEQUENCE_PLAY_ONCE, 4.5f, 1.0f, 1.0f, 5.5f, 1.375f, 0.0f, {5.0f}},
        {"the speed scale counts", SEQUENCE_PLAY_ONCE, 2.5f, 1.0f, 3.0f, 5.5f, 1.375f, 0.0f, {5.0f}},
        {"backwards across it", SEQUENCE_PLAY_ONCE, 5.5f, -1.0f, 1.0f, 4.5f, 1.125f, 0.0f, {5.0f}},
        {"once held at the end", SEQUENCE_PLAY_ONCE, 11.5f, 1.0f, 1.0f, 12.0f, -1.0f, 1.0f, {}},
        {"loop comes round", SEQUENCE_LOOP, 11.5f, 1.0f, 1.0f, 0.5f, 0.125f, 1.0f, {}},
        {"ping-pong turns", SEQUENCE_PING_PONG, 11.5f, 1.0f, 1.0f, 11.5f, 2.875f, 1.0f, {}},
        {"no image speed", SEQUENCE_LOOP, 5.5f, 0.0f, 1.0f, 5.5f, 1.375f, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Load(c.loopmode));
        g_Sequences.pendingSpriteMessages.clear();
        CInstance* instance = Add(100001 + static_cast<int32_t>(m_instances.size()), true);
        instance->m_sequenceHead = c.head;
        // The index the head shows: nothing for the step to follow first.
        instance->ImageIndex() = c.head / 4.0f;
        instance->ImageSpeed() = c.imageSpeed;
        instance->m_animationSpeedScale = c.scale;
        instance->AdvanceImage();
        EXPECT_FLOAT_EQ(instance->m_sequenceHead, c.wantHead);
        EXPECT_FLOAT_EQ(instance->m_previousSequenceHead, c.head);
        EXPECT_FLOAT_EQ(instance->ImageIndex(), c.wantImage);
        EXPECT_FLOAT_EQ(instance->i_x, c.wantEnds);
        EXPECT_EQ(PendingFrames(), c.wantMessages);
        for (const PendingKeyframe& p : g_Sequences.pendingSpriteMessages) EXPECT_EQ(p.id, instance->i_id);
    }
}

// An image index the script set moves the head to that frame first, without messages; only the
// step's own move collects them.
TEST_F(SpriteSequenceAnimation, AnIndexTheScriptSetMovesTheHeadSilently) {
    struct Case {
        float index, wantHead, wantImage, wantEnds;
        std::vector<float> wantMessages;
    };
    const Case cases[] = {
        {2.0f, 9.0f, 2.25f, 0.0f, {}},    // frame 2 starts at 8: the jump passes 5 without a message
        {1.5f, 7.0f, 1.75f, 0.0f, {}},    // half way through frame 1
        {1.125f, 5.5f, 1.375f, 0.0f, {5.0f}}, // an eighth into frame 1 is 4.5: the step crosses 5
        {4.5f, 7.0f, 1.75f, 1.0f, {}},    // a whole pass on comes round to 6 at once
        {-1.0f, 9.0f, 2.25f, 1.0f, {}},   // a pass back lands on the last frame, at 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_TRUE(Load(SEQUENCE_LOOP));
        g_Sequences.pendingSpriteMessages.clear();
        CInstance* instance = Add(100001, true);
        instance->m_sequenceHead = 0.0f;
        instance->ImageIndex() = c.index;
        instance->ImageSpeed() = 1.0f;
        instance->AdvanceImage();
        EXPECT_FLOAT_EQ(instance->m_sequenceHead, c.wantHead);
        EXPECT_FLOAT_EQ(instance->ImageIndex(), c.wantImage);
        EXPECT_FLOAT_EQ(instance->i_x, c.wantEnds);
        EXPECT_EQ(PendingFrames(), c.wantMessages);
    }
}

// Messages wait only for an instance on a layer of the current room.
TEST_F(SpriteSequenceAnimation, AnInstanceOffTheLayersCollectsNoMessages) {
    ASSERT_TRUE(Load(SEQUENCE_LOOP));
    CInstance* loose = Add(100001, false);
    loose->m_sequenceHead = 4.5f;
    loose->ImageSpeed() = 1.0f;
    loose->ImageIndex() = 1.125f;
    loose->AdvanceImage();
    EXPECT_FLOAT_EQ(loose->m_sequenceHead, 5.5f);
    EXPECT_FLOAT_EQ(loose->ImageIndex(), 1.375f);
    EXPECT_TRUE(PendingFrames().empty());
}

// A sprite element moves the head in its own direction at its image speed and shows the frame; the
// message it crosses waits under its id.
TEST_F(SpriteSequenceAnimation, ASpriteElementMovesItsHead) {
    struct Case {
        int32_t loopmode;
        float head, direction, imageSpeed;
        float wantHead, wantDirection, wantImage;
        std::vector<float> wantMessages;
    };
    const Case cases[] = {
        {SEQUENCE_LOOP, 4.5f, 1.0f, 1.0f, 5.5f, 1.0f, 1.375f, {5.0f}},
        {SEQUENCE_LOOP, 11.5f, 1.0f, 2.0f, 1.5f, 1.0f, 0.375f, {}},
        {SEQUENCE_PING_PONG, 11.5f, 1.0f, 1.0f, 11.5f, -1.0f, 2.875f, {}},
        {SEQUENCE_PING_PONG, 5.5f, -1.0f, 1.0f, 4.5f, -1.0f, 1.125f, {5.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        ASSERT_TRUE(Load(c.loopmode));
        g_Sequences.pendingSpriteMessages.clear();
        CLayer* layer = Layer_Create(m_room, 0, "sprites");
        CLayerSpriteElement* element = Layer_NewSpriteElement();
        element->m_spriteIndex = 0;
        element->m_sequencePosition = c.head;
        element->m_sequenceDirection = c.direction;
        element->m_imageSpeed = c.imageSpeed;
        element->m_imageIndex = 7.0f;
        Layer_AddElement(m_room, layer, element, true);
        m_room->UpdateLayers();
        EXPECT_FLOAT_EQ(element->m_sequencePosition, c.wantHead);
        EXPECT_FLOAT_EQ(element->m_sequenceDirection, c.wantDirection);
        EXPECT_FLOAT_EQ(element->m_imageIndex, c.wantImage);
        EXPECT_EQ(PendingFrames(), c.wantMessages);
        for (const PendingKeyframe& p : g_Sequences.pendingSpriteMessages) EXPECT_EQ(p.id, element->m_id);
        Layer_Destroy(m_room, layer->m_id);
    }
}

} // namespace
