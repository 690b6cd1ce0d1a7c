/*
 * Decodes Ogg Vorbis bytes held in memory into AL buffers and compares the samples with those of
 * the oggdec tool. A case wraps its bytes in a sound record, hands that to the decoder, then
 * checks the buffer it answers and the console lines it printed. Input that is refused must answer
 * buffer 0 with its exact message. The last test calls the decoder's memory callbacks directly and
 * follows the read position. The decoding cases need sox, oggenc and oggdec, and two of them also
 * need files of the system's sound theme.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_channel.h"
#include "audio/sound_records.h"
#include "audio_layer_fixture.h"
#include "foundation/containers/string_duplicate.h"
#include "ogg_fixture.h"
#include "support/console_capture.h"

// Whole decoding of Ogg bytes (sounds decoded at load) against oggdec's decode of the same file,
// its refusals, and the decoder's data source over memory.

namespace {

class OggDecode : public AudioLayerTest {
protected:
    void SetUp() override {
        AudioLayerTest::SetUp();
        Open(AL_FORMAT_STEREO_FLOAT32);
    }

    // A sound over the bytes, as the sound preparation hands it to the decoder.
    std::unique_ptr<cAudio_Sound> Sound(const std::string& bytes, const char* name) {
        // The sound only points into the caller's bytes, so the string must outlive it. Empty
        // bytes become a null pointer with length 0, which is the "none" case of the refusals.
        auto sound = std::make_unique<cAudio_Sound>();
        sound->fileName = String_Duplicate(name);
        sound->compressedData = bytes.empty() ? nullptr : reinterpret_cast<const uint8_t*>(bytes.data());
        sound->compressedLength = static_cast<int32_t>(bytes.size());
        return sound;
    }

    // The samples an AL buffer refers to.
    std::string BufferBytes(uint32_t id) {
        ALbuffer* buffer = AL_FindBuffer(context, id);
        if (buffer == nullptr || buffer->data == nullptr) return "<no buffer>";
        return std::string(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(buffer->size));
    }

    int32_t BufferInt(uint32_t id, int32_t param) {
        // Stays 0 if the query is refused, so a bad buffer id fails the comparison instead of
        // passing on garbage.
        int32_t value = 0;
        alGetBufferi(id, param, &value);
        return value;
    }

    // Taking the text also empties it, so each case compares its own lines alone.
    ConsoleCapture consoles;
};

// A rate or channel count of 0 leaves that property unchecked, for system files whose format the
// test does not fix. Cases with a synth line need both, since the file is made from them.
struct DecodeCase {
    const char* name;
    const char* system; // a Vorbis file of the system, or null for one made here
    int32_t rate;
    int32_t channels;
    const char* synth;
};

TEST_F(OggDecode, TheWholeDecodeIsOggdecsByteForByte) {
    const DecodeCase cases[] = {
        {"bell", "/usr/share/sounds/freedesktop/stereo/bell.oga", 0, 2, nullptr},
        {"complete", "/usr/share/sounds/freedesktop/stereo/complete.oga", 0, 0, nullptr},
        {"mono_sine", nullptr, 48000, 1, "0.3 sine 440"},
        {"stereo_sweeps", nullptr, 44100, 2, "1.5 sine 200-2000 sine 3000-300"},
        {"short_low_rate", nullptr, 22050, 1, "777s square 300"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir folder;
        OggFile file;
        if (c.system != nullptr) {
            std::ifstream in(c.system, std::ios::binary);
            ASSERT_TRUE(in.good()) << c.system << " (sound-theme-freedesktop)";
            file.ogg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            file.pcm = OggdecRaw(folder, c.system);
        } else {
            file = MakeOgg(folder, c.name, c.rate, c.channels, c.synth);
        }
        // Without this, a tool that wrote nothing would let an empty decode pass as equal.
        ASSERT_GT(file.pcm.size(), 0u);
        std::unique_ptr<cAudio_Sound> sound = Sound(file.ogg, c.name);
        const uint32_t buffer = DecompressOgg(sound.get());
        // The message after << is evaluated only on failure, so on success the console text is
        // still there for the next check.
        ASSERT_NE(buffer, 0u) << consoles.Take();
        EXPECT_EQ(consoles.Take(), std::string("Decoding ogg ") + c.name + " ...\n");
        const std::string decoded = BufferBytes(buffer);
        EXPECT_EQ(decoded.size(), file.pcm.size());
        // Compared as a plain truth value, so that a mismatch does not print the whole run of
        // samples.
        EXPECT_TRUE(decoded == file.pcm) << "the samples differ from oggdec's";
        if (c.channels != 0) {
            EXPECT_EQ(BufferInt(buffer, AL_CHANNELS), c.channels);
        }
        if (c.rate != 0) {
            EXPECT_EQ(BufferInt(buffer, AL_FREQUENCY), c.rate);
        }
        alBufferOwnData(buffer);
        alDeleteBuffers(1, &buffer);
    }
}

TEST_F(OggDecode, WhatCannotBeDecodedAnswersZeroWithItsLine) {
    ScratchDir folder;
    const OggFile surround = MakeOgg(folder, "three", 48000, 3, "0.1 sine 300 sine 400 sine 500");
    // Its first 40 bytes serve as the "cut" case: they end inside the first Ogg page, so not even
    // the Vorbis identification header is complete.
    const OggFile good = MakeOgg(folder, "good", 48000, 1, "0.1 sine 300");
    struct Case {
        const char* name;
        std::string bytes;
        std::string printed;
    } cases[] = {
        {"none", "", ""},
        {"junk", std::string(4096, 'x'), "Decoding ogg junk ...\nError -132 opening ogg stream for junk\n"},
        {"cut", good.ogg.substr(0, 40), "Decoding ogg cut ...\nError -132 opening ogg stream for cut\n"},
        {"three", surround.ogg,
         "Decoding ogg three ...\nOgg three has 3 channels: only mono and stereo sounds are decoded\n"},
    };
    // Empty input is turned away before the "Decoding" line; the other cases print that line first
    // and then their reason.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<cAudio_Sound> sound = Sound(c.bytes, c.name);
        EXPECT_EQ(DecompressOgg(sound.get()), 0u);
        EXPECT_EQ(consoles.Take(), c.printed);
    }
}

TEST_F(OggDecode, TheMemorySourceReadsSeeksAndTellsWithinItsBytes) {
    const std::string bytes = TestBytes(100, 7);
    cAudio_Sound sound;
    sound.compressedData = reinterpret_cast<const uint8_t*>(bytes.data());
    sound.compressedLength = 100;
    SOggChannel channel;
    channel.sound = &sound;
    // The steps share one channel, so a relative seek starts where the step before it ended: 10,
    // then 5 further gives 15. A refused seek does not keep the old position but leaves it at the
    // end: both 101 from the start and -20 from position 0 answer -1 and tell 100. Seeking to
    // exactly 100, one past the last byte, is allowed.
    struct Step {
        ogg_int64_t offset;
        int origin;
        int answer;
        long position;
    } steps[] = {
        {10, SEEK_SET, 0, 10},   {5, SEEK_CUR, 0, 15},    {-10, SEEK_END, 0, 90}, {101, SEEK_SET, -1, 100},
        {0, SEEK_SET, 0, 0},     {-20, SEEK_CUR, -1, 100}, {0, SEEK_END, 0, 100}, {100, SEEK_SET, 0, 100},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(OggMem_Seek(&channel, step.offset, step.origin), step.answer) << step.offset << " " << step.origin;
        EXPECT_EQ(OggMem_Tell(&channel), step.position) << step.offset << " " << step.origin;
    }
    OggMem_Seek(&channel, 90, SEEK_SET);
    char out[30] = {};
    EXPECT_EQ(OggMem_Read(out, 1, sizeof out, &channel), 10u) << "only the bytes left";
    EXPECT_EQ(std::string(out, 10), bytes.substr(90));
    // At the end a read answers 0, which the Vorbis library takes as the end of the data.
    EXPECT_EQ(OggMem_Read(out, 1, sizeof out, &channel), 0u);
    EXPECT_EQ(OggMem_Close(&channel), 0);
}

} // namespace
