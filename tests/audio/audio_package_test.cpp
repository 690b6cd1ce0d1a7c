#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/play_package.h"

// tests/packages/audio_voices.kpk, audio_ogg.kpk and audio_buffers.kpk played whole by the engine:
// what they print, and, through SDL's disk driver, what they sound like.

namespace {

size_t Find(const std::string& text, const std::string& line, size_t from) {
    const size_t at = text.find(line, from);
    return at == std::string::npos ? at : at + line.size();
}

// Plays the package on SDL's dummy output and answers what it printed, after checking that each
// of the lines is there, in this order.
std::string PlayAndExpectInOrder(const char* source, std::initializer_list<const char*> lines) {
    std::string output;
    PlayRun run;
    run.source = source;
    run.environment = {"SDL_AUDIODRIVER=dummy"};
    EXPECT_EQ(PlayPackage(run, &output), 0) << output;
    size_t at = 0;
    for (const char* line : lines) {
        at = Find(output, line, at == std::string::npos ? 0 : at);
        EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "in\n" << output;
    }
    return output;
}

TEST(AudioPackage, ThePlayedGamePrintsWhatItHeardInOrder) {
    PlayAndExpectInOrder("tests/packages/audio_voices.kpk",
                         {"Failed to load audiogroup1.dat\n", "on 1 at 1 group 0\n",
                          "status audio_system_status available\n", "fading 1\n", "stopped 0\n"});
}

// Ogg sounds decoded at load and while playing, and a sync group, to their ends.
TEST(AudioPackage, TheOggGamePrintsWhatItHeardInOrder) {
    PlayAndExpectInOrder("tests/packages/audio_ogg.kpk",
                         {"lengths 2 1 0.50\n", "playing 1 1\n", "moved 1 1 1\n", "ended 0 0\n"});
}

TEST(AudioPackage, QueuedChunksOfTheGamesOwnBuffersPlayInOrder) {
    const std::string output = PlayAndExpectInOrder(
        "tests/packages/audio_buffers.kpk",
        {"buffer sound 1\n", "create queue 200000\n", "queue 200000 buffer 1 shutdown 0\n",
         "queue 200000 buffer 2 shutdown 0\n", "queue 200000 buffer 3 shutdown 0\n", "freed 1\n"});
    EXPECT_EQ(output.find("timed out"), std::string::npos) << output;
}

TEST(AudioPackage, TheDiskDriversFileHoldsTheTone) {
    ScratchDir folder;
    const std::string file = folder.Path() + "/mix.raw";
    std::string output;
    PlayRun run;
    run.source = "tests/packages/audio_voices.kpk";
    run.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file};
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    const std::string bytes = folder.Read("mix.raw");
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    // Stereo floats at 48,000 Hz: from the first sound on, 0.05 s of the left channel crosses zero
    // twice per 96-frame period of the sine.
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0.0F) ++first;
    first -= first % 2;
    ASSERT_GE(samples.size(), first + 2 * 2400 + 2) << "no sound in " << samples.size() << " samples";
    float peak = 0.0F;
    int crossings = 0;
    for (size_t i = first; i < first + 2 * 2400; i += 2) {
        peak = std::max(peak, std::fabs(samples[i]));
        if ((samples[i] < 0.0F) != (samples[i + 2] < 0.0F)) ++crossings;
    }
    EXPECT_GT(peak, 0.05F);
    EXPECT_NEAR(crossings, 50, 2);
}

} // namespace
