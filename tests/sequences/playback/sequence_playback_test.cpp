/*
 * Drives the sequence player through whole steps and checks what each one leaves behind: heads,
 * directions, crossed keys, evaluated node trees and the scripts that ran. A test builds a
 * sequence with tracks and keys, places it in the fixture's room as an instance, sets head or
 * flags directly, calls Update and reads the instance or its nodes. Native functions stand in for
 * script methods and write to globals, so a test clears or resets those before the calls it
 * measures. The evaluation stack is checked to be empty after many of the steps, since a walk has
 * to pop whatever it pushed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assets/sprites/sprite_table.h"
#include "foundation/run/frame_timer.h"
#include "game/frame_body.h"
#include "graphics/effects/effect_instance.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/builtins/builtin_routine.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/script_ref.h"
#include "sequences/curve_test_support.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_playback.h"
#include "sequences/playback/sequence_stack.h"
#include "sequences/sequence.h"
#include "sequences/sequence_room_support.h"
#include "sequences/sequence_table.h"
#include "sequences/sequence_track_support.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "sequences/tracks/track_eval_node.h"
#include "support/object_members.h"
#include "support/test_sprites.h"

namespace {

// The selves the recording function was called with, in order.
std::vector<CVObjectBase*> g_calledWith;

// Stores the raw self pointer and leaves the result alone. The list does not keep the objects
// alive, so it is compared while the instances still exist and cleared afterwards.
BUILTIN(F_RecordSelf, 0) {
    (void)result;
    g_calledWith.push_back(self);
}

// Adds to the room fixture only a reader for the messages a step has collected.
class SequencePlayback : public SequenceRoomTest {
protected:
    // Flattens the pending messages to their key frames, keeping their order, so that a case can
    // compare both which keys were crossed and in what sequence.
    static std::vector<float> PendingFrames() {
        std::vector<float> frames;
        for (const PendingKeyframe& p : g_Sequences.pendingMessages) frames.push_back(p.keyframe->m_frame);
        return frames;
    }
};

// Runs one step per row on a fresh sequence and instance. The rows pin down the crossing rule: the
// frame the head leaves is counted and the frame it lands on is not, so 2 to 3 reports 2 and the
// next step, 3 to 4, reports 3. Landing on an end that finishes the instance is the exception,
// because no later step would leave it.
TEST_F(SequencePlayback, AStepMovesTheHeadAndCollectsTheMessagesItCrossed) {
    struct Case {
        const char* what;
        int32_t mode;
        float speed;
        // With 0 the speed is per second, so 30 at 60 steps a second moves the head 0.5; with 1 it
        // is the distance moved in one step.
        int32_t speedType;
        float head, direction;
        float wantHead, wantDirection;
        bool finished;
        std::vector<float> messages;
    };
    // The overshoot is carried over at an end. From 9.5 with a step of 1 the head would reach
    // 10.5: a loop turns that into 0.5 and reports 0 after the end's keys, while ping-pong folds
    // it back to 9.5 and so crosses 9.75 twice. Playing once clamps to 10 instead.
    const Case cases[] = {
        {"30 a second at 60 a second", SEQUENCE_LOOP, 30, 0, 0, 1, 0.5f, 1, false, {0}},
        {"2 a step", SEQUENCE_LOOP, 2, 1, 0, 1, 2, 1, false, {0}},
        {"once, onto the end", SEQUENCE_PLAY_ONCE, 1, 1, 9.5f, 1, 10, 1, true, {9.75f, 10}},
        {"once, backwards onto 0, which is reported at once", SEQUENCE_PLAY_ONCE, 0.5f, 1, 0.2f, -1, 0, -1, true, {0}},
        {"direction 0 never finishes", SEQUENCE_PLAY_ONCE, 0.5f, 1, 0.2f, 0, 0.2f, 0, false, {}},
        {"a loop wraps, the end's keys first", SEQUENCE_LOOP, 1, 1, 9.5f, 1, 0.5f, 1, false, {9.75f, 10, 0}},
        {"ping-pong bounces at the end", SEQUENCE_PING_PONG, 1, 1, 9.5f, 1, 9.5f, -1, false, {9.75f, 10, 9.75f}},
        {"ping-pong bounces at the start", SEQUENCE_PING_PONG, 1, 1, 0.5f, -1, 0.5f, 1, false, {0}},
        {"a key on the new head waits", SEQUENCE_PLAY_ONCE, 1, 1, 2, 1, 3, 1, false, {2}},
        {"the step leaving it reports it", SEQUENCE_PLAY_ONCE, 1, 1, 3, 1, 4, 1, false, {3}},
        {"backwards, the highest first", SEQUENCE_PLAY_ONCE, 4, 1, 5, -1, 1, -1, false, {4, 3, 2}},
    };
    for (const Case& c : cases) {
        CSequence* sequence = NewSequence(c.mode, 10, c.speed, c.speedType);
        // Every row gets the same keys. 9.75 lies between 9.5 and the end, which makes a crossing
        // before the end distinguishable from the end's own key at 10.
        for (float frame : {0.0f, 2.0f, 3.0f, 4.0f, 9.75f, 10.0f})
            sequence->m_messageEventKeyframes->AddKeyframe(frame, 0, false, false, new CMessageEventKey());
        CSequenceInstance* instance = Place(sequence);
        // Head and direction are written after placing, so the single Update below starts from
        // exactly the row's state.
        instance->m_headPosition = c.head;
        instance->m_headDirection = c.direction;
        Update();
        EXPECT_FLOAT_EQ(instance->m_headPosition, c.wantHead) << c.what;
        EXPECT_EQ(instance->m_headDirection, c.wantDirection) << c.what;
        EXPECT_EQ(instance->m_finished, c.finished) << c.what;
        EXPECT_EQ(PendingFrames(), c.messages) << c.what;
        EXPECT_EQ(SequenceStack_Count(), 0) << c.what;
        // Takes the instance out of the room before the next row; left there, it would be stepped
        // along with the next one and could add its own crossings to the pending list.
        Layer_ReleaseRoomElements(room);
    }
}

// Follows one instance through pause, play and finish, so each part depends on the head and flags
// the part before it left.
TEST_F(SequencePlayback, FinishedAndPausedInstancesStandStill) {
    CSequence* sequence = NewSequence(SEQUENCE_PLAY_ONCE, 10, 1, 1);
    auto* group = NewTrack<CSequenceGroupTrack>();
    sequence->AddTrack(group);
    CSequenceInstance* paused = Place(sequence);
    paused->Pause();
    Update();
    EXPECT_TRUE(paused->m_tracksPrepared) << "a paused instance is still prepared";
    ASSERT_NE(paused->m_activeTracks, nullptr) << "and evaluated once";
    // Evaluation happened at head 0, which shows that pausing stops the movement but not the first
    // walk.
    EXPECT_EQ(paused->m_activeTracks->m_lastEvaluatedHead, 0.0f);
    Update();
    EXPECT_EQ(paused->m_headPosition, 0.0f);
    paused->Play();
    Update();
    EXPECT_EQ(paused->m_headPosition, 1.0f);

    // A finished one moves no more, and a script's change to its element evaluates it once.
    paused->m_headPosition = 9.5f;
    Update();
    ASSERT_TRUE(paused->m_finished);
    // Turning the direction round is not enough to restart a finished instance: the next Update
    // still leaves the head at 10.
    paused->m_headDirection = -1;
    Update();
    EXPECT_EQ(paused->m_headPosition, 10.0f);
    auto* element = static_cast<CLayerSequenceElement*>(Layer_FindElement(room, paused->m_elementID, nullptr));
    // Set directly, as if a script had changed the element. The following Update has to evaluate
    // the finished instance, clear the mask and work out the finished state anew: at 10 with
    // direction -1 the head is no longer at the end it is moving towards.
    element->m_scriptChangeMask = 0x4000;
    Update();
    EXPECT_EQ(element->m_scriptChangeMask, 0u) << "handled and cleared";
    EXPECT_FALSE(paused->m_finished) << "the head at the end, moving back in";
}

// Checks how a node's values are built from its parameter tracks and its parent's node, first on a
// fresh tree and then after direct changes to a node and to a track's traits.
TEST_F(SequencePlayback, NodesTakeTheirParametersAndTheirParentsCombine) {
    CSequence* sequence = NewSequence(SEQUENCE_LOOP, 100, 1, 1);
    auto* parent = NewTrack<CSequenceGroupTrack>();
    auto* child = NewTrack<CSequenceGroupTrack>();
    auto* created = NewTrack<CSequenceGroupTrack>();
    auto* unshifted = NewTrack<CSequenceGroupTrack>();
    sequence->AddTrack(parent);
    // The order of adding matters to the lookups below: the nodes are read back as child, created,
    // unshifted, the reverse of the order their tracks are added in. The parameter and colour
    // tracks do not appear among these siblings.
    parent->AddSubTrack(unshifted);
    parent->AddSubTrack(created);
    parent->AddSubTrack(child);
    AddParameter(parent, TRACK_PARAM_GAIN, {0.5f});
    auto* add = NewTrack<CSequenceColorTrack>();
    add->m_subType = TRACK_PARAM_BLEND_ADD;
    AddKey(add, 0, 0, true)->m_colour = 0x1A1A1A1Au; // 26 / 255 = 0.1 in each component
    parent->AddSubTrack(add);
    AddParameter(parent, TRACK_PARAM_ORIGIN, {5, 7});
    AddParameter(child, TRACK_PARAM_GAIN, {0.5f});
    // The last argument makes this a creation track, which gives the node its starting position
    // and then leaves it alone, unlike a parameter that is applied on each walk.
    AddParameter(created, TRACK_PARAM_POSITION, {10, 20}, true);
    CSequenceInstance* instance = Place(sequence);
    Update();
    TrackEvalNode* parentNode = instance->m_activeTracks;
    ASSERT_NE(parentNode, nullptr);
    TrackEvalNode* childNode = parentNode->m_firstChild;
    ASSERT_NE(childNode, nullptr);
    TrackEvalNode* createdNode = childNode->m_nextSibling;
    ASSERT_NE(createdNode, nullptr);
    TrackEvalNode* unshiftedNode = createdNode->m_nextSibling;
    ASSERT_NE(unshiftedNode, nullptr);
    EXPECT_EQ(childNode->m_track, child);
    // The parent's 0.5 times the child's own 0.5.
    EXPECT_FLOAT_EQ(childNode->m_gain, 0.25f) << "gains multiply";
    // 26 / 255 is about 0.102, which is why the comparison needs a tolerance of 0.003 around 0.1.
    EXPECT_NEAR(childNode->m_coloradd[0], 0.1f, 0.003f) << "a colour add only the parent set is taken";
    EXPECT_FLOAT_EQ(childNode->m_matrix[12], 5) << "children sit at the parent's origin";
    EXPECT_FLOAT_EQ(childNode->m_matrix[13], 7);
    EXPECT_FLOAT_EQ(createdNode->m_posx, 10) << "a creation track places the node";
    // The node's own 10 plus the parent's origin of 5; the matrix holds the combined place while
    // m_posx stays local.
    EXPECT_FLOAT_EQ(createdNode->m_matrix[12], 15);

    // A script moves the node: the creation track does not move it back.
    createdNode->m_posx = 99;
    unshifted->m_traits = 0;
    Update();
    EXPECT_FLOAT_EQ(createdNode->m_posx, 99);
    // 99 plus the origin's 5, so the matrix follows the script's value. Had the creation track
    // been applied again, this would be 15.
    EXPECT_FLOAT_EQ(createdNode->m_matrix[12], 104);
    parent->m_traits = 1;
    Update();
    EXPECT_FLOAT_EQ(childNode->m_matrix[12], 0) << "a parent whose traits say so keeps its children off its origin";
    EXPECT_EQ(SequenceStack_Count(), 0);
}

// The head starts at 14 and the step moves it to 15, which is 5 frames after the key's start at
// 10. At an image speed of 2 that makes 10 image frames, counted from the key and not from the
// start of the sequence.
TEST_F(SequencePlayback, AnImageSpeedTrackCountsTheFramesSinceItsKeyBegan) {
    CSequence* sequence = NewSequence(SEQUENCE_LOOP, 100, 1, 1);
    auto* graphic = NewTrack<CSequenceGraphicTrack>();
    AddKey(graphic, 10, 20);
    sequence->AddTrack(graphic);
    AddParameter(graphic, TRACK_PARAM_IMAGE_SPEED, {2});
    CSequenceInstance* instance = Place(sequence);
    instance->m_headPosition = 14;
    Update();
    ASSERT_NE(instance->m_activeTracks, nullptr);
    EXPECT_FLOAT_EQ(instance->m_activeTracks->m_imageSpeedFrame, 10);
    EXPECT_FLOAT_EQ(instance->m_activeTracks->m_imagespeed, 2);
    // Masked, so that other derived flags may be set without failing the test.
    EXPECT_EQ(instance->m_activeTracks->m_derivedFlags & 4, 4);
    EXPECT_EQ(instance->m_activeTracks->m_spriteIndex, -1) << "no such sprite";
}

// The nested sequence is 8 long and its key starts at 10, so the nested head is the distance into
// the key wrapped by 8 and does not depend on the outer sequence's length.
TEST_F(SequencePlayback, ANestedLoopRunsOnItsOwnHead) {
    CSequence* nested = NewSequence(SEQUENCE_LOOP, 8, 1, 1);
    nested->AddTrack(NewTrack<CSequenceGroupTrack>());
    CSequence* outer = NewSequence(SEQUENCE_LOOP, 100, 1, 1);
    auto* track = NewTrack<CSequenceSequenceTrack>();
    AddKey(track, 10, 20)->m_sequence = nested->m_id;
    outer->AddTrack(track);
    CSequenceInstance* instance = Place(outer);
    instance->m_headPosition = 26;
    Update();
    TrackEvalNode* node = instance->m_activeTracks;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_sequence, nested);
    ASSERT_NE(node->m_firstChild, nullptr);
    EXPECT_FLOAT_EQ(node->m_firstChild->m_lastEvaluatedHead, 1) << "27 is 17 into the key, 1 into the third loop";

    // A sequence that nests itself ends at the stack's limit.
    auto* self = NewTrack<CSequenceSequenceTrack>();
    // The key covers the nested sequence's whole length, so each level finds itself again at
    // whatever head it has, and only the stack's limit can stop the descent.
    AddKey(self, 0, 100)->m_sequence = nested->m_id;
    nested->AddTrack(self);
    Update();
    // A descent cut off at the limit must still unwind each level it entered; an entry left behind
    // would shift the starting depth of later walks.
    EXPECT_EQ(SequenceStack_Count(), 0);
}

// The keys a standing head finds are found again when a script edits them under it, and a head a
// script moves (back as well as on) finds its own keys, not those of the step before.
TEST_F(SequencePlayback, KeysEditedUnderAStandingHeadAndAHeadMovedBackAreFoundAgain) {
    TestSprites sprites;
    const int32_t first = sprites.Add({"#"}), second = sprites.Add({"##"});
    CSequence* nestedFirst = NewSequence(SEQUENCE_LOOP, 8, 1, 1);
    CSequence* nestedSecond = NewSequence(SEQUENCE_LOOP, 8, 1, 1);
    // Speed 0 keeps the head where the test puts it, so any change in the answers comes from the
    // row's own edit.
    CSequence* sequence = NewSequence(SEQUENCE_LOOP, 100, 0, 1);
    auto* graphic = NewTrack<CSequenceGraphicTrack>();
    AddKey(graphic, 0, 10)->m_spriteIndex = first;
    AddKey(graphic, 20, 10)->m_spriteIndex = second;
    auto* nesting = NewTrack<CSequenceSequenceTrack>();
    AddKey(nesting, 0, 10)->m_sequence = nestedFirst->m_id;
    AddKey(nesting, 20, 10)->m_sequence = nestedSecond->m_id;
    sequence->AddTrack(graphic);
    sequence->AddTrack(nesting);
    CSequenceInstance* instance = Place(sequence);
    // The first keyframes of both tracks, as a script reaches them.
    CVObjectBase* firstKeyframes[] = {graphic->Keyframes()->m_keyframes[0], nesting->Keyframes()->m_keyframes[0]};
    struct Step {
        const char* what;
        float head; // where a script puts the head first; negative: the head stays
        const char* member; // a member of both first keyframes a script writes first, or null
        double value;
        // The expected answers of the two nodes. When no key lies under the head they are -1 and
        // null, which means the previous answer has to be withdrawn and not merely kept.
        int32_t sprite;
        const CSequence* nested;
    };
    // The rows build on each other. The first keys begin as 0 to 10, so head 5 is inside; length 3
    // makes them 0 to 3, so 5 falls out and 1 is in; frame 2 then makes them 2 to 5, so 1 falls
    // out and 4 is in. The second keys, 20 to 30, are never edited and hold head 25.
    const Step steps[] = {
        {"in the first keys", 5, nullptr, 0, first, nestedFirst},
        {"standing", -1, nullptr, 0, first, nestedFirst},
        {"the first keys cut short under the head", -1, "length", 3, -1, nullptr},
        {"the head moved on into the second keys", 25, nullptr, 0, second, nestedSecond},
        {"the head moved back into the shortened first keys", 1, nullptr, 0, first, nestedFirst},
        {"the first keys moved off the head", -1, "frame", 2, -1, nullptr},
        {"the head moved back after them", 4, nullptr, 0, first, nestedFirst},
    };
    for (const Step& step : steps) {
        if (step.head >= 0) instance->m_headPosition = step.head;
        if (step.member != nullptr)
            for (CVObjectBase* keyframe : firstKeyframes) WriteMember(keyframe, step.member, Number(step.value));
        Update();
        const TrackEvalNode *graphicNode = nullptr, *nestingNode = nullptr;
        // Any node that is not the graphic track's is taken for the nesting one, which holds only
        // while the sequence has just these two top-level tracks.
        for (const TrackEvalNode* node = instance->m_activeTracks; node != nullptr; node = node->m_nextSibling)
            (node->m_track == graphic ? graphicNode : nestingNode) = node;
        ASSERT_NE(graphicNode, nullptr) << step.what;
        ASSERT_NE(nestingNode, nullptr) << step.what;
        EXPECT_EQ(graphicNode->m_spriteIndex, step.sprite) << step.what;
        EXPECT_EQ(nestingNode->m_sequence, step.nested) << step.what;
        EXPECT_EQ(SequenceStack_Count(), 0) << step.what;
    }
}

// A standing instance whose walk would read just what its last one read is not walked again; a
// change of anything the walk reads (the sprites, the sequence table, the track lists and their
// tags, the sequences' fields, the keys, the element's place, the head) walks it again, and an
// instance with a track that acts at every step (audio here) is walked at every step. The probe:
// before each step the nodes' answers are overwritten, which a walk puts back and a skip leaves.
TEST_F(SequencePlayback, AStandingInstanceIsWalkedAgainOnlyWhenWhatItsWalkReadsChanges) {
    TestSprites sprites;
    const int32_t shown = sprites.Add({"#"});
    CSequence* nestedFirst = NewSequence(SEQUENCE_LOOP, 8, 1, 1);
    CSequence* nestedSecond = NewSequence(SEQUENCE_LOOP, 8, 1, 1);
    CSequence* sequence = NewSequence(SEQUENCE_LOOP, 100, 0, 1);
    auto* graphic = NewTrack<CSequenceGraphicTrack>();
    AddKey(graphic, 0, 10)->m_spriteIndex = shown;
    auto* nesting = NewTrack<CSequenceSequenceTrack>();
    CSequenceTrackKey* nestingKey = AddKey(nesting, 0, 10);
    nestingKey->m_sequence = nestedFirst->m_id;
    sequence->AddTrack(nesting);
    sequence->AddTrack(graphic);
    CSequenceInstance* instance = Place(sequence);
    instance->m_headPosition = 5;
    // Created here but attached only by a later row, so the rows before it run without a track
    // that acts on every step.
    auto* audio = NewTrack<CSequenceAudioTrack>();
    // Replaces the sequence's whole track list in one go, which is how a later row takes the audio
    // track out again.
    const auto setTracks = [&](std::vector<CSequenceBaseTrack*> tracks) {
        TrackList_Replace(sequence, &sequence->m_firstTrack, &sequence->m_lastTrack, nullptr, tracks);
    };
    const auto nodeOf = [&](const CSequenceBaseTrack* track) -> TrackEvalNode* {
        for (TrackEvalNode* node = instance->m_activeTracks; node != nullptr; node = node->m_nextSibling)
            if (node->m_track == track) return node;
        return nullptr;
    };
    // Two steps with nothing changed in between, so the first row starts from an instance that is
    // already standing.
    Update();
    Update();

    // A value none of the expected answers uses, so finding it after a step proves the node was
    // not written.
    constexpr int32_t kUntouched = 12345;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool walked;
        int32_t sprite;         // the graphic node's answer after the step when walked
        const CSequence* shows; // the nesting node's
    };
    // Each row starts from the state the earlier ones left, so rows cannot be reordered freely.
    // Rows where nothing changes follow some of the changes, to show that one change causes one
    // walk and does not switch the skipping off for good.
    const Step steps[] = {
        {"nothing changed", [] {}, false, 0, nullptr},
        {"the sprite deleted", [&] { Sprite_Delete(shown); }, true, -1, nestedFirst},
        {"nothing changed again", [] {}, false, 0, nullptr},
        {"a sprite in its slot again", [&] { Sprite_Ensure(shown); }, true, shown, nestedFirst},
        {"the nested sequence destroyed", [&] { g_Sequences.sequences.DestroySequence(nestedFirst); }, true, shown, nullptr},
        {"the key pointed at another", [&] { WriteMember(nestingKey, "sequence", Number(nestedSecond->m_id)); }, true, shown,
         nestedSecond},
        {"the nesting track disabled", [&] { nesting->SetEnabled(false); }, true, shown, nullptr},
        {"the nesting track enabled", [&] { nesting->SetEnabled(true); }, true, shown, nestedSecond},
        {"the sequence's length written", [&] { WriteMember(sequence, "length", Number(50)); }, true, shown, nestedSecond},
        {"the element moved", [&] { static_cast<CLayerSequenceElement*>(layer->m_elements.first)->m_x = 7; }, true, shown,
         nestedSecond},
        {"the head moved by a script", [&] { instance->m_headPosition = 6; }, true, shown, nestedSecond},
        {"standing at the new head", [] {}, false, 0, nullptr},
        {"an audio track added", [&] { sequence->AddTrack(audio); }, true, shown, nestedSecond},
        {"standing with an audio track", [] {}, true, shown, nestedSecond},
        {"the audio track taken away", [&] { setTracks({graphic, nesting}); }, true, shown, nestedSecond},
        {"standing without it", [] {}, false, 0, nullptr},
    };
    for (const Step& step : steps) {
        for (TrackEvalNode* node = instance->m_activeTracks; node != nullptr; node = node->m_nextSibling) {
            node->m_spriteIndex = kUntouched;
            node->m_sequence = nullptr;
            node->m_emitterIndex = kUntouched;
        }
        // The change comes after the probe values are written and before the step, so whatever
        // replaces them was produced by this step's walk.
        step.change();
        Update();
        const TrackEvalNode* graphicNode = nodeOf(graphic);
        const TrackEvalNode* nestingNode = nodeOf(nesting);
        ASSERT_NE(graphicNode, nullptr) << step.what;
        // The node must exist even in the row that disables its track: a disabled track keeps its
        // node and only stops showing a sequence.
        ASSERT_NE(nestingNode, nullptr) << step.what;
        EXPECT_EQ(graphicNode->m_spriteIndex, step.walked ? step.sprite : kUntouched) << step.what;
        // Null is both the probe value and a real answer here, so in the rows expecting null it is
        // the sprite check above that tells a walk from a skip.
        EXPECT_EQ(nestingNode->m_sequence, step.shows) << step.what;
        // Checked only while the audio track heads the list, so a node remaining from the track
        // after its removal is not held to this.
        if (const TrackEvalNode* audioNode = nodeOf(audio); audioNode != nullptr && sequence->m_firstTrack == audio) {
            EXPECT_EQ(audioNode->m_emitterIndex, -1) << step.what << ": the audio track acted";
        }
        EXPECT_EQ(SequenceStack_Count(), 0) << step.what;
    }
}

// The link leads to a track whose keys carry an object index instead of a sequence. The sequence
// track must notice the type and come out as if it had no key, with null and -1, instead of
// reading the other key's data as its own.
TEST_F(SequencePlayback, ATrackLinkedToAnotherTypeReadsNothingOfIt) {
    CSequence* sequence = NewSequence(SEQUENCE_LOOP, 100, 1, 1);
    auto* instances = NewTrack<CSequenceInstanceTrack>();
    AddKey(instances, 0, 50)->m_objectIndex = 3;
    auto* nested = NewTrack<CSequenceSequenceTrack>();
    nested->AddTag(new TagLink(instances->m_trackId));
    sequence->AddTrack(nested);
    CSequenceInstance* instance = Place(sequence);
    Update();
    ASSERT_NE(instance->m_activeTracks, nullptr);
    EXPECT_EQ(instance->m_activeTracks->m_sequence, nullptr);
    EXPECT_EQ(instance->m_activeTracks->m_sequenceID, -1);
}

// Two keys, 0 at frame 0 and 4 at frame 8, rise by half an image a frame, so position 4 gives 2.
TEST_F(SequencePlayback, SpriteFramesRunLinearlyBetweenKeys) {
    auto* frames = NewTrack<CSequenceSpriteFramesTrack>();
    AddKey(frames, 0, 0, true)->m_imageIndex = 0;
    AddKey(frames, 8, 0, true)->m_imageIndex = 4;
    auto* single = NewTrack<CSequenceSpriteFramesTrack>();
    AddKey(single, 2, 0, false)->m_imageIndex = 3;
    struct Case {
        CSequenceSpriteFramesTrack* track;
        float position, want;
    };
    // Past the last key the count goes on: position 9 gives 5, not the 4.5 of the line between the
    // keys. Before the first key the answer is -1, and so it is at 2.5 for the lone key of length
    // 0 at frame 2.
    const Case cases[] = {{frames, 4, 2}, {frames, 0, 0}, {frames, 9, 5}, {frames, -1, -1}, {single, 2.5f, -1}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.track->GetFrameAt(c.position), c.want) << c.position;
}

// A function value of the recording routine, bound to `boundTo` as a script's method would be,
// stored in the object's member.
CScriptRef* GiveMethod(CVObjectBase* holder, const char* member, CVObjectBase* boundTo) {
    // The function is created unbound and then bound to another object on purpose, so a test can
    // tell the self passed by the player from the one stored in the method.
    CScriptRef* function = CreateNativeFunctionObject(F_RecordSelf, 0, false, nullptr);
    Method_Rebind(function, boundTo);
    RValue value = ObjectValue(function);
    holder->SetMemberValue(member, &value, 0);
    // The holder now refers to a newly made object, and the collector has to be told of that
    // reference; the holder is what keeps the function alive for the returned pointer.
    GC_WriteBarrier(holder, function);
    return function;
}

// The methods are bound to an unrelated sequence, so a recorded self equal to an instance proves
// the binding was ignored. Three instances share the sequence, one each playing, paused and
// finished, to show which of them an event reaches.
TEST_F(SequencePlayback, EventMethodsAndMomentsRunUnboundWithTheInstanceAsSelf) {
    CSequence* sequence = NewSequence(SEQUENCE_PLAY_ONCE, 10, 1, 1);
    auto* moment = new CMomentEventKey();
    moment->m_channel = 0;
    sequence->m_momentKeyframes->AddKeyframe(1, 0, false, false, moment);
    CSequenceInstance* playing = Place(sequence);
    CSequenceInstance* paused = Place(sequence);
    CSequenceInstance* finished = Place(sequence);
    paused->Pause();
    finished->m_finished = true;
    CSequence* stranger = g_Sequences.sequences.CreateSequence();
    CScriptRef* step = GiveMethod(sequence, "event_step", stranger);
    GiveMethod(sequence, "event_clean_up", stranger);
    GiveMethod(moment, "event", stranger);
    RValue number = Number(3);
    // A member that is not a method, to show that the event which looks it up skips it without a
    // call.
    sequence->SetMemberValue("event_step_end", &number, 0);

    g_calledWith.clear();
    // Event 3 with number 0 is the one that runs event_step here, and number 2 below looks up
    // event_step_end.
    g_Sequences.sequences.RunRoomEvent(room, 3, 0);
    EXPECT_EQ(g_calledWith, std::vector<CVObjectBase*>{playing}) << "only the playing instance steps";
    EXPECT_EQ(RValue_Kind(&step->m_boundSelf), KIND_NUMBER) << "the method is unbound from then on";
    g_calledWith.clear();
    g_Sequences.sequences.RunRoomEvent(room, 3, 2);
    g_Sequences.sequences.RunRoomEvent(room, 5, 0);
    EXPECT_TRUE(g_calledWith.empty()) << "a number is no method, and event 5 none";
    g_Sequences.sequences.RunInstanceEvent(paused, 12, 0);
    EXPECT_EQ(g_calledWith, std::vector<CVObjectBase*>{paused}) << "clean-up reaches a paused instance";

    // Two steps: the playing instance crosses the moment at 1 in the second.
    g_calledWith.clear();
    // The first step goes from 0 to 1 and only lands on the moment; the second leaves 1 and runs
    // it. The empty list also shows that Update by itself does not run event_step.
    Update();
    EXPECT_TRUE(g_calledWith.empty());
    Update();
    EXPECT_EQ(g_calledWith, std::vector<CVObjectBase*>{playing}) << "the moment runs once, for the one that crossed it";
    // The pointers recorded here belong to this test's instances and must not outlast them in the
    // global.
    g_calledWith.clear();
}

// What ran in a step, in order.
std::vector<std::string> g_stepOrder;
// This function and the two after it only append their name, so the order of the entries is the
// order the player called them in.
BUILTIN(F_EffectStepped, 0) {
    (void)result, (void)self;
    g_stepOrder.push_back("effect step");
}
BUILTIN(F_MomentRan, 0) {
    (void)result, (void)self;
    g_stepOrder.push_back("moment");
}
BUILTIN(F_SequenceStepped, 0) {
    (void)result, (void)self;
    g_stepOrder.push_back("sequence step");
}

// In the game's step the layers' effects step before the sequences play (their moments run) and
// before the sequences' step event.
TEST_F(SequencePlayback, TheStepRunsTheLayerEffectsBeforeTheSequences) {
    // Run_Update works on the current room, so the fixture's room takes that place for the test
    // and the earlier one is put back at the end.
    CRoom* savedRoom = Room_Current();
    Room_SetCurrent(room);
    CSequence* sequence = NewSequence(SEQUENCE_PLAY_ONCE, 10, 1, 1);
    auto* moment = new CMomentEventKey();
    moment->m_channel = 0;
    // At frame 0, where the head starts, so the very first step crosses it and one Run_Update is
    // enough to see all three calls.
    sequence->m_momentKeyframes->AddKeyframe(0, 0, false, false, moment);
    moment->SetMemberObject("event", CreateNativeFunctionObject(F_MomentRan, 0, false, nullptr), 0);
    sequence->SetMemberObject("event_step", CreateNativeFunctionObject(F_SequenceStepped, 0, false, nullptr), 0);
    Place(sequence);
    // A plain struct whose step member is the recording function; the effect instance made from it
    // is what the layer steps.
    CVObjectBase* host = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    host->SetMemberObject("step", CreateNativeFunctionObject(F_EffectStepped, 0, false, nullptr), 0);
    RValue fx = ObjectValue(new EffectInstance(host, nullptr));
    Layer_SetFxValue(layer, &fx);
    layer->m_fxRequested = 1;
    g_stepOrder.clear();
    Run_Update();
    // An expectation and not an assertion, so a wrong order still reaches the clean-up below.
    EXPECT_EQ(g_stepOrder, (std::vector<std::string>{"effect step", "moment", "sequence step"}));
    RValue none;
    RValue_InitUndefined(&none);
    // Detaches the effect from the layer before the elements are released and the old room
    // returns.
    Layer_SetFxValue(layer, &none);
    Layer_ReleaseRoomElements(room);
    Room_SetCurrent(savedRoom);
}

// The handler of the first message takes every message key out of its sequence and asks for a
// collection, which the collector carries out before the handler returns.
CSequence* g_dropKeysOf = nullptr;
// Counts each call of the handler, which tells both that all crossed keys were delivered and that
// none was delivered twice.
int g_messagesHandled = 0;

BUILTIN(F_DropKeysAndCollect, 0) {
    (void)result;
    (void)self;
    // The increment comes first in effect: each call is counted, but only the one that finds 0
    // goes on to drop the keys and collect.
    if (g_messagesHandled++ > 0 || g_dropKeysOf == nullptr) return;
    // From here the sequence no longer refers to its keys, so only the player's list of
    // undelivered ones can keep them from being freed by the collection below.
    g_dropKeysOf->m_messageEventKeyframes->ReplaceKeyframes({});
    // gc_collect() and the step that carries it out.
    GC_RequestCollect();
    GC_Collect(-1);
}

// The keys a step crossed stay alive until they are delivered, whatever the scripts that run in
// between let go of; each key's messages are still broadcast.
TEST_F(SequencePlayback, ACollectionInAMessageHandlerFreesNoKeyStillToBeDelivered) {
    CRoom* savedRoom = Room_Current();
    Room_SetCurrent(room);
    // Speed 4 takes the head from 0 to 4 in one step, crossing 1, 2 and 3 together, so two keys
    // are still waiting while the first one's handler runs.
    CSequence* sequence = NewSequence(SEQUENCE_PLAY_ONCE, 10, 4, 1);
    for (float frame : {1.0f, 2.0f, 3.0f}) {
        auto* key = new CMessageEventKey();
        key->m_events = {"at " + std::to_string(frame)};
        sequence->m_messageEventKeyframes->AddKeyframe(frame, 0, false, false, key);
    }
    CScriptRef* handler = CreateNativeFunctionObject(F_DropKeysAndCollect, 0, false, nullptr);
    RValue value = ObjectValue(handler);
    sequence->SetMemberValue("event_broadcast_message", &value, 0);
    GC_WriteBarrier(sequence, handler);
    Place(sequence);
    g_dropKeysOf = sequence;
    g_messagesHandled = 0;
    Update();
    EXPECT_EQ(g_messagesHandled, 3) << "every crossed key's message, the dropped ones too";
    EXPECT_EQ(sequence->m_messageEventKeyframes->GetKeyframeCount(), 0);
    // The keys are gone from the sequence and the earlier crossings were used up, so a second step
    // must not raise the count.
    Update();
    EXPECT_EQ(g_messagesHandled, 3);
    GC_CollectFull();
    // The handler reads this global, so it is reset before the sequence it points at can go away.
    g_dropKeysOf = nullptr;
    Layer_ReleaseRoomElements(room);
    Room_SetCurrent(savedRoom);
}

} // namespace
