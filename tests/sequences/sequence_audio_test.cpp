/*
 * Drives one sequence instance with a single audio track through the real update and checks what
 * its voice does. The fixture makes a room, a layer and a sequence element, and keeps the instance
 * that belongs to the element. Each test then places the head by hand, runs one update and reads
 * both the track's state and the audio engine.
 */
#include <gtest/gtest.h>

#include <string>

#include "../audio/audio_engine_fixture.h"
#include "audio/audio_emitters.h"
#include "audio/audio_voices.h"
#include "foundation/run/frame_timer.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "sequence_track_support.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_playback.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/track_eval_node.h"

// The voices of audio tracks: a key's voice starts at the head's offset into the key, in seconds
// at the sequence's speed, starts again from the key's far end when the head turns, and stops when
// the head leaves the key; a muted (invisible) track and a paused instance play nothing.

namespace {

class SequenceAudio : public AudioEngineTest {
protected:
    void SetUp() override {
        AudioEngineTest::SetUp();
        ASSERT_TRUE(Load(AudioPackage("sound tone {\n    wav 48000 1 16 48000 96 0.5\n}\n")));
        savedTimer = GameSpeedTimer;
        FrameTimer_SetFPS(&GameSpeedTimer, 60);
        Layer_ResetState();
        room = new CRoom();
        layer = Layer_Create(room, 0, "seq");
        // 30 frames a second at 60 steps a second: half a frame a step.
        sequence = g_Sequences.sequences.CreateSequence();
        sequence->m_length = 100;
        sequence->m_playbackSpeed = 30;
        sequence->m_playbackSpeedType = 0;
        track = NewTrack<CSequenceAudioTrack>();
        CAudioTrackKey* key = AddKey(track, 10, 20);
        // The key covers 20 frames from frame 10, so heads at 14.5 and 15 are inside it and a head
        // at 40 is outside.
        key->m_soundIndex = 0;
        key->m_playbackMode = 1;
        sequence->AddTrack(track);
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->m_sequenceIndex = sequence->m_id;
        Layer_AddElement(room, layer, element, true);
        // The element names its sequence by id before it is added; the id of its instance is read
        // back from it afterwards.
        instance = g_Sequences.sequences.GetInstance(element->m_instanceId);
        ASSERT_NE(instance, nullptr);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp. GameSpeedTimer and the layer state are global, so
        // they are put back before the next test.
        delete room;
        Layer_ResetState();
        GameSpeedTimer = savedTimer;
        AudioEngineTest::TearDown();
    }

    // The update moves the head on by half a frame: from 14.5 forwards it ends at 15, which is 5
    // frames into the key.
    void StepFrom(float head, float direction) {
        instance->m_headPosition = head;
        instance->m_headDirection = direction;
        Sequence_UpdateAll(&g_Sequences.sequences, room);
    }
    // The first state is enough because the sequence has one track with one key. Null until an
    // update has made it.
    const AudioTrackState* State() {
        for (const auto& entry : instance->m_audioTrackStates) return entry.value;
        return nullptr;
    }

    CFrameTimer savedTimer{};
    CRoom* room = nullptr;
    CLayer* layer = nullptr;
    CSequence* sequence = nullptr;
    CSequenceAudioTrack* track = nullptr;
    CSequenceInstance* instance = nullptr;
};

TEST_F(SequenceAudio, AKeysVoiceFollowsTheHeadInAndOutOfTheKey) {
    StepFrom(14.5f, 1);
    const AudioTrackState* state = State();
    ASSERT_NE(state, nullptr) << "the key's state and emitter are made at the first step";
    EXPECT_TRUE(Audio_EmitterExists(state->emitter));
    const int32_t first = state->voice;
    ASSERT_NE(first, -1);
    EXPECT_TRUE(Audio_IsPlaying(first));
    EXPECT_NEAR(Audio_GetTrackPos(first), 5.0 / 30, 0.002) << "5 frames into the key at 30 a second";
    EXPECT_EQ(instance->m_activeTracks->m_soundIndex, first);
    EXPECT_EQ(instance->m_activeTracks->m_emitterIndex, state->emitter);

    StepFrom(15, 1);
    EXPECT_EQ(state->voice, first) << "moving on in the same direction keeps the voice";

    // The head moves back to 14.5. Counted from the key's last frame, 10 + 20 - 1 = 29, the new
    // voice starts (29 - 14.5) / 30, about 0.483 seconds in.
    StepFrom(15, -1);
    ASSERT_NE(state->voice, -1);
    EXPECT_NE(state->voice, first) << "a turn starts the key again";
    EXPECT_FALSE(Audio_IsPlaying(first));
    EXPECT_EQ(state->startDirection, -1);
    EXPECT_NEAR(Audio_GetTrackPos(state->voice), (20 - 1 + 10 - 14.5) / 30, 0.002) << "from the key's far end";

    // Kept aside, because leaving the key sets state->voice to -1.
    const int32_t turned = state->voice;
    StepFrom(40, 1);
    EXPECT_EQ(state->voice, -1) << "leaving the key stops its voice";
    EXPECT_FALSE(Audio_IsPlaying(turned));
}

TEST_F(SequenceAudio, AMutedTrackAndAPausedInstancePlayNothing) {
    track->SetVisible(false);
    StepFrom(14.5f, 1);
    // The update makes a state for an invisible track too, but one without a voice.
    ASSERT_NE(State(), nullptr);
    EXPECT_EQ(State()->voice, -1);
    track->SetVisible(true);
    StepFrom(14.5f, 1);
    const int32_t voice = State()->voice;
    ASSERT_NE(voice, -1);
    instance->Pause();
    EXPECT_TRUE(Audio_IsPaused(voice)) << "pausing the instance pauses its voices";
    instance->Play();
    EXPECT_FALSE(Audio_IsPaused(voice));
    EXPECT_TRUE(Audio_IsPlaying(voice));
    g_Sequences.sequences.DestroyInstance(instance);
    EXPECT_FALSE(Audio_IsPlaying(voice)) << "a destroyed instance stops its voices";
}

} // namespace
