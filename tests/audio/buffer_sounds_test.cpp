/*
 * Turns buffers filled by the game into sounds, then checks the AL buffer made from them, the
 * reference count of the game buffer and the rendered result. A successful create fills a table
 * slot and adds one to the count. A free empties the slot and stops the sound's voices, and gives
 * the reference back unless the AL buffer still waits in a queue. Console text is compared
 * exactly, and reading it also clears it, so what one step prints must be read before the next is
 * checked.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/audio_emitters.h"
#include "audio/audio_voices.h"
#include "audio/buffer_sounds.h"
#include "audio/play_queues.h"
#include "audio/sound_assets.h"
#include "game_sounds_fixture.h"
#include "support/call_builtin.h"

// Buffer sounds: the game's bytes played in place, their checks, their AL layout and length, the
// reference they hold on their buffer, and what the mixer makes of them.

namespace {

using BufferSounds = GameSoundsTest;

// Reads what AL holds for the sound's buffer, not what the sound record says. An id that names no
// sound gives -1, which equals none of the expected values.
int32_t BufferParameter(int32_t soundId, int32_t parameter) {
    cAudio_Sound* sound = Audio_GetSound(soundId);
    int32_t value = -1;
    if (sound != nullptr) alGetBufferi(static_cast<uint32_t>(sound->alBuffer), parameter, &value);
    return value;
}

TEST_F(BufferSounds, LayoutRateAndLengthFollowTheFormatAndChannels) {
    struct Case {
        int32_t format, channels, rate;
        float seconds;
        int32_t bits, alChannels, frequency;
    };
    // 192,000 bytes each time.
    const Case cases[] = {
        {4, 1, 48000, 1.0F, 16, 2, 48000}, // 16-bit stereo
        {1, 0, 48000, 4.0F, 8, 1, 48000},  // 8-bit mono
        {4, 0, 48000, 2.0F, 16, 1, 48000}, // 16-bit mono
        {1, 1, 48000, 2.0F, 8, 2, 48000},  // 8-bit stereo
        {4, 2, 48000, 2.0F, 16, 1, 48000}, // three-dimensional plays as mono
        {4, 0, 500, 96.0F, 16, 1, 1000},   // rates below 1,000 are raised
        {4, 0, 0, 96.0F, 16, 1, 1000},     // a rate of 0 too, so the length never divides by it
        {4, 0, INT_MIN, 96.0F, 16, 1, 1000},
        {4, 0, 96000, 2.0F, 16, 1, 48000}, // and above 48,000 lowered
        {4, 0, 24000, 4.0F, 16, 1, 24000},
    };
    const int32_t buffer = GameBuffer(std::vector<uint8_t>(192000, 128));
    for (const Case& c : cases) {
        const int32_t id = Audio_CreateBufferSound(buffer, c.format, c.rate, 0, 0, c.channels);
        ASSERT_GE(id, AUDIO_BUFFER_SOUND_BASE) << c.format << " " << c.channels << " " << c.rate;
        EXPECT_FLOAT_EQ(Audio_GetSoundLength(id), c.seconds) << c.format << " " << c.channels << " " << c.rate;
        EXPECT_EQ(BufferParameter(id, AL_BITS), c.bits);
        EXPECT_EQ(BufferParameter(id, AL_CHANNELS), c.alChannels);
        EXPECT_EQ(BufferParameter(id, AL_FREQUENCY), c.frequency);
        EXPECT_EQ(BufferParameter(id, AL_SIZE), 192000);
        EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    }
    EXPECT_EQ(RefCount(buffer), 0);
}

TEST_F(BufferSounds, OffsetAndLengthChooseTheBytes) {
    struct Case {
        int32_t offset, length, size;
    };
    // A length of 0 takes what follows the offset: 1,000 used bytes less 100 leaves 900. A
    // negative offset is raised to 0 before the range is checked, so even INT_MIN with the full
    // 1,000 fits.
    const Case cases[] = {
        {100, 0, 900},   // the rest of the used bytes
        {-50, 0, 1000},  // a negative offset starts at 0
        {-5, 400, 400},
        {INT_MIN, 1000, 1000},
        {100, 400, 400},
        {0, 1000, 1000}, // exactly the used bytes
    };
    // 1,000 used bytes of a buffer of 4,000.
    const int32_t buffer = GameBuffer(std::vector<uint8_t>(4000, 1));
    // Lowering the used size below the allocated 4,000 shows which of the two counts: by the
    // allocation, the first case would give 3,900.
    Buffer_Get(buffer)->usedSize = 1000;
    for (const Case& c : cases) {
        const int32_t id = Audio_CreateBufferSound(buffer, 1, 48000, c.offset, c.length, 0);
        ASSERT_GE(id, AUDIO_BUFFER_SOUND_BASE) << c.offset << " " << c.length;
        EXPECT_EQ(BufferParameter(id, AL_SIZE), c.size) << c.offset << " " << c.length;
        Audio_FreeBufferSound(id);
    }
}

TEST_F(BufferSounds, EachRefusalAnswersMinusOneAndTakesNoReference) {
    const int32_t fixed = GameBuffer(std::vector<uint8_t>(1000, 1));
    const int32_t grow = GameBuffer(std::vector<uint8_t>(1000, 1), BUFFER_GROW);
    const int32_t empty = GameBuffer(std::vector<uint8_t>(1000, 1));
    Buffer_Get(empty)->usedSize = 0;
    struct Case {
        int32_t buffer, format, offset, length, channels;
        const char* error;   // a runtime error the script can catch, or ""
        std::string printed; // else the console line
    };
    // The fixed buffer has 1,000 used bytes, so 600 with 401 runs one past the end and an offset
    // of 1,001 starts beyond it. A negative length is refused, although a negative offset is
    // raised to 0.
    const Case cases[] = {
        {fixed, 2, 0, 0, 0, "audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", ""},
        {fixed, 4, 0, 0, 3, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", ""},
        {fixed, 4, 0, 0, -1, "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", ""},
        {77, 1, 0, 0, 0, "", "audio_create_buffer_sound: Invalid buffer id: 77\n"},
        {grow, 1, 0, 0, 0, "", "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {empty, 1, 0, 0, 0, "", "audio_create_buffer_sound: not queueing data, buffer " + std::to_string(empty) + " is empty\n"},
        {fixed, 1, 600, 401, 0, "", "audio_create_buffer_sound: not enough data in buffer to create sound with offset 600 length 401"},
        {fixed, 1, 1001, 0, 0, "", "audio_create_buffer_sound: not enough data in buffer to create sound with offset 1001 length 0"},
        // Added in 32 bits, offset and length would wrap below the used size.
        {fixed, 1, 100, INT_MAX, 0, "", "audio_create_buffer_sound: not enough data in buffer to create sound with offset 100 length 2147483647"},
        {fixed, 1, 100, -50, 0, "", "audio_create_buffer_sound: not enough data in buffer to create sound with offset 100 length -50"},
        // An odd count of 16-bit bytes is no whole sample.
        {fixed, 4, 0, 999, 0, "", "audio_create_buffer_sound: can't create buffer from this data - please check the parameters"},
    };
    for (const Case& c : cases) {
        const std::string raised = CallBuiltinError(
            "audio_create_buffer_sound",
            {Number(c.buffer), Number(c.format), Number(48000), Number(c.offset), Number(c.length), Number(c.channels)});
        EXPECT_EQ(raised, c.error) << c.printed;
        std::string printed = Printed();
        if (c.printed.find("can't create") != std::string::npos) {
            // The AL error is printed first.
            EXPECT_NE(printed.find("(Audio_CreateBufferSound(2))"), std::string::npos) << printed;
            // Drops the AL error's line up to its newline, leaving the message of the create call
            // itself.
            printed = printed.substr(printed.find('\n') + 1);
        }
        EXPECT_EQ(printed, c.printed);
        // Called from the engine, a refusal that is no runtime error answers -1.
        if (c.error[0] == '\0') {
            EXPECT_EQ(Audio_CreateBufferSound(c.buffer, c.format, 48000, c.offset, c.length, c.channels), -1);
        }
        // A direct call prints its refusal a second time; reading it here keeps it out of the next
        // case's text.
        Printed();
        for (int32_t buffer : {fixed, grow, empty}) EXPECT_EQ(RefCount(buffer), 0) << c.printed;
    }
    // A refusal leaves no half-made sound in the table, not even the last case, which fails only
    // when AL is given the bytes.
    for (cAudio_Sound* sound : Audio_Engine().bufferSounds) EXPECT_EQ(sound, nullptr);
}

TEST_F(BufferSounds, TheTableGrowsBySixteenAndReusesTheFirstFreeSlot) {
    const int32_t buffer = GameBuffer(std::vector<uint8_t>(100, 1));
    std::vector<int32_t> ids;
    // The seventeenth sound no longer fits 16 slots, so the table grows to 32 while the ids run
    // on.
    for (int i = 0; i < 17; ++i) ids.push_back(Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 0));
    EXPECT_EQ(ids.front(), 100000);
    EXPECT_EQ(ids.back(), 100016);
    EXPECT_EQ(Audio_Engine().bufferSounds.size(), 32u);
    EXPECT_EQ(RefCount(buffer), 17) << "each sound holds one reference";
    EXPECT_EQ(Audio_FreeBufferSound(100003), 1);
    // A repeated free must not give back a second reference. The count goes from 17 to 16 with the
    // first free and back to 17 with the new sound, as the last check confirms.
    EXPECT_EQ(Audio_FreeBufferSound(100003), 0) << "already free";
    EXPECT_FALSE(Audio_Exists(100003));
    EXPECT_TRUE(Audio_Exists(100004));
    EXPECT_EQ(Audio_CreateBufferSound(buffer, 1, 8000, 0, 0, 0), 100003);
    // One id just below the base, one just past the 32 slots, and two far to either side: none may
    // reach a slot.
    for (int32_t id : {99999, 100032, 200000, 5}) EXPECT_EQ(Audio_FreeBufferSound(id), 0) << id;
    EXPECT_EQ(RefCount(buffer), 17);
}

// Centred and straight ahead, a mono sound reaches both stereo channels at cos 45 degrees.
TEST_F(BufferSounds, APlayedBufferSoundRendersItsBytesExactly) {
    const std::vector<int16_t> sine = Sine16(4800, 96.0, 20000.0);
    const int32_t buffer = GameBuffer(Bytes16(sine));
    const double id = CallBuiltinReal("audio_create_buffer_sound",
                                      {Number(buffer), Number(4), Number(48000), Number(0), Number(0), Number(0)});
    ASSERT_EQ(id, 100000.0);
    ASSERT_GT(CallBuiltinReal("audio_play_sound", {Number(id), Number(1), Number(0)}), AUDIO_VOICE_BASE);
    const std::vector<float> out = Render<float>(1024);
    for (size_t i = 0; i < 1024; ++i) {
        // The wave repeats over 96 frames, 500 Hz at this rate. Its peak of 20,000 becomes 0.610
        // as a float and 0.432 after the panning, and the allowance is one step of a 16-bit
        // sample.
        const double expected = sine[i] / 32767.0 * 0.70710677;
        ASSERT_NEAR(out[i * 2], expected, 1.0 / 32767.0) << i;
        ASSERT_NEAR(out[i * 2 + 1], expected, 1.0 / 32767.0) << i;
    }
}

TEST_F(BufferSounds, FreeingStopsItsVoicesAndGivesTheReferenceBack) {
    const int32_t buffer = GameBuffer(Bytes16(Sine16(4800, 96.0, 20000.0)));
    const int32_t id = Audio_CreateBufferSound(buffer, 4, 48000, 0, 0, 0);
    const int32_t voice = Audio_PlaySimple(id, 1, 1);
    ASSERT_TRUE(Audio_IsPlaying(voice));
    // The AL name has to be read before the free, since the sound record that holds it is gone
    // afterwards.
    const uint32_t name = static_cast<uint32_t>(Audio_GetSound(id)->alBuffer);
    EXPECT_EQ(CallBuiltinReal("audio_free_buffer_sound", {Number(id)}), 1.0);
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_FALSE(alIsBuffer(name));
    EXPECT_EQ(RefCount(buffer), 0);
    EXPECT_EQ(CallBuiltinReal("audio_free_buffer_sound", {Number(id)}), 0.0);
}

TEST_F(BufferSounds, AVoiceThatFinishedOnAnEmitterLetsTheSoundGoWhole) {
    const int32_t buffer = GameBuffer(Bytes16(std::vector<int16_t>(480, 1000)));
    const int32_t id = Audio_CreateBufferSound(buffer, 4, 48000, 0, 0, 0);
    const int32_t emitter = Audio_CreateEmitter();
    const int32_t voice = Audio_PlaySound(emitter, id, 0, 1);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    // 1,024 frames run past the 480 of the sound, so the source has ended when the tick looks at
    // it. The voice's record can still be found after that, marked inactive, and must not hold up
    // the free.
    Render<float>(1024);
    Audio_Tick();
    ASSERT_FALSE(Audio_FindVoice(voice)->active) << "the emitter's step let the finished voice go";
    const uint32_t name = static_cast<uint32_t>(Audio_GetSound(id)->alBuffer);
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
    EXPECT_FALSE(alIsBuffer(name));
    EXPECT_EQ(RefCount(buffer), 0);
    EXPECT_EQ(CallBuiltinError("buffer_delete", {Number(buffer)}), "");
}

// An AL buffer still waiting in a queue goes on reading the game buffer: freeing its sound by its
// id keeps the reference, so that the bytes stay.
TEST_F(BufferSounds, FreeingASoundStillQueuedKeepsItsBufferHeld) {
    const int32_t buffer = GameBuffer(Bytes16(std::vector<int16_t>(480, 1000)));
    const int32_t queue = Audio_CreatePlayQueue(4, 48000, 0);
    // Queueing makes a buffer sound of its own in the first slot, which is why the base id names
    // it below.
    ASSERT_GT(Audio_QueueSound(queue, buffer, 0, 0), AUDIO_VOICE_BASE);
    EXPECT_EQ(Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE), 1);
    EXPECT_EQ(RefCount(buffer), 1);
    EXPECT_EQ(CallBuiltinError("buffer_delete", {Number(buffer)}), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_EQ(Audio_CheckError(nullptr), AL_NO_ERROR) << "the refused delete leaves no error behind";
}

// The buffer's bytes are read by the mixer thread while a sound holds them.
TEST_F(BufferSounds, AHeldBufferIsNeitherResizedNorDeletedUntilItsSoundIsFreed) {
    const int32_t buffer = GameBuffer(std::vector<uint8_t>(1000, 1));
    // Two sounds on one buffer take a reference each. The message counts down from 2 to 1 as they
    // are freed, and only at 0 do resize and delete go through.
    const int32_t id = Audio_CreateBufferSound(buffer, 1, 48000, 0, 0, 0);
    const int32_t second = Audio_CreateBufferSound(buffer, 1, 48000, 0, 0, 0);
    EXPECT_EQ(CallBuiltinError("buffer_resize", {Number(buffer), Number(10)}),
              "Cannot resize buffer, it's in use by 2 others");
    EXPECT_EQ(Buffer_Get(buffer)->size, 1000);
    EXPECT_EQ(CallBuiltinError("buffer_delete", {Number(buffer)}), "Cannot delete buffer, it's in use by 2 others");
    Audio_FreeBufferSound(id);
    EXPECT_EQ(CallBuiltinError("buffer_resize", {Number(buffer), Number(10)}),
              "Cannot resize buffer, it's in use by 1 others");
    Audio_FreeBufferSound(second);
    EXPECT_EQ(CallBuiltinError("buffer_resize", {Number(buffer), Number(10)}), "");
    EXPECT_EQ(Buffer_Get(buffer)->size, 10);
    EXPECT_EQ(CallBuiltinError("buffer_delete", {Number(buffer)}), "");
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(BufferSounds, AFadeOfABufferSoundRunsInTheTick) {
    const int32_t buffer = GameBuffer(std::vector<uint8_t>(1000, 1));
    const int32_t id = Audio_CreateBufferSound(buffer, 1, 48000, 0, 0, 0);
    // The fade lasts 1 millisecond. An end time above 0 shows that the gain was scheduled and not
    // set at once, and the tick finishes the fade although no voice of the sound was started.
    Audio_SetSoundGain(id, 0.25F, 1);
    const int64_t end = Audio_GetSound(id)->fadeEndTime;
    ASSERT_GT(end, 0);
    Audio_TickAt(end + 1);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(id), 0.25F);
    EXPECT_EQ(Audio_GetSound(id)->fadeEndTime, 0);
}

TEST_F(BufferSounds, DecrementingBelowZeroSaysSoAndKeepsTheCount) {
    const int32_t buffer = GameBuffer(std::vector<uint8_t>(10, 1));
    IBuffer* record = Buffer_Get(buffer);
    record->IncRef();
    record->DecRef();
    EXPECT_EQ(Printed(), "");
    // The count does drop to -1 here: the line is a warning and does not hold it at 0.
    record->DecRef();
    EXPECT_EQ(record->refCount, -1);
    EXPECT_EQ(Printed(), "Decrementing buffer ref count to less than zero\n");
    // Puts back the count of an unheld buffer, so the record does not leave the test below zero.
    record->refCount = 0;
}

} // namespace
