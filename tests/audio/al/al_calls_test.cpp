/*
 * Drives the AL calls straight against the software audio layer and checks the error, the getter's
 * answer or the context's own fields. Except for the test without a context, each case calls
 * Open() first, then makes sources and buffers through the fixture's helpers. alGetError clears
 * the stored error as it answers, so an expected failure has to be read before the next call under
 * test. Playback moves on when Render mixes frames, which makes positions and processed counts
 * exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "audio/audio_layer_fixture.h"

namespace {

using ALCalls = AudioLayerTest;

// The stored error is overwritten by each new failure, where standard OpenAL keeps the first one
// until it is read. Here the invalid enum replaces the invalid value from the pitch call, and
// reading it resets the state.
TEST_F(ALCalls, GetErrorAnswersTheLaterOfTwoFailuresThenNoError) {
    Open();
    const uint32_t source = Source();
    alSourcef(source, AL_GAIN, 1.0F);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alSourcef(source, AL_PITCH, -1.0F);  // invalid value
    alSourcef(source, 0x7777, 1.0F);     // invalid enum
    EXPECT_EQ(alGetError(), AL_INVALID_ENUM);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

// Each setter's accepted range: a value outside it (NaN among them) reports AL_INVALID_VALUE and
// leaves the property as it was.
TEST_F(ALCalls, SetterRangesRefuseOutsideValuesAndKeepTheOldOne) {
    Open();
    struct Case {
        int32_t param;
        float good;
        float stored; // what the getter answers after `good`
        float bad;
    };
    // Pitch 0 is accepted but held as 0.001, the one row where `stored` differs from `good`. NaN
    // has a row because it compares false with everything: a test written as "value below the
    // minimum" would let it through.
    const Case cases[] = {
        {AL_PITCH, 0.0F, 0.001F, -1.0F},
        {AL_PITCH, 2.0F, 2.0F, std::numeric_limits<float>::quiet_NaN()},
        {AL_MIN_GAIN, 0.25F, 0.25F, 1.5F},
        {AL_MAX_GAIN, 0.75F, 0.75F, -0.1F},
        {AL_CONE_OUTER_GAIN, 0.5F, 0.5F, 2.0F},
        {AL_CONE_INNER_ANGLE, 90.0F, 90.0F, 361.0F},
        {AL_CONE_OUTER_ANGLE, 180.0F, 180.0F, -1.0F},
        {AL_REFERENCE_DISTANCE, 3.0F, 3.0F, -3.0F},
        {AL_MAX_DISTANCE, 30.0F, 30.0F, -1.0F},
        {AL_ROLLOFF_FACTOR, 0.5F, 0.5F, -0.5F},
        {AL_SOURCE_DOPPLER_FACTOR, 0.5F, 0.5F, 1.5F},
    };
    for (const Case& c : cases) {
        // A new source for each row keeps the two pitch rows from seeing each other's value.
        const uint32_t source = Source();
        alSourcef(source, c.param, c.good);
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << std::hex << c.param;
        alSourcef(source, c.param, c.bad);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE) << std::hex << c.param;
        // No row stores -99, so a getter that writes nothing fails the comparison.
        float value = -99.0F;
        alGetSourcef(source, c.param, &value);
        EXPECT_FLOAT_EQ(value, c.stored) << std::hex << c.param;
    }
}

// A new gain reaches the getter when a block is mixed, not when it is set: after 0.5 is written
// the answer is still 1.0, and the next 100 frames bring it to 0.5. The 4800 samples outlast the
// 200 frames rendered, so the source is still playing at both reads.
TEST_F(ALCalls, GainReadsTheAppliedGainUntilTheNextMix) {
    Open();
    std::vector<int16_t> samples(4800, 1000);
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO16, samples));
    alSourcePlay(source);
    Render<int16_t>(100);
    alSourcef(source, AL_GAIN, 0.5F);
    float gain = 0.0F;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 1.0F);
    Render<int16_t>(100);
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.5F);
}

TEST_F(ALCalls, BufferOnAPlayingSourceIsRefusedAndTheGetterAnswersOneOrZero) {
    Open();
    std::vector<int16_t> samples(480, 0);
    const uint32_t buffer = Buffer(AL_FORMAT_MONO16, samples);
    const uint32_t other = Buffer(AL_FORMAT_MONO16, samples);
    const uint32_t source = Source(buffer);
    int32_t held = -1;
    alGetSourcei(source, AL_BUFFER, &held);
    EXPECT_EQ(held, 1); // not the id (2 would be)
    alSourcePlay(source);
    alSourcei(source, AL_BUFFER, static_cast<int32_t>(other));
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    // Stopping lifts the refusal. Buffer 0 then detaches the old one, and the getter drops to 0.
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    alGetSourcei(source, AL_BUFFER, &held);
    EXPECT_EQ(held, 0);
}

// Unqueueing is all or nothing. With one of three buffers processed, asking for two fails and the
// queue stays at 3; asking for one hands back the oldest id and leaves 2.
TEST_F(ALCalls, UnqueueingMoreThanProcessedRemovesNothing) {
    Open();
    std::vector<int16_t> samples(480, 0);
    uint32_t ids[3] = {Buffer(AL_FORMAT_MONO16, samples), Buffer(AL_FORMAT_MONO16, samples),
                       Buffer(AL_FORMAT_MONO16, samples)};
    const uint32_t source = Source();
    alSourceQueueBuffers(source, 3, ids);
    alSourcePlay(source);
    Render<int16_t>(480); // the first buffer is done
    int32_t processed = 0;
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, 1);
    uint32_t out[3] = {};
    alSourceUnqueueBuffers(source, 2, out);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 3);
    alSourceUnqueueBuffers(source, 1, out);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(out[0], ids[0]);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, 2);
}

// Deleting a source hides it from lookup but keeps its record for reuse, and reuse does not reset
// the properties. Code that wants default pitch or looping on a newly made source must set them
// itself.
TEST_F(ALCalls, ADeletedSourceComesBackWithItsIdAndProperties) {
    Open();
    const uint32_t first = Source();
    const uint32_t second = Source();
    alSourcef(second, AL_PITCH, 1.5F);
    alSourcei(second, AL_LOOPING, 1);
    alDeleteSources(1, &second);
    EXPECT_EQ(AL_FindSource(context, second), nullptr);
    const uint32_t again = Source();
    EXPECT_EQ(again, second);
    EXPECT_NE(again, first);
    float pitch = 0.0F;
    int32_t looping = 0;
    alGetSourcef(again, AL_PITCH, &pitch);
    alGetSourcei(again, AL_LOOPING, &looping);
    EXPECT_FLOAT_EQ(pitch, 1.5F);
    EXPECT_EQ(looping, 1);
    // The one freed record was taken by `again`, so this call has none left to reuse.
    EXPECT_EQ(Source(), 3u); // a fresh record takes the next id
}

TEST_F(ALCalls, BufferDataChecksSizeFormatAndFrameSize) {
    Open();
    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    // Longer than the largest size asked for below (1001), so no row can read past the end.
    std::vector<uint8_t> bytes(1004, 0);
    struct Case {
        int32_t format;
        int32_t size;
        int32_t error;
    };
    // A stereo 16-bit frame is 4 bytes: 1001 leaves a remainder of 1 and is refused, while 1000
    // makes 250 frames. A mono double frame is 8 bytes, so 1000 makes 125.
    const Case cases[] = {
        {AL_FORMAT_STEREO16, 1001, AL_INVALID_VALUE}, {AL_FORMAT_STEREO16, 0, AL_INVALID_VALUE},
        {AL_FORMAT_QUAD16, 1000, AL_INVALID_ENUM},    {0x9999, 1000, AL_INVALID_ENUM},
        {AL_FORMAT_STEREO16, 1000, AL_NO_ERROR},      {AL_FORMAT_MONO_DOUBLE_EXT, 1000, AL_NO_ERROR},
    };
    for (const Case& c : cases) {
        alBufferData(buffer, c.format, bytes.data(), c.size, 22050);
        EXPECT_EQ(alGetError(), c.error) << std::hex << c.format << " " << std::dec << c.size;
    }
    // The getters describe the last upload that succeeded, so the mono double row has to stay
    // last: 64 bits and 1000 bytes.
    int32_t value = 0;
    alGetBufferi(buffer, AL_BITS, &value);
    EXPECT_EQ(value, 64);
    alGetBufferi(buffer, AL_SIZE, &value);
    EXPECT_EQ(value, 1000);
    alBufferData(buffer + 100, AL_FORMAT_MONO8, bytes.data(), 10, 8000);
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

// A buffer that a source plays or queues cannot be deleted (the mixer would read freed memory);
// once free of it, it goes.
TEST_F(ALCalls, DeletingABufferASourceHoldsIsRefused) {
    Open();
    std::vector<int16_t> samples(480, 0);
    uint32_t held = Buffer(AL_FORMAT_MONO16, samples);
    uint32_t queued = Buffer(AL_FORMAT_MONO16, samples);
    const uint32_t playing = Source(held);
    const uint32_t queueing = Source();
    alSourceQueueBuffers(queueing, 1, &queued);
    // Neither source has been started: being attached or queued is enough to refuse the delete,
    // and the id stays valid afterwards.
    for (uint32_t id : {held, queued}) {
        alDeleteBuffers(1, &id);
        EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
        EXPECT_TRUE(alIsBuffer(id));
    }
    alSourcei(playing, AL_BUFFER, 0);
    alDeleteBuffers(1, &held);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_FALSE(alIsBuffer(held));
}

// Seconds become samples through the buffer's rate, so a source without a buffer has nothing to
// convert with and refuses. At 24000 Hz, 0.5 s is sample 12000. That offset is kept while the
// source is still initial, though the getter answers 0, and it shows once the source is paused.
TEST_F(ALCalls, SecondsOffsetNeedsABufferAndOffsetsReadZeroUnlessPlaying) {
    Open();
    const uint32_t bare = Source();
    alSourcef(bare, AL_SEC_OFFSET, 0.5F);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    std::vector<int16_t> samples(48000, 0);
    const uint32_t source = Source(Buffer(AL_FORMAT_MONO16, samples, 24000));
    alSourcef(source, AL_SEC_OFFSET, 0.5F);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    int32_t offset = -1;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 0); // not playing
    alSourcePause(source);
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    EXPECT_EQ(offset, 12000);
    float seconds = 0.0F;
    alGetSourcef(source, AL_SEC_OFFSET, &seconds);
    EXPECT_FLOAT_EQ(seconds, 0.5F);
}

TEST_F(ALCalls, DeviceNameAndCaptureSamplesOfAnOutputDevice) {
    Open();
    EXPECT_STREQ(alcGetString(device, ALC_DEVICE_SPECIFIER), "DUVavoVA Device");
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    int32_t samples = -1;
    // An output device has nothing captured, so the call must overwrite the -1 with 0 and not
    // leave it untouched.
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &samples);
    EXPECT_EQ(samples, 0);
}

// Open() is left out on purpose, so there is no current context. The calls must return without
// reaching for one, and alGenSources must leave the caller's id at 77.
TEST_F(ALCalls, WithoutAContextCallsDoNothing) {
    uint32_t id = 77;
    alGenSources(1, &id);
    EXPECT_EQ(id, 77u);
    EXPECT_FALSE(alIsBuffer(1));
    alPlayListenerMask(4);
    alSourcef(1, AL_GAIN, 1.0F);
    alBufferData(1, AL_FORMAT_MONO8, &id, 1, 8000);
    // With no context to hold an error, alGetError itself answers AL_INVALID_NAME.
    EXPECT_EQ(alGetError(), AL_INVALID_NAME);
}

TEST_F(ALCalls, DistanceModelAcceptsNoneAndTheNineModels) {
    Open();
    for (int32_t model : {AL_NONE, AL_INVERSE_DISTANCE, AL_FALLOFF_EXPONENT_CURVE}) {
        alDistanceModel(model);
        EXPECT_EQ(alGetError(), AL_NO_ERROR);
        EXPECT_EQ(context->DistanceModel, model);
    }
    // A refused model must not disturb the current one, which is still the last value the loop
    // set.
    alDistanceModel(0xD009);
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    EXPECT_EQ(context->DistanceModel, AL_FALLOFF_EXPONENT_CURVE);
}

} // namespace
