/*
 * Builds WAV files in memory, byte by byte, and hands them to the loader. Small helpers nest the
 * parts: a format body goes into a chunk, and the chunks go into a RIFF wrapper, so a case can
 * break one rule and keep the rest well formed. Accepted files are checked by asking OpenAL for
 * the buffer's properties, refused ones by a zero name. The device has to be opened before a load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_hardware.h"
#include "audio_layer_fixture.h"

// RIFF WAV bytes into AL buffers: what the loader accepts, and every rule that refuses.

namespace {

using WavLoader = AudioLayerTest;

// Writes the lowest byte first whatever the host's byte order, as RIFF needs: 22050 (0x5622)
// becomes 22 56 00 00 in hex.
void Append32(std::string* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The stored size leaves out the pad byte that brings an odd body to an even length. "abc" stores
// size 3 but takes 12 bytes: 4 of tag, 4 of size, 3 of body and 1 of padding. The tag must have at
// least four characters, since exactly four are read.
std::string Chunk(const char* tag, const std::string& body) {
    std::string chunk(tag, 4);
    Append32(&chunk, static_cast<uint32_t>(body.size()));
    chunk += body;
    if (body.size() % 2 == 1) chunk.push_back('\0');
    return chunk;
}

std::string Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
    std::string body;
    body.push_back(static_cast<char>(tag & 0xFF));
    body.push_back(static_cast<char>(tag >> 8));
    body.push_back(static_cast<char>(channels & 0xFF));
    body.push_back(static_cast<char>(channels >> 8));
    Append32(&body, rate);
    // Bytes per second, then bytes per sample frame: stereo 16-bit at 48000 gives 192000 and 4.
    // The frame size and the bit depth get a fixed zero as their high byte, so both must stay
    // below 256.
    Append32(&body, rate * channels * bits / 8);
    body.push_back(static_cast<char>(channels * bits / 8));
    body.push_back('\0');
    body.push_back(static_cast<char>(bits));
    body.push_back('\0');
    body.append(extra, '\x55');
    return Chunk("fmt ", body);
}

// The size counts the four bytes of "WAVE" and the chunks, but not "RIFF" or the size field
// itself.
std::string Riff(const std::string& chunks) {
    std::string riff = "RIFF";
    Append32(&riff, static_cast<uint32_t>(4 + chunks.size()));
    return riff + "WAVE" + chunks;
}

uint32_t Load(const std::string& bytes) {
    return SoundHardware_LoadWAV(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

TEST_F(WavLoader, AcceptedFilesGiveABufferOfTheirSamples) {
    Open();
    struct Case {
        const char* what;
        std::string bytes;
        int32_t size, channels, bits, rate;
    };
    const std::string samples(400, '\x10');
    const Case cases[] = {
        {"mono 16-bit", Riff(Format(1, 1, 22050, 16) + Chunk("data", samples)), 400, 1, 16, 22050},
        {"stereo 8-bit", Riff(Format(1, 2, 11025, 8) + Chunk("data", samples)), 400, 2, 8, 11025},
        {"an odd chunk's pad byte skipped",
         Riff(Format(1, 2, 48000, 16) + Chunk("LIST", "abc") + Chunk("data", samples)), 400, 2, 16, 48000},
        {"a longer fmt body", Riff(Format(1, 1, 8000, 8, 2) + Chunk("data", samples)), 400, 1, 8, 8000},
    };
    for (const Case& c : cases) {
        const uint32_t buffer = Load(c.bytes);
        ASSERT_NE(buffer, 0u) << c.what;
        int32_t size = 0, channels = 0, bits = 0, rate = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_BITS, &bits);
        alGetBufferi(buffer, AL_FREQUENCY, &rate);
        EXPECT_EQ(std::vector<int32_t>({size, channels, bits, rate}),
                  std::vector<int32_t>({c.size, c.channels, c.bits, c.rate}))
            << c.what;
    }
}

TEST_F(WavLoader, EveryBrokenRuleGivesNoBuffer) {
    Open();
    const std::string samples(400, '\x10');
    const std::string fmt = Format(1, 1, 22050, 16);
    // The chunk header still announces 400 bytes, but only 390 follow it.
    std::string shortData = Chunk("data", samples);
    shortData.resize(shortData.size() - 10);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The 24-bit and 3-channel bodies hold whole sample frames (399 / 3 = 133 and 402 / 6 = 67),
    // so it is the format that is refused and not the length. The 4,001 bytes are the opposite: a
    // good format whose data does not divide by 4.
    const Case cases[] = {
        {"fewer than 4 bytes", "RIF"},
        {"not RIFF", "RIFX" + Riff(fmt + Chunk("data", samples)).substr(4)},
        {"not WAVE", Riff(fmt + Chunk("data", samples)).replace(8, 4, "AVI ")},
        {"data before fmt", Riff(Chunk("data", samples) + fmt)},
        {"24-bit", Riff(Format(1, 1, 22050, 24) + Chunk("data", std::string(399, '\0')))},
        {"3 channels", Riff(Format(1, 3, 22050, 16) + Chunk("data", std::string(402, '\0')))},
        {"format 3 (float)", Riff(Format(3, 1, 22050, 32) + Chunk("data", samples))},
        {"4,001 bytes of stereo 16-bit", Riff(Format(1, 2, 22050, 16) + Chunk("data", std::string(4001, '\0')))},
        {"a fmt body under 16 bytes", Riff(Chunk("fmt ", std::string(14, '\x01')) + Chunk("data", samples))},
        {"a data body past the end", Riff(fmt) + shortData},
        {"no data chunk", Riff(fmt + Chunk("LIST", "abcd"))},
        {"an empty data chunk", Riff(fmt + Chunk("data", ""))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.bytes), 0u) << c.what;
        // Reading the error also clears it, so an error left by one case cannot be blamed on the
        // next.
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << c.what << ": the loader leaves no error pending";
    }
}

TEST_F(WavLoader, ARefusedBufferIsNotLeftBehind) {
    Open();
    const std::string bytes = Riff(Format(1, 2, 22050, 16) + Chunk("data", std::string(4001, '\0')));
    ASSERT_EQ(Load(bytes), 0u);
    uint32_t next = 0;
    // The name just before a fresh one is taken to be the refused load's, which holds as long as
    // names are handed out in rising order.
    alGenBuffers(1, &next);
    EXPECT_FALSE(alIsBuffer(next - 1)) << "the buffer made for the refused data was deleted";
}

} // namespace
