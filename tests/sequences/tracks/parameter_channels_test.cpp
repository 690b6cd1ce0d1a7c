#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "sequences/curve_test_support.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/sequence_track_support.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "support/console_capture.h"

namespace {

using ParameterChannels = SequenceTablesTest;

struct RealKey {
    float frame, value, length;
    bool stretch;
};

CSequenceRealTrack* RealTrack(std::initializer_list<RealKey> keys, int32_t interpolation) {
    auto* track = NewTrack<CSequenceRealTrack>();
    track->m_interpolation = interpolation;
    for (const RealKey& k : keys) AddKey(track, k.frame, k.length, k.stretch)->m_value = k.value;
    return track;
}

float ValueAt(CSequenceRealTrack* track, float head, float length = 20) {
    uint32_t bits = 0;
    EXPECT_TRUE(track->Evaluate(0, head, length, &bits)) << "head " << head;
    return std::bit_cast<float>(bits);
}

TEST_F(ParameterChannels, PlainKeysHoldOrBlendTheirValues) {
    CSequenceRealTrack* shortKeys = RealTrack({{0, 0, 1, false}, {10, 10, 1, false}}, 1);
    CSequenceRealTrack* stepped = RealTrack({{0, 0, 1, false}, {10, 10, 1, false}}, 0);
    CSequenceRealTrack* held = RealTrack({{0, 2, 5, false}, {10, 12, 1, false}}, 1);
    CSequenceRealTrack* stretching = RealTrack({{0, 0, 0, true}, {10, 10, 0, true}}, 1);
    struct Case {
        const char* what;
        CSequenceRealTrack* track;
        float head;
        float want;
    };
    const Case cases[] = {
        {"halfway between two keys", shortKeys, 5, 5},
        {"stepped, the earlier key", stepped, 5, 0},
        {"before the first point", shortKeys, -3, 0},
        {"after the last point", shortKeys, 20, 10},
        {"a key of length 5 holds its value", held, 4, 2},
        {"and blends from its end to the next key", held, 7.5f, 7},
        {"a stretching key holds to the next key", stretching, 9.9f, 0},
        {"and steps there", stretching, 10, 10},
        {"a stretching last key holds past the sequence's end", stretching, 20.5f, 10},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ValueAt(c.track, c.head), c.want) << c.what;
}

TEST_F(ParameterChannels, AColourBlendsIntoTheNextKeyOverItsLastFrame) {
    auto* track = NewTrack<CSequenceColorTrack>();
    track->m_interpolation = 1;
    AddKey(track, 0, 0, true)->m_colour = 0xFF0000FFu;  // red
    AddKey(track, 10, 0, true)->m_colour = 0xFFFF0000u; // blue
    struct Case {
        float head;
        uint32_t want;
    };
    const Case cases[] = {{0, 0xFF0000FFu}, {9, 0xFF0000FFu}, {9.5f, 0xFF7F007Fu}, {10, 0xFFFF0000u}, {30, 0xFFFF0000u}};
    for (const Case& c : cases) {
        uint32_t colour = 0;
        ASSERT_TRUE(track->Evaluate(0, c.head, 20, &colour));
        EXPECT_EQ(colour, c.want) << "head " << c.head;
    }
}

// A curve of one linear channel through the points, in the curve table.
CAnimCurve* LinearCurve(std::initializer_list<TestPoint> points) {
    CAnimCurve* curve = g_Sequences.curves.CreateCurve();
    curve->m_channels.push_back(MakeChannel(ANIMCURVE_LINEAR, 16, points));
    GC_WriteBarrier(curve, curve->m_channels[0]);
    return curve;
}

TEST_F(ParameterChannels, ACurveKeyLaysItsCurveOverTheKeysSpan) {
    CAnimCurve* curve = LinearCurve({{0, 0}, {1, 100}});
    CSequenceRealTrack* track = RealTrack({{10, 0, 20, false}}, 1);
    track->Keyframes()->m_keyframes[0]->m_channels[0]->m_curve = curve->m_id;
    struct Case {
        float head, want;
    };
    const Case cases[] = {{10, 0}, {20, 50}, {25, 75}, {30, 100}, {40, 100}, {0, 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ValueAt(track, c.head, 60), c.want) << "head " << c.head;
    uint32_t bits = 0;
    EXPECT_FALSE(track->Evaluate(-1, 5, 60, &bits)) << "no channel below 0";
}

TEST_F(ParameterChannels, ColourComponentsAreClampedToTheirRange) {
    // Values 1.5 and -0.2 through the 1/255 scale of a colour track's curve samples.
    CAnimCurve* curve = LinearCurve({{0, 382.5f}, {1, -51}});
    auto* track = NewTrack<CSequenceColorTrack>();
    CColorTrackKey* key = AddKey(track, 0, 10, false);
    key->m_curve = curve->m_id;
    struct Case {
        float head;
        uint32_t want;
    };
    const Case cases[] = {{0, 0xFFFFFFFFu}, {10, 0u}};
    for (const Case& c : cases) {
        uint32_t colour = 1;
        ASSERT_TRUE(track->Evaluate(0, c.head, 20, &colour));
        EXPECT_EQ(colour, c.want) << "head " << c.head << ": above 1 is full, below 0 is none";
    }
}

TEST_F(ParameterChannels, AMissingCurveIsReportedAtEachRebuildAndLeftOut) {
    CSequenceRealTrack* track = RealTrack({{0, 4, 1, false}, {5, 0, 10, false}}, 0);
    track->Keyframes()->m_keyframes[1]->m_channels[0]->m_curve = 77;
    ConsoleCapture consoles;
    EXPECT_FLOAT_EQ(ValueAt(track, 8), 4) << "the curve key adds no points";
    EXPECT_EQ(consoles.Take(), "Could not find anim curve.\n");
    EXPECT_FLOAT_EQ(ValueAt(track, 9), 4);
    EXPECT_EQ(consoles.Take(), "") << "nothing changed: no rebuild";
    AddKey(track, 30, 1)->m_value = 6;
    EXPECT_FLOAT_EQ(ValueAt(track, 40, 50), 6) << "a new keyframe is seen";
    EXPECT_EQ(consoles.Take(), "Could not find anim curve.\n");
}

TEST_F(ParameterChannels, NothingToAnswerGivesFalse) {
    auto* empty = NewTrack<CSequenceRealTrack>();
    CSequenceRealTrack* disabled = RealTrack({{0, 1, 1, false}}, 0);
    disabled->SetEnabled(false);
    uint32_t bits = 0;
    EXPECT_FALSE(empty->Evaluate(0, 0, 10, &bits));
    EXPECT_FALSE(disabled->Evaluate(0, 0, 10, &bits));
    CSequenceRealTrack* plain = RealTrack({{0, 1, 1, false}}, 0);
    float value = 0;
    EXPECT_FALSE(plain->EvaluateChannel(0, 0, 10, nullptr));
    EXPECT_FALSE(plain->EvaluateChannel(3, 0, 10, &value)) << "a channel no key fills has no points";
    EXPECT_TRUE(plain->EvaluateChannel(0, 0, 10, &value));
    EXPECT_EQ(value, 1.0f) << "channel 0 was laid out with the later one";
}

TEST_F(ParameterChannels, TheIntegralCountsTheFramesAnImageAdvances) {
    CSequenceRealTrack* constant = RealTrack({{0, 2, 0, true}}, 1);
    CSequenceRealTrack* ramp = RealTrack({{0, 0, 1, false}, {10, 10, 1, false}}, 1);
    CSequenceRealTrack* steps = RealTrack({{0, 0, 1, false}, {10, 10, 1, false}}, 0);
    CSequenceRealTrack* unbuilt = RealTrack({{0, 2, 0, true}}, 1);
    for (CSequenceRealTrack* track : {constant, ramp, steps}) ValueAt(track, 0);
    struct Case {
        const char* what;
        CSequenceRealTrack* track;
        float from, to, want;
    };
    const Case cases[] = {
        {"a constant 2 over five frames", constant, 10, 15, 10},
        {"backwards gives nothing", constant, 15, 10, 0},
        {"a ramp from 0 to 10", ramp, 0, 10, 50},
        {"a ramp's tail past its last point", ramp, 5, 15, 37.5f + 50},
        {"steps hold the left value", steps, 0, 12, 20},
        {"before the first point the first value", ramp, -4, 0, 0},
    };
    for (const Case& c : cases) {
        float out = -1;
        ASSERT_TRUE(c.track->IntegrateChannel(0, c.from, c.to, 20, &out)) << c.what;
        EXPECT_FLOAT_EQ(out, c.want) << c.what;
    }
    float out = -1;
    EXPECT_FALSE(unbuilt->IntegrateChannel(0, 0, 5, 20, &out)) << "the integral does not lay the points out";
}

} // namespace
