/*
 * Plays short buffers of known samples through a device that mixes on request, and compares the
 * output with values worked out by hand. A test opens the device in the output format it needs,
 * sets up a source, plays it and renders a chosen number of frames, then reads state or position
 * where those matter. Output is interleaved, so in stereo index i * 2 is the left sample of frame
 * i. Many sources are marked non-spatial to keep panning out of the numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/al/alu_mixer.h"
#include "audio_layer_fixture.h"
#include "support/console_capture.h"

namespace {

using Mixer = AudioLayerTest;

// Compares the left samples of neighbouring frames. Zero counts as positive, so a wave passing
// through it is counted once, and fewer than two frames give 0.
int32_t ZeroCrossings(const std::vector<int16_t>& stereo) {
    int32_t crossings = 0;
    for (size_t i = 2; i < stereo.size(); i += 2)
        if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++crossings;
    return crossings;
}

// Straight ahead at the reference distance: no attenuation, both stereo speakers at cos 45 degrees.
TEST_F(Mixer, ACentredMonoSineReachesBothChannelsAtHalfPower) {
    Open(AL_FORMAT_STEREO16);
    const std::vector<int16_t> sine = Sine16(4800, 96.0, 20000.0);
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO16, sine));
    alSource3f(source, AL_POSITION, 0.0F, 0.0F, -1.0F);
    alSourcePlay(source);
    const std::vector<int16_t> out = Render<int16_t>(1024);
    for (size_t i = 0; i < 1024; ++i) {
        // A sample of 20,000 comes out as about 14,142, and the allowance of 1 covers rounding.
        // Squared, 0.7071 is 0.5, hence half power.
        const double expected = sine[i] * 0.70710677;
        EXPECT_NEAR(out[i * 2], expected, 1.0) << i;
        EXPECT_NEAR(out[i * 2 + 1], expected, 1.0) << i;
    }
}

TEST_F(Mixer, PitchTwoDoublesTheZeroCrossings) {
    Open(AL_FORMAT_STEREO16);
    const std::vector<int16_t> sine = Sine16(48000, 480.0, 10000.0);
    const uint32_t buffer = Buffer(AL_FORMAT_MONO16, sine);
    const uint32_t normal = Source(buffer);
    alSourcePlay(normal);
    // 4,800 frames hold ten periods of 480 with two crossings each, about 20, and twice that at
    // double pitch. The allowance of 1 covers a crossing on the edge of the block.
    const int32_t once = ZeroCrossings(Render<int16_t>(4800));
    // Stopped so that the second render hears the doubled source alone.
    alSourceStop(normal);
    const uint32_t doubled = Source(buffer);
    alSourcef(doubled, AL_PITCH, 2.0F);
    alSourcePlay(doubled);
    const int32_t twice = ZeroCrossings(Render<int16_t>(4800));
    EXPECT_NEAR(once, 20, 1);
    EXPECT_NEAR(twice, 2 * once, 1);
}

// Half the device rate: every second output frame lies halfway between two samples.
TEST_F(Mixer, ResamplingInterpolatesBetweenFrames) {
    Open(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<float> samples = {0.0F, 0.5F, -0.25F, 0.125F, 0.0F, 0.0F};
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO_FLOAT32, samples, 24000));
    alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
    alSourcePlay(source);
    const std::vector<float> out = Render<float>(6);
    // The position moves half a sample per output frame. Frame 3 lies between 0.5 and -0.25 and
    // gives 0.125; frame 5 lies between -0.25 and 0.125 and gives -0.0625.
    const float expected[] = {0.0F, 0.25F, 0.5F, 0.125F, -0.25F, -0.0625F};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[static_cast<size_t>(i) * 2], expected[i]) << i;
}

TEST_F(Mixer, APlayStamped10msAfterTheLastMixStarts480FramesIn) {
    Open(AL_FORMAT_STEREO16);
    std::vector<int16_t> level(4800, 8000);
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO16, level));
    alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
    // Both times are in microseconds and must be in place before the play, which is stamped with
    // the tick time. The gap of 10,000 at 48 frames a millisecond is 480 silent frames, so frame
    // 480 carries the first sample.
    AL_State().LastMixTime.store(5000000);
    AL_State().AudioTickTime.store(5010000);
    alSourcePlay(source);
    const std::vector<int16_t> out = Render<int16_t>(1024);
    EXPECT_EQ(out[479 * 2], 0);
    EXPECT_EQ(out[480 * 2], 8000);
    EXPECT_EQ(out[1023 * 2 + 1], 8000);
    // The position counts frames read from the buffer, so the silent lead is left out: 1,024 less
    // 480 is 544.
    int32_t position = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &position);
    EXPECT_EQ(position, 1024 - 480);
}

TEST_F(Mixer, SixteenBitOutputClampsToItsRange) {
    Open(AL_FORMAT_STEREO16);
    const std::vector<float> samples = {1.0F, -1.0F, 2.0F, -2.0F, 0.5F, 0.0F};
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO_FLOAT32, samples));
    alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
    alSourcePlay(source);
    const std::vector<int16_t> out = Render<int16_t>(5);
    // Floats are scaled by 32,768, so 0.5 becomes 16,384 and -1 fits exactly, while 1 would be
    // 32,768 and is held at 32,767. The values 2 and -2 stop at the same limits and do not wrap
    // round.
    const int16_t expected[] = {32767, -32768, 32767, -32768, 16384};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[static_cast<size_t>(i) * 2], expected[i]) << i;
}

TEST_F(Mixer, FloatOutputIsNotClipped) {
    Open(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<float> samples = {2.0F, -3.0F};
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO_FLOAT32, samples));
    alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
    alSourcePlay(source);
    const std::vector<float> out = Render<float>(1);
    EXPECT_FLOAT_EQ(out[0], 2.0F);
}

// Eight-bit samples are unsigned around 128.
TEST_F(Mixer, EightBitStereoSamplesAreCentredOn128) {
    Open(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<uint8_t> samples = {192, 64, 192, 64};
    const uint32_t source = Source(Buffer(AL_FORMAT_STEREO8, samples));
    alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
    alSourcePlay(source);
    const std::vector<float> out = Render<float>(1);
    // The left sample is (192 - 128) / 128 = 0.5 and the right one (64 - 128) / 128 = -0.5.
    EXPECT_FLOAT_EQ(out[0], 0.5F);
    EXPECT_FLOAT_EQ(out[1], -0.5F);
}

// The gain of a constant signal straight ahead at distance d, for each model (reference 1,
// maximum 10), as the mix writes it.
TEST_F(Mixer, EachDistanceModelAttenuatesByItsFormula) {
    Open(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<float> level(480, 1.0F);
    const uint32_t buffer = Buffer(AL_FORMAT_MONO_FLOAT32, level);
    struct Case {
        int32_t model;
        float rolloff;
        float distance;
        double gain;
    };
    // Inverse distance at 4 gives 1 / (1 + 1 * (4 - 1)) = 0.25, and linear gives 1 - 3 / 9. The
    // clamped models first pull 0.5 up to 1 and 20 down to 10. The two curve models multiply by
    // ((10 - 4) / (10 - 1)) to the power 0.4, a factor that reaches 0 at the maximum.
    const Case cases[] = {
        {AL_NONE, 1.0F, 4.0F, 1.0},
        {AL_INVERSE_DISTANCE, 1.0F, 4.0F, 0.25},
        {AL_INVERSE_DISTANCE, 2.0F, 0.5F, 1.0 / 0.0}, // e = 0: no attenuation
        {AL_INVERSE_DISTANCE_CLAMPED, 1.0F, 0.5F, 1.0},
        {AL_INVERSE_DISTANCE_CLAMPED, 1.0F, 20.0F, 0.1},
        {AL_LINEAR_DISTANCE, 1.0F, 4.0F, 1.0 - 3.0 / 9.0},
        {AL_LINEAR_DISTANCE, 1.0F, 20.0F, 0.0},
        {AL_LINEAR_DISTANCE_CLAMPED, 1.0F, 0.5F, 1.0},
        {AL_EXPONENT_DISTANCE, 2.0F, 4.0F, 1.0 / 16.0},
        {AL_EXPONENT_DISTANCE_CLAMPED, 1.0F, 20.0F, 0.1},
        {AL_FALLOFF_INVERSE_CURVE, 1.0F, 4.0F, std::pow(6.0 / 9.0, 0.4) * 0.25},
        {AL_FALLOFF_EXPONENT_CURVE, 2.0F, 4.0F, std::pow(6.0 / 9.0, 0.4) / 16.0},
        {AL_FALLOFF_EXPONENT_CURVE, 1.0F, 20.0F, 0.0}, // clamped to the maximum: nothing left
    };
    for (const Case& c : cases) {
        const uint32_t source = Source(buffer);
        alSourcei(source, AL_SOURCE_DISTANCE_MODEL, c.model);
        // Non-spatial takes the panning away but leaves the distance gain, so a sample of 1 shows
        // the gain itself.
        alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
        alSourcef(source, AL_MAX_DISTANCE, 10.0F);
        alSourcef(source, AL_ROLLOFF_FACTOR, c.rolloff);
        alSource3f(source, AL_POSITION, 0.0F, 0.0F, -c.distance);
        alSourcePlay(source);
        // Infinity in the table only marks the case whose divisor comes to 0, 1 + 2 * (0.5 - 1); a
        // gain of 1 is expected there.
        const double expected = std::isinf(c.gain) ? 1.0 : c.gain;
        EXPECT_NEAR(Render<float>(1)[0], expected, 1e-6) << std::hex << c.model << std::dec << " at " << c.distance;
        // Without the stop, this source would add its level to the next case's frame.
        alSourceStop(source);
    }
}

TEST_F(Mixer, ConeGainByAngle) {
    Open(AL_FORMAT_STEREO_FLOAT32);
    struct Case {
        float inner;
        float outer;
        float direction[3]; // the source sits at (0, 0, -1); (0, 0, 1) points at the listener
        float gain;
    };
    // The angle between the source's direction and the line to the listener is compared directly
    // with the two cone angles. Sideways it is 90 degrees: an outer angle of 90 gives the outer
    // gain of 0.25, while a cone from 0 to 180 gives half of the way from 1 to 0.25, which is
    // 0.625.
    const Case cases[] = {
        {360, 360, {0, 0, 1}, 1.0F},   {360, 360, {0, 0, -1}, 1.0F}, {360, 360, {1, 0, 0}, 1.0F},
        {90, 180, {0, 0, -1}, 0.25F},  {90, 180, {0, 0, 1}, 1.0F},   {0, 90, {1, 0, 0}, 0.25F},
        {0, 180, {1, 0, 0}, 0.625F},
    };
    for (const Case& c : cases) {
        ALsource source;
        source.position[2] = -1.0F;
        source.NonSpatial = 1;
        source.coneInnerAngle = c.inner;
        source.coneOuterAngle = c.outer;
        source.coneOuterGain = 0.25F;
        std::copy(c.direction, c.direction + 3, source.direction);
        ALMixParams params{};
        CalcSourceParams(&source, context, device, 1.0F, &params, true);
        EXPECT_NEAR(params.gains[0], c.gain, 1e-6) << c.inner << " " << c.outer;
    }
}

TEST_F(Mixer, AStereoSourceOnSixChannelsSendsHalfOfEachSideToCentreAndLfe) {
    Open(AL_FORMAT_51CHN32);
    const std::vector<float> samples = {0.5F, 0.25F, 0.5F, 0.25F};
    const uint32_t source = Source(Buffer(AL_FORMAT_STEREO_FLOAT32, samples));
    alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
    alSourcePlay(source);
    const std::vector<float> out = Render<float>(1);
    // The order is left, right, centre, LFE and the rear pair. Centre and LFE get 0.25 + 0.125 =
    // 0.375, and the rear pair repeats the front in full.
    const float expected[] = {0.5F, 0.25F, 0.375F, 0.375F, 0.5F, 0.25F};
    for (int c = 0; c < 6; ++c) EXPECT_FLOAT_EQ(out[static_cast<size_t>(c)], expected[c]) << c;
}

TEST_F(Mixer, ASourceAtTheListenerIsAmbientOnEveryPannedChannelAndFullOnLfe) {
    Open(AL_FORMAT_51CHN32);
    const std::vector<float> level(16, 0.5F);
    // The source keeps its default position, the listener's own, so there is no direction to pan
    // by. The panned channels get 0.5 / sqrt(6), about 0.204; the root counts all six channels,
    // LFE included.
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO_FLOAT32, level));
    alSourcePlay(source);
    const std::vector<float> out = Render<float>(1);
    for (int c = 0; c < 6; ++c) {
        const float expected = c == 3 ? 0.5F : 0.5F / std::sqrt(6.0F);
        EXPECT_NEAR(out[static_cast<size_t>(c)], expected, 1e-6) << c;
    }
}

TEST_F(Mixer, AGainChangeRampsAcrossOneUpdate) {
    Open(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<float> level(4800, 0.5F);
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO_FLOAT32, level));
    alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
    alSourcef(source, AL_GAIN, 0.5F);
    alSourcePlay(source);
    const std::vector<float> first = Render<float>(100);
    EXPECT_FLOAT_EQ(first[0], 0.25F); // the first update takes the gain at once
    alSourcef(source, AL_GAIN, 1.0F);
    const std::vector<float> ramp = Render<float>(100);
    // The gain climbs evenly over the 100 frames of this render: 0.25 at frame 0, 0.375 at frame
    // 50, 0.4975 at frame 99. The full 0.5 first appears in the next update.
    for (int t : {0, 25, 50, 99}) EXPECT_NEAR(ramp[static_cast<size_t>(t) * 2], 0.25F + 0.25F * t / 100.0F, 1e-5) << t;
    EXPECT_FLOAT_EQ(Render<float>(10)[0], 0.5F);
}

TEST_F(Mixer, SourcesEndStoppedAndQueuesCountEveryFinishedBuffer) {
    Open(AL_FORMAT_STEREO16);
    const std::vector<int16_t> samples(480, 100);
    const uint32_t single = Source(Buffer(AL_FORMAT_MONO16, samples));
    uint32_t ids[3] = {Buffer(AL_FORMAT_MONO16, samples), Buffer(AL_FORMAT_MONO16, samples),
                       Buffer(AL_FORMAT_MONO16, samples)};
    const uint32_t queue = Source();
    alSourceQueueBuffers(queue, 3, ids);
    alSourcePlay(single);
    alSourcePlay(queue);
    // After 1,000 frames the single buffer of 480 has ended, while the queue of 1,440 is in its
    // third buffer. The second render ends that too, and the last buffer then counts as processed
    // like the others.
    Render<int16_t>(1000);
    EXPECT_EQ(State(single), AL_STOPPED);
    EXPECT_EQ(single != 0 ? AL_FindSource(context, single)->SamplePosition : 1u, 0u);
    EXPECT_EQ(State(queue), AL_PLAYING);
    Render<int16_t>(1000);
    EXPECT_EQ(State(queue), AL_STOPPED);
    int32_t processed = 0;
    alGetSourcei(queue, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, 3);
}

TEST_F(Mixer, ALoopingSourceWrapsAndKeepsPlaying) {
    Open(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<float> samples = {0.1F, 0.2F, 0.3F};
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO_FLOAT32, samples));
    alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
    alSourcei(source, AL_LOOPING, 1);
    alSourcePlay(source);
    const std::vector<float> out = Render<float>(7);
    // Seven frames over a loop of three are two full rounds and one frame, so the position ends at
    // 1.
    const float expected[] = {0.1F, 0.2F, 0.3F, 0.1F, 0.2F, 0.3F, 0.1F};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(out[static_cast<size_t>(i) * 2], expected[i]) << i;
    EXPECT_EQ(State(source), AL_PLAYING);
    EXPECT_EQ(AL_FindSource(context, source)->SamplePosition, 1u);
}

// A sound that does not loop is heard to its last frame, whether it ends in its own buffer or at the
// end of a queued chain, and the mix falls silent right after it.
TEST_F(Mixer, ANonLoopingSoundIsHeardToItsLastFrame) {
    struct Case {
        const char* name;
        std::vector<std::vector<float>> buffers;
    };
    const Case cases[] = {
        {"one frame", {{0.5F}}},
        {"three frames", {{0.1F, 0.2F, 0.3F}}},
        {"a chain of two", {{0.1F, 0.2F}, {0.3F, 0.4F, 0.6F}}},
    };
    for (const Case& c : cases) {
        AL_ResetState();
        Open(AL_FORMAT_STEREO_FLOAT32);
        const uint32_t source = Source();
        std::vector<float> expected;
        for (const std::vector<float>& samples : c.buffers) {
            uint32_t id = Buffer(AL_FORMAT_MONO_FLOAT32, samples);
            alSourceQueueBuffers(source, 1, &id);
            expected.insert(expected.end(), samples.begin(), samples.end());
        }
        // Three more frames of 0 check the silence after the last sample and carry the mix past
        // the end, where the source becomes stopped.
        expected.resize(expected.size() + 3, 0.0F);
        alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
        alSourcePlay(source);
        const std::vector<float> out = Render<float>(static_cast<int32_t>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(out[i * 2], expected[i]) << c.name << " " << i;
        EXPECT_EQ(State(source), AL_STOPPED) << c.name;
    }
}

// A format without a mixing routine is skipped with its line, still advances and ends.
TEST_F(Mixer, AFormatWithoutARoutineIsSkippedWithItsLine) {
    Open(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<double> samples(96, 0.5);
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO_DOUBLE_EXT, samples));
    alSourcePlay(source);
    // The capture starts right before the render, so that it holds the mixer's line alone.
    ConsoleCapture consoles;
    const std::vector<float> out = Render<float>(100);
    EXPECT_EQ(consoles.Output(), "no mixing function for 1 source channels 8 source bytes\n");
    EXPECT_FLOAT_EQ(out[0], 0.0F);
}

TEST_F(Mixer, ListenerMaskLeavesOutSourcesTheDeviceDoesNotHear) {
    Open(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<float> level(16, 0.5F);
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO_FLOAT32, level));
    alSourcei(source, AL_SOURCE_NON_SPATIAL, 1);
    alPlayListenerMask(2);
    // The source starts with a mask that shares no bit with 2. Mask 3 has that bit, and the source
    // is then heard at its full level from the first frame, with no ramp.
    alSourcePlay(source);
    EXPECT_FLOAT_EQ(Render<float>(1)[0], 0.0F);
    alSourceListenerMask(source, 3);
    EXPECT_FLOAT_EQ(Render<float>(1)[0], 0.5F);
}

} // namespace
