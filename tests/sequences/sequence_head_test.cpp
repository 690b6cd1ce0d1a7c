/*
 * Checks the rules for a moving playback head by calling two functions directly, without a room or
 * an instance. Sequence_WrapHead takes a head that has already moved and places it by the
 * sequence's loop mode; FindCrossedKeyframes tells which keyframes a step from the previous head
 * to the new one met. The wrapped flag that the first one sets is an input of the second, where it
 * can split a step into two ranges. The cases are tables, and Crossed turns index ranges into
 * lists of frames that are easy to compare.
 */
#include <gtest/gtest.h>

#include <vector>

#include "curve_test_support.h"
#include "sequences/sequence.h"
#include "sequences/sequence_head.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/keyframe_store.h"

namespace {

using SequenceHeads = SequenceTablesTest;

TEST_F(SequenceHeads, TheModesPlaceAMovedHead) {
    struct Case {
        int32_t mode;
        float length;
        float head;
        float direction;
        float wantHead;
        float wantDirection;
        bool finished;
        bool wrapped;
    };
    // Two rows traced: in ping-pong with length 10, a head at 25 reflects at 10 to -5 and at 0 to
    // 5, and two bounces leave the direction at 1. Played once, a head at 12 moving backwards is
    // held at 10 but is not finished, because it is moving inwards.
    const Case cases[] = {
        // Once: held at the ends, finished only when moving out of them.
        {SEQUENCE_PLAY_ONCE, 10, 10.5f, 1, 10, 1, true, true},
        {SEQUENCE_PLAY_ONCE, 10, 10, 1, 10, 1, true, true},
        {SEQUENCE_PLAY_ONCE, 10, -0.3f, -1, 0, -1, true, true},
        {SEQUENCE_PLAY_ONCE, 10, 0, 0, 0, 0, false, false},
        {SEQUENCE_PLAY_ONCE, 10, 12, -1, 10, -1, false, false},
        {SEQUENCE_PLAY_ONCE, 10, 4, 1, 4, 1, false, false},
        // Loop: brought into [0, length).
        {SEQUENCE_LOOP, 10, 10.5f, 1, 0.5f, 1, false, true},
        {SEQUENCE_LOOP, 10, 10, 1, 0, 1, false, true},
        {SEQUENCE_LOOP, 10, -0.5f, -1, 9.5f, -1, false, true},
        {SEQUENCE_LOOP, 10, 35, 1, 5, 1, false, true},
        {SEQUENCE_LOOP, 10, 9.5f, 1, 9.5f, 1, false, false},
        // Ping-pong: reflected, the direction following the bounce.
        {SEQUENCE_PING_PONG, 10, 10.5f, 1, 9.5f, -1, false, true},
        {SEQUENCE_PING_PONG, 10, -0.5f, -1, 0.5f, 1, false, true},
        {SEQUENCE_PING_PONG, 10, 25, 1, 5, 1, false, true},
        {SEQUENCE_PING_PONG, 10, 8.5f, -1, 8.5f, -1, false, false},
        // Without length a looping or bouncing head stays at 0.
        {SEQUENCE_LOOP, 0, 3, 1, 0, 1, false, false},
        {SEQUENCE_PING_PONG, 0, 3, 1, 0, 1, false, false},
        {SEQUENCE_PING_PONG, -4, -2, -1, 0, -1, false, false},
        // Any other mode leaves the head where it went.
        {7, 10, 12, 1, 12, 1, false, false},
    };
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    for (const Case& c : cases) {
        sequence->m_loopmode = c.mode;
        sequence->m_length = c.length;
        float head = c.head, direction = c.direction;
        // Starting finished as true makes the rows that want false prove that the function writes
        // it.
        bool finished = true, wrapped = false;
        Sequence_WrapHead(sequence, &head, &direction, &finished, &wrapped);
        const auto where = testing::Message() << "mode " << c.mode << " length " << c.length << " head " << c.head;
        EXPECT_FLOAT_EQ(head, c.wantHead) << where;
        EXPECT_EQ(direction, c.wantDirection) << where;
        EXPECT_EQ(finished, c.finished) << where;
        EXPECT_EQ(wrapped, c.wrapped) << where;
    }
}

using MessageStore = CKeyFrameStore<CMessageEventKey>;

// The keyframes have length 0, so each is met at a single frame.
MessageStore* MessagesAt(std::initializer_list<float> frames) {
    auto* store = new MessageStore();
    for (float frame : frames) store->AddKeyframe(frame, 0, false, false, new CMessageEventKey());
    return store;
}

// The frames of the keys reported, range 0 then range 1, each in its order of travel.
std::vector<float> Crossed(const IKeyframeStore* store, int32_t mode, float speed, float length, float previous,
                           float head, float direction, bool endInclusive, bool wrapped) {
    int32_t first[2], last[2];
    std::vector<float> frames;
    const bool found = store->FindCrossedKeyframes(mode, 1.0f / speed, length, previous, head, direction, first,
                                                   last, endInclusive, wrapped);
    for (int32_t r = 0; r < 2; ++r) {
        // A first index of -1 marks a range without keys.
        if (first[r] == -1) continue;
        // Travelling backwards, the first index is the higher one: from 5 to 1 the indexes run 3,
        // 2, 1 and give the frames 4, 3, 2.
        const int32_t step = first[r] <= last[r] ? 1 : -1;
        // Both ends belong to the range, so the end test comes after the key is taken. A range
        // with equal ends gives one key.
        for (int32_t i = first[r];; i += step) {
            frames.push_back(store->KeyframeAt(i)->m_frame);
            if (i == last[r]) break;
        }
    }
    // The return value must agree with the ranges: true exactly when at least one key was
    // reported.
    EXPECT_EQ(found, !frames.empty());
    return frames;
}

TEST_F(SequenceHeads, AStepReportsTheKeysItCrossedInItsOrderOfTravel) {
    MessageStore* keys = MessagesAt({0, 2, 3, 4, 9.75f, 10});
    struct Case {
        const char* what;
        int32_t mode;
        float previous, head, direction;
        bool endInclusive, wrapped;
        std::vector<float> want;
    };
    // A loop from 9.5 to 0.5 has two ranges, 9.5 to 10 with 9.75 and 10, then 0 to 0.5 with 0. A
    // bounce that starts and ends at 9.5 goes up to 10 and back, so it meets 9.75 twice and 10
    // once; its direction is the one after the turn.
    const Case cases[] = {
        {"a key on the new head waits for the step that leaves it", SEQUENCE_PLAY_ONCE, 2, 3, 1, true, false, {2}},
        {"the step from 3 to 4 reports 3", SEQUENCE_PLAY_ONCE, 3, 4, 1, true, false, {3}},
        {"backwards from 5 to 1, the highest first", SEQUENCE_PLAY_ONCE, 5, 1, -1, true, false, {4, 3, 2}},
        {"an end the head stops at is reported at once", SEQUENCE_PLAY_ONCE, 9.5f, 10, 1, true, true, {9.75f, 10}},
        {"without end inclusion it is not", SEQUENCE_PLAY_ONCE, 9.5f, 10, 1, false, true, {9.75f}},
        {"a head resting on the end reports it again", SEQUENCE_PLAY_ONCE, 10, 10, 1, true, false, {10}},
        {"backwards onto 0", SEQUENCE_PLAY_ONCE, 1, 0, -1, true, true, {0}},
        {"a loop's wrap: the end first, then the start", SEQUENCE_LOOP, 9.5f, 0.5f, 1, true, true, {9.75f, 10, 0}},
        {"a loop wrapping backwards", SEQUENCE_LOOP, 0.5f, 9.5f, -1, true, true, {0, 10, 9.75f}},
        {"a loop that did not wrap", SEQUENCE_LOOP, 1, 4.5f, 1, true, false, {2, 3, 4}},
        {"a bounce at the end meets a key on both ways", SEQUENCE_PING_PONG, 9.5f, 9.5f, -1, true, true, {9.75f, 10, 9.75f}},
        {"a bounce at the start", SEQUENCE_PING_PONG, 0.5f, 0.5f, 1, true, true, {0}},
        {"ping-pong between the ends", SEQUENCE_PING_PONG, 1.5f, 2.5f, 1, true, false, {2}},
        {"an unknown mode reports nothing", 9, 1, 5, 1, true, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crossed(keys, c.mode, 1, 10, c.previous, c.head, c.direction, c.endInclusive, c.wrapped), c.want)
            << c.what;
    EXPECT_EQ(Crossed(MessagesAt({}), SEQUENCE_PLAY_ONCE, 1, 10, 0, 5, 1, true, false), std::vector<float>{})
        << "an empty store";
}

TEST_F(SequenceHeads, KeysWithLengthAreMetByAnyOverlap) {
    auto* store = new CKeyFrameStore<CRealTrackKey>();
    // Spans 2 .. 5 and 8 .. 9, both ends held: a step leaving 5 still meets the first.
    store->AddKeyframe(2, 3, false, false, new CRealTrackKey());
    store->AddKeyframe(8, 1, false, false, new CRealTrackKey());
    struct Case {
        float from, to;
        std::vector<float> want;
    };
    // A step from 5 still meets the first key, whose span ends at 2 + 3 = 5. The step from 0 to 2
    // meets nothing, because a key that starts on the new head waits for the next step. From 6 to
    // 7 lies in the gap between the spans, and 9.5 is past the second.
    const Case cases[] = {
        {4, 4.5f, {2}}, {5, 6, {2}}, {4.5f, 8.5f, {2, 8}}, {9.5f, 12, {}}, {6, 7, {}}, {0, 2, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crossed(store, SEQUENCE_PLAY_ONCE, 1, 20, c.from, c.to, 1, false, false), c.want)
            << c.from << " to " << c.to;
}

} // namespace
