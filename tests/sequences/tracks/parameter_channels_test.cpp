/*
 * Checks how parameter tracks turn keyframes into values: held, stepped and blended keys, curve
 * keys, colour packing, integrals, and the refusal to answer when there is nothing to give.
 * Evaluating a track lays its points out when its keyframes have changed, and later calls reuse
 * that layout, so several tests evaluate once before they change or integrate a track. The larger
 * tests compare two routes to one answer bit for bit: a fresh search against one begun from a
 * remembered index, and channels evaluated together against each alone.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sequences/curve_test_support.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/sequence_track_support.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"
#include "support/console_capture.h"
#include "support/object_members.h"

namespace {

using ParameterChannels = SequenceTablesTest;

// Value comes before length here, whereas AddKey takes the length straight after the frame, so
// {10, 12, 1, false} means frame 10, value 12, length 1.
struct RealKey {
    float frame, value, length;
    bool stretch;
};

// Builds a track whose keys fill channel 0. Interpolation 1 blends from one point to the next, and
// 0 keeps the earlier point's value until the next is reached.
CSequenceRealTrack* RealTrack(const std::vector<RealKey>& keys, int32_t interpolation) {
    auto* track = NewTrack<CSequenceRealTrack>();
    track->m_interpolation = interpolation;
    for (const RealKey& k : keys) AddKey(track, k.frame, k.length, k.stretch)->m_value = k.value;
    return track;
}

// Evaluate writes a raw 32-bit pattern, which for a real track is a float's, hence the bit cast.
// The call also lays the points out when they are stale, and some tests use it only for that. A
// failed evaluation is recorded without stopping the test.
float ValueAt(CSequenceRealTrack* track, float head, float length = 20) {
    uint32_t bits = 0;
    EXPECT_TRUE(track->Evaluate(0, head, length, &bits)) << "head " << head;
    return std::bit_cast<float>(bits);
}

TEST_F(ParameterChannels, PlainKeysHoldOrBlendTheirValues) {
    // A key of length 1 acts as a single point: head 5 gives exactly 5, where a hold up to frame 1
    // would give about 4.44.
    CSequenceRealTrack* shortKeys = RealTrack({{0, 0, 1, false}, {10, 10, 1, false}}, 1);
    CSequenceRealTrack* stepped = RealTrack({{0, 0, 1, false}, {10, 10, 1, false}}, 0);
    // The length decides where blending starts: this key holds 2 from frame 0 to 5, then climbs to
    // 12 at frame 10, so head 7.5 is halfway and gives 2 + 0.5 * 10 = 7.
    CSequenceRealTrack* held = RealTrack({{0, 2, 5, false}, {10, 12, 1, false}}, 1);
    // Stretching overrides both the length of 0 and the blending: the first key still gives 0 at
    // 9.9.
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

// Unlike a real track's stretching key, which steps, a colour's holds until one frame before the
// next key and blends over that frame.
TEST_F(ParameterChannels, AColourBlendsIntoTheNextKeyOverItsLastFrame) {
    auto* track = NewTrack<CSequenceColorTrack>();
    track->m_interpolation = 1;
    AddKey(track, 0, 0, true)->m_colour = 0xFF0000FFu;  // red
    AddKey(track, 10, 0, true)->m_colour = 0xFFFF0000u; // blue
    struct Case {
        float head;
        uint32_t want;
    };
    // At 9.5 the blend is halfway, and 0.5 * 255 = 127.5 is cut down to 127, or 0x7F, in both the
    // red and the blue byte. Alpha is full in both keys and stays 0xFF.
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
    // The channel is stored straight into the vector, so the collector has to be told of the new
    // reference by hand.
    GC_WriteBarrier(curve, curve->m_channels[0]);
    return curve;
}

// The curve's x from 0 to 1 is spread over the key's frames: head 25 in a key at 10 of length 20
// is x = 15 / 20 = 0.75, which gives 75. Outside the span the nearer end value holds, 0 before
// frame 10 and 100 after frame 30.
TEST_F(ParameterChannels, ACurveKeyLaysItsCurveOverTheKeysSpan) {
    CAnimCurve* curve = LinearCurve({{0, 0}, {1, 100}});
    CSequenceRealTrack* track = RealTrack({{10, 0, 20, false}}, 1);
    // The key refers to its curve by id, so the curve must be in the table by the time the points
    // are laid out.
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
    // The curve has a single channel, yet it feeds all four colour components, as the expected
    // values show.
    key->m_curve = curve->m_id;
    struct Case {
        float head;
        uint32_t want;
    };
    const Case cases[] = {{0, 0xFFFFFFFFu}, {10, 0u}};
    for (const Case& c : cases) {
        // Starts at a value neither case expects, so an expected 0 has to be written by Evaluate.
        uint32_t colour = 1;
        ASSERT_TRUE(track->Evaluate(0, c.head, 20, &colour));
        EXPECT_EQ(colour, c.want) << "head " << c.head << ": above 1 is full, below 0 is none";
    }
}

TEST_F(ParameterChannels, AMissingCurveIsReportedAtEachRebuildAndLeftOut) {
    CSequenceRealTrack* track = RealTrack({{0, 4, 1, false}, {5, 0, 10, false}}, 0);
    // No curve has this id. The key's own value of 0 must not stand in for it either, or head 8
    // would give 0 instead of 4.
    track->Keyframes()->m_keyframes[1]->m_channels[0]->m_curve = 77;
    // Take hands over the text printed since the previous Take, so each check sees only the
    // evaluation just before it.
    ConsoleCapture consoles;
    EXPECT_FLOAT_EQ(ValueAt(track, 8), 4) << "the curve key adds no points";
    EXPECT_EQ(consoles.Take(), "Could not find anim curve.\n");
    EXPECT_FLOAT_EQ(ValueAt(track, 9), 4);
    EXPECT_EQ(consoles.Take(), "") << "nothing changed: no rebuild";
    // The new keyframe makes the layout stale, and the rebuild meets the missing curve again, so
    // the message is printed a second time.
    AddKey(track, 30, 1)->m_value = 6;
    EXPECT_FLOAT_EQ(ValueAt(track, 40, 50), 6) << "a new keyframe is seen";
    EXPECT_EQ(consoles.Take(), "Could not find anim curve.\n");
}

TEST_F(ParameterChannels, NothingToAnswerGivesFalse) {
    auto* empty = NewTrack<CSequenceRealTrack>();
    CSequenceRealTrack* disabled = RealTrack({{0, 1, 1, false}}, 0);
    // This track has a usable key, so only the disabled flag can make its answer false.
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
    // IntegrateChannel reads points that are already laid out and does not build them, so each
    // track is evaluated once first. The one left out serves the refusal checked at the end.
    for (CSequenceRealTrack* track : {constant, ramp, steps}) ValueAt(track, 0);
    struct Case {
        const char* what;
        CSequenceRealTrack* track;
        float from, to, want;
    };
    // The ramp from 5 to 15 averages 7.5 over five frames, 37.5, then holds 10 for five more, 50.
    // The steps give 0 for ten frames and 10 for two, 20 in all.
    const Case cases[] = {
        {"a constant 2 over five frames", constant, 10, 15, 10},
        {"backwards gives nothing", constant, 15, 10, 0},
        {"a ramp from 0 to 10", ramp, 0, 10, 50},
        {"a ramp's tail past its last point", ramp, 5, 15, 37.5f + 50},
        {"steps hold the left value", steps, 0, 12, 20},
        {"before the first point the first value", ramp, -4, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that returns true without writing is caught.
        float out = -1;
        ASSERT_TRUE(c.track->IntegrateChannel(0, c.from, c.to, 20, &out)) << c.what;
        EXPECT_FLOAT_EQ(out, c.want) << c.what;
    }
    float out = -1;
    EXPECT_FALSE(unbuilt->IntegrateChannel(0, 0, 5, 20, &out)) << "the integral does not lay the points out";
}

// The integral begun from a remembered point, as the image speed's is each step, against a fresh
// search, bit for bit: intervals growing from a key's start as a head moves, a start moving on
// from key to key and back, points exactly at a start, starts before and past the points, and
// points that go back (where nothing remembered stands).
TEST_F(ParameterChannels, ARememberedIntegralStartAnswersAsAFreshSearchDoes) {
    std::vector<RealKey> keys;
    // Keys stand at frames 0, 4 and so on up to 60, with values running 0, 2, 4, 1, 3 and
    // repeating, so neighbouring keys differ and a wrong segment shows in the result.
    for (int k = 0; k < 16; ++k) keys.push_back({static_cast<float>(k * 4), static_cast<float>(k * 7 % 5), 2, false});
    CSequenceRealTrack* ramp = RealTrack(keys, 1);
    CSequenceRealTrack* steps = RealTrack(keys, 0);
    CSequenceRealTrack* unsorted = RealTrack(keys, 1);
    {
        // The pointers are gathered first because KeyframeAt reads the very list that is about to
        // be replaced.
        std::vector<CKeyframeBase*> keyframes;
        for (int k : {3, 0, 9, 1, 15, 2, 4, 14, 5, 6, 13, 7, 8, 12, 10, 11})
            keyframes.push_back(unsorted->Keyframes()->KeyframeAt(k));
        unsorted->Keyframes()->ReplaceKeyframes(keyframes);
    }
    std::vector<std::pair<float, float>> intervals;
    // Each run begins with `to` one frame before `from`, which covers backward intervals. Steps of
    // 0.75 are exact in a float, so every fourth one lands on a whole frame.
    for (float from : {-3.0f, 0.0f, 4.0f, 5.0f, 24.0f, 6.0f, 2.0f, 61.0f, 70.0f, 8.0f, 8.0f, 6.0f})
        for (float to = from - 1; to < from + 9; to += 0.75f) intervals.push_back({from, to});
    for (CSequenceRealTrack* track : {ramp, steps, unsorted}) {
        ValueAt(track, 0, 80);
        // Neither -5 nor 1000 is an index into the points, and starting from them must still give
        // the right answer.
        for (int32_t first : {0, -5, 7, 1000}) {
            // Carried from one interval to the next, so it may lie before, at or beyond the
            // segment the next call needs.
            int32_t start = first;
            for (const auto& [from, to] : intervals) {
                // The two starting values differ, so outputs left unwritten would not compare
                // equal.
                float fresh = -1, remembered = -2;
                ASSERT_TRUE(track->IntegrateChannel(0, from, to, 80, &fresh));
                ASSERT_TRUE(track->IntegrateChannel(0, from, to, 80, &remembered, &start));
                EXPECT_EQ(std::bit_cast<uint32_t>(remembered), std::bit_cast<uint32_t>(fresh))
                    << "interpolation " << track->m_interpolation << ", from " << from << " to " << to
                    << ", remembered first " << first;
            }
        }
    }
}

// A keyframe of a real track holding one key per listed channel, each with its value.
void AddRealKeys(CSequenceRealTrack* track, float frame, float length, std::initializer_list<std::pair<int32_t, float>> keys) {
    // Keyed by channel, so of two entries for one channel the later would win.
    std::map<int32_t, CRealTrackKey*> channels;
    for (const auto& [channel, value] : keys) {
        auto* key = new CRealTrackKey();
        key->m_channel = channel;
        key->m_value = value;
        channels[channel] = key;
    }
    track->EnsureKeyframes()->AddKeyframe(frame, length, false, false, channels);
}

// The values `Evaluate` gives channel by channel (a fresh search each), bit for bit; `ok` false
// where it answers nothing.
uint32_t FreshBits(CSequenceParameterTrack* track, int32_t channel, float head, float length, bool* ok) {
    // Callers compare the bits only when `ok` is true; otherwise they carry no answer.
    uint32_t bits = 0xDEADBEEFu;
    *ok = track->Evaluate(channel, head, length, &bits);
    return bits;
}

TEST_F(ParameterChannels, ARememberedSegmentAndASharedSearchAnswerAsFreshSearchesDo) {
    // Two channels at the same frames, one of them twice at a frame (a zero-length hold).
    CSequenceRealTrack* shared = NewTrack<CSequenceRealTrack>();
    shared->m_interpolation = 1;
    // Every third keyframe has length 0 and the others 2, so holds with and without a span are
    // mixed in one layout.
    for (int k = 0; k < 12; ++k)
        AddRealKeys(shared, static_cast<float>(k * 4), k % 3 == 0 ? 0.0f : 2.0f,
                    {{0, static_cast<float>(k * 3 % 7)}, {1, static_cast<float>(k * 5 % 11)}});
    // Channel 1 only at every other key: its frames are not channel 0's.
    CSequenceRealTrack* apart = NewTrack<CSequenceRealTrack>();
    apart->m_interpolation = 1;
    // Odd keyframes leave channel 1 out, so a segment found for one channel does not fit the
    // other: at head 5, channel 0 is inside its key at frame 4 while channel 1 is between its keys
    // at 0 and 8.
    for (int k = 0; k < 12; ++k) {
        if (k % 2 == 0)
            AddRealKeys(apart, static_cast<float>(k * 4), 2, {{0, static_cast<float>(k)}, {1, static_cast<float>(-k)}});
        else
            AddRealKeys(apart, static_cast<float>(k * 4), 2, {{0, static_cast<float>(k * 2)}});
    }
    // Keyframes handed over out of order: the points go back, and a remembered segment must not
    // stand for the search there.
    CSequenceRealTrack* unsorted = NewTrack<CSequenceRealTrack>();
    unsorted->m_interpolation = 1;
    for (int k = 0; k < 8; ++k) AddRealKeys(unsorted, static_cast<float>(k * 5), 1, {{0, static_cast<float>(k * k)}});
    {
        std::vector<CKeyframeBase*> keyframes;
        for (int k : {0, 5, 2, 7, 1, 3, 6, 4}) keyframes.push_back(unsorted->Keyframes()->KeyframeAt(k));
        unsorted->Keyframes()->ReplaceKeyframes(keyframes);
    }
    auto* colour = NewTrack<CSequenceColorTrack>();
    colour->m_interpolation = 1;
    // For k = 9 the product is 0x1190D0F and spills into the top byte, but the OR keeps that byte
    // at 0xFF, so alpha is full in every key.
    for (int k = 0; k < 10; ++k) AddKey(colour, static_cast<float>(k * 6), 3)->m_colour = 0xFF000000u | (k * 0x1F3A57u);

    // Forward a step at a time, over points exactly, back, far jumps and past both ends.
    std::vector<float> heads;
    for (float h = -2; h < 50; h += 0.75f) heads.push_back(h);
    for (float h : {8.0f, 8.0f, 7.9f, 0.0f, 44.0f, 45.0f, 12.0f, 60.0f, -1.0f, 3.0f, 4.0f, 4.0f, 36.0f, 20.0f})
        heads.push_back(h);
    struct Case {
        const char* what;
        CSequenceParameterTrack* track;
        int32_t count;
    };
    // The count is of packed outputs, not of channels: a colour track returns its four channels as
    // one value at index 0.
    const Case cases[] = {
        {"two channels at the same frames", shared, 2},
        {"two channels at different frames", apart, 2},
        {"points that go back", unsorted, 1},
        {"a colour's four channels", colour, 1},
    };
    for (const Case& c : cases)
        for (int32_t start : {0, -7, 1000}) {
            // Kept over the whole run of heads, so each call begins from what the previous one
            // left; -7 and 1000 begin outside the points.
            int32_t segment = start;
            for (float head : heads) {
                uint32_t got[2] = {0, 0};
                // The result is a mask with bit k set when output k was answered, so 3 means both
                // of a pair.
                const uint32_t done = c.track->EvaluatePair(0, c.count, head, 60, got, &segment);
                for (int32_t k = 0; k < c.count; ++k) {
                    bool ok = false;
                    const uint32_t want = FreshBits(c.track, k, head, 60, &ok);
                    ASSERT_EQ((done >> k & 1u) != 0, ok) << c.what << ", channel " << k << ", head " << head;
                    if (ok) {
                        EXPECT_EQ(got[k], want) << c.what << ", channel " << k << ", head " << head << ", from " << start;
                    }
                }
            }
        }
    // A new key lays the points out again; what was remembered of the old layout misleads nothing.
    int32_t segment = 0;
    uint32_t before[2];
    shared->EvaluatePair(0, 2, 30, 60, before, &segment);
    // The keyframe lands exactly on the head just evaluated, so an index or value kept from the
    // old layout would miss the new 100 and 200.
    AddRealKeys(shared, 30, 0, {{0, 100}, {1, 200}});
    uint32_t after[2];
    ASSERT_EQ(shared->EvaluatePair(0, 2, 30, 60, after, &segment), 3u);
    EXPECT_EQ(std::bit_cast<float>(after[0]), 100.0f);
    EXPECT_EQ(std::bit_cast<float>(after[1]), 200.0f);
}

// A colour's four channels and a pair of real channels, evaluated together (one interpolation step
// worked out for channels at the same frames), against each channel evaluated alone, bit for bit:
// plain keys blended and stepped, and a curve whose channels lie at frames of their own.
TEST_F(ParameterChannels, ChannelsEvaluatedTogetherAnswerAsEachChannelAlone) {
    auto colourOf = [](std::initializer_list<uint32_t> colours, int32_t interpolation) {
        auto* track = NewTrack<CSequenceColorTrack>();
        track->m_interpolation = interpolation;
        float frame = 0;
        for (uint32_t colour : colours) {
            AddKey(track, frame, 3, false)->m_colour = colour;
            frame += 7;
        }
        return track;
    };
    CAnimCurve* uneven = g_Sequences.curves.CreateCurve();
    // The key below spans frames 4 to 44, so x falls at 4 + 40x: the inner points at 0.3, 0.5 and
    // 0.7 come near frames 16, 24 and 32, each in one channel only. The 300 and the -20 leave the
    // byte range and so reach the clamping.
    const std::initializer_list<TestPoint> channelPoints[] = {
        {{0, 0}, {1, 255}}, {{0, 40}, {0.3f, 300}, {1, 10}}, {{0, 255}, {0.5f, -20}, {0.7f, 90}, {1, 128}}, {{0, 7}, {1, 7}}};
    for (const auto& points : channelPoints) {
        uneven->m_channels.push_back(MakeChannel(ANIMCURVE_LINEAR, 16, points));
        GC_WriteBarrier(uneven, uneven->m_channels.back());
    }
    auto* curved = NewTrack<CSequenceColorTrack>();
    curved->m_interpolation = 1;
    AddKey(curved, 4, 40, false)->m_curve = uneven->m_id;
    auto pairOf = [](int32_t interpolation) {
        auto* track = NewTrack<CSequenceRealTrack>();
        track->m_interpolation = interpolation;
        // Both channels have a key in each keyframe, so their points share frames and one
        // interpolation step can serve the two.
        for (int k = 0; k < 9; ++k)
            AddRealKeys(track, static_cast<float>(k * 7), k % 2 == 0 ? 3.0f : 0.0f,
                        {{0, static_cast<float>(k * 5 % 9) - 4.5f}, {1, static_cast<float>(k * k % 13)}});
        return track;
    };
    struct Case {
        const char* what;
        CSequenceParameterTrack* track;
        bool colour;
    };
    const Case cases[] = {
        {"colours blended", colourOf({0xFF0000FFu, 0x80FF7F00u, 0x00102030u, 0xFFFFFFFFu, 0x7F00FF00u}, 1), true},
        {"colours stepped", colourOf({0xFF0000FFu, 0x80FF7F00u, 0x00102030u}, 0), true},
        {"a curve's channels at frames of their own", curved, true},
        {"a pair blended", pairOf(1), false},
        {"a pair stepped", pairOf(0), false},
    };
    std::vector<float> heads;
    // Steps of 0.37 mostly fall between points, so exact frames are added after them: 3 and 10 end
    // the holds begun at 0 and 7, 44 ends the curve key, and 56 is the pair's last keyframe.
    for (float h = -2; h < 64; h += 0.37f) heads.push_back(h);
    for (float h : {0.0f, 3.0f, 7.0f, 10.0f, 14.0f, 44.0f, 56.0f}) heads.push_back(h);
    for (const Case& c : cases) {
        int32_t segment = 0;
        for (float head : heads) {
            float alone[4];
            const int32_t channels = c.colour ? 4 : 2;
            for (int32_t k = 0; k < channels; ++k) ASSERT_TRUE(c.track->EvaluateChannel(k, head, 60, &alone[k]));
            uint32_t together[2] = {0, 0};
            if (c.colour) {
                ASSERT_EQ(c.track->EvaluatePair(0, 1, head, 60, together, &segment), 1u);
                uint32_t component[4];
                for (int32_t k = 0; k < 4; ++k) {
                    const float scaled = std::trunc(alone[k] * 255.0f);
                    // The fraction is dropped, not rounded, so 0.5 becomes 127. The negated test
                    // sends NaN to 0 along with negatives, before a cast that would be undefined
                    // for them.
                    component[k] = !(scaled > 0.0f) ? 0u : scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
                }
                // Channel 0 is alpha in the top byte, and channels 1, 2 and 3 are red, green and
                // blue from the lowest byte up.
                EXPECT_EQ(together[0], (component[0] << 24) | (component[3] << 16) | (component[2] << 8) | component[1])
                    << c.what << ", head " << head;
            } else {
                ASSERT_EQ(c.track->EvaluatePair(0, 2, head, 60, together, &segment), 3u);
                for (int32_t k = 0; k < 2; ++k)
                    EXPECT_EQ(together[k], std::bit_cast<uint32_t>(alone[k])) << c.what << ", channel " << k << ", head " << head;
            }
        }
    }
}

// A script's writes to keyframes, keys and keyframe lists after the points were laid out and a
// segment remembered: the track answers as one made with the keyframes as they now stand.
TEST_F(ParameterChannels, ScriptWritesToKeyframesAreSeenByTheNextEvaluation) {
    // Before a write, head 7 is two fifths of the way from frame 5 to 10 and gives 1.4, while head
    // 12 is inside the second key and gives 2.
    const std::vector<RealKey> start = {{0, 1, 5, false}, {10, 2, 5, false}};
    auto keyframe = [](CSequenceRealTrack* track, size_t k) { return track->Keyframes()->m_keyframes[k]; };
    struct Case {
        const char* what;
        std::function<void(CSequenceRealTrack*)> write;
        std::vector<RealKey> after;
        float head;
    };
    // Each `after` list spells out the keys the write should leave. With the second keyframe moved
    // to 20, head 12 is 7 / 15 of the way from 1 to 2, about 1.47 instead of 2; with the first
    // lengthened to 8, head 7 falls inside its hold and gives 1.
    const Case cases[] = {
        {"a keyframe moved", [&](CSequenceRealTrack* t) { WriteMember(keyframe(t, 1), "frame", Number(20)); },
         {{0, 1, 5, false}, {20, 2, 5, false}}, 12},
        {"a keyframe lengthened", [&](CSequenceRealTrack* t) { WriteMember(keyframe(t, 0), "length", Number(8)); },
         {{0, 1, 8, false}, {10, 2, 5, false}}, 7},
        {"a keyframe made to stretch", [&](CSequenceRealTrack* t) { WriteMember(keyframe(t, 0), "stretch", Number(1)); },
         {{0, 1, 5, true}, {10, 2, 5, false}}, 7},
        {"the track's keyframes replaced",
         [&](CSequenceRealTrack* t) { WriteMember(t, "keyframes", ArrayOf({keyframe(t, 1)})); }, {{10, 2, 5, false}}, 7},
        {"the store's keyframes replaced",
         [&](CSequenceRealTrack* t) { WriteMember(t->Keyframes(), "keyframes", ArrayOf({keyframe(t, 0)})); },
         {{0, 1, 5, false}}, 7},
        {"a keyframe's channels replaced",
         [&](CSequenceRealTrack* t) {
             auto* key = new CRealTrackKey();
             key->m_channel = 0;
             key->m_value = 9;
             WriteMember(keyframe(t, 1), "channels", ArrayOf({key}));
         },
         {{0, 1, 5, false}, {10, 9, 5, false}}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSequenceRealTrack* track = RealTrack(start, 1);
        int32_t segment = 0;
        uint32_t before = 0;
        // Evaluating before the write is what lays the points out and fills `segment`. Without it
        // the later calls would build from the new keys anyway and could not show that the write
        // was noticed.
        ASSERT_EQ(track->EvaluatePair(0, 1, c.head, 20, &before, &segment), 1u);
        const float want = ValueAt(RealTrack(c.after, 1), c.head);
        ASSERT_NE(std::bit_cast<float>(before), want) << "the write must change the value for the case to tell";
        c.write(track);
        uint32_t remembered = 0;
        // Passes on the same `segment`, still holding what was remembered of the layout before the
        // write.
        ASSERT_EQ(track->EvaluatePair(0, 1, c.head, 20, &remembered, &segment), 1u);
        EXPECT_EQ(std::bit_cast<float>(remembered), want) << "with the remembered segment";
        EXPECT_EQ(ValueAt(track, c.head), want) << "a fresh search";
    }
    // A colour key rewritten by a script.
    auto* colour = NewTrack<CSequenceColorTrack>();
    // Here the write goes to the key itself, not to a keyframe or a list, and must still make the
    // layout stale.
    CColorTrackKey* key = AddKey(colour, 0, 0, true);
    key->m_colour = 0xFF0000FFu;
    uint32_t bits = 0;
    ASSERT_TRUE(colour->Evaluate(0, 5, 20, &bits));
    ASSERT_EQ(bits, 0xFF0000FFu);
    // A double holds any 32-bit integer exactly, so no colour bit is lost on the way through the
    // script number.
    WriteMember(key, "colour", Number(static_cast<double>(0xFFFF0000u)));
    ASSERT_TRUE(colour->Evaluate(0, 5, 20, &bits));
    EXPECT_EQ(bits, 0xFFFF0000u);
}

} // namespace
