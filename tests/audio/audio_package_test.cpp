#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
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

// Plays the package with SDL's disk driver writing the mix into mix.raw of the folder.
int PlayOnDisk(const ScratchDir& folder, const char* source, std::vector<std::string> arguments, std::string* output) {
    PlayRun run;
    run.source = source;
    run.arguments = std::move(arguments);
    run.environment = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + folder.Path() + "/mix.raw"};
    return PlayPackage(run, output);
}

// What SDL's disk driver wrote: stereo floats at 48,000 Hz.
std::vector<float> DiskSamples(const ScratchDir& folder) {
    const std::string bytes = folder.Read("mix.raw");
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The energy of each channel over one stretch of sound.
struct Stretch {
    double left = 0.0;
    double right = 0.0;
    size_t frames = 0;
};

// The stretches of sound in the output, parted by a tenth of a second or more of silence.
std::vector<Stretch> Stretches(const std::vector<float>& samples) {
    constexpr size_t kGap = 4800;
    std::vector<Stretch> found;
    size_t quiet = kGap;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const float l = samples[i], r = samples[i + 1];
        if (std::fabs(l) + std::fabs(r) < 1e-4F) {
            ++quiet;
            continue;
        }
        if (quiet >= kGap) found.emplace_back();
        quiet = 0;
        found.back().left += double(l) * l;
        found.back().right += double(r) * r;
        ++found.back().frames;
    }
    return found;
}

// With the listener where the engine starts it (facing +z, +y up, so its right is -x), an emitter
// at +x sounds in the left channel and one at -x in the right; turned upside down, the listener
// hears +x on its right.
TEST(AudioPackage, EmittersArePannedToTheListenersSide) {
    ScratchDir folder;
    std::string output;
    ASSERT_EQ(PlayOnDisk(folder, "tests/packages/audio_panning.kpk", {}, &output), 0) << output;
    for (const char* line : {"audio system 1\n", "playing at +x 1\n", "playing at -x 1\n", "playing at +x turned 1\n"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "in\n" << output;
    const std::vector<Stretch> stretches = Stretches(DiskSamples(folder));
    ASSERT_EQ(stretches.size(), 3u) << output;
    const struct {
        const char* what;
        bool rightLouder;
    } expected[] = {{"+x", false}, {"-x", true}, {"+x, listener turned", true}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].what);
        const Stretch& s = stretches[i];
        EXPECT_GT(s.frames, 4800u);
        const double louder = expected[i].rightLouder ? s.right : s.left;
        const double quieter = expected[i].rightLouder ? s.left : s.right;
        EXPECT_GT(louder, 0.01 * double(s.frames));
        EXPECT_LT(quieter, 0.001 * louder) << "hard to one side";
    }
}

// A package built without an optn section plays its sound: the builder gives it the options a
// package of the game's tools carries.
TEST(AudioPackage, AFirstGameWithoutOptionsIsHeard) {
    ScratchDir folder;
    std::string output;
    ASSERT_EQ(PlayOnDisk(folder, "tests/packages/first_sound.kpk", {}, &output), 0) << output;
    EXPECT_NE(output.find("audio system 1\nplaying 1\n"), std::string::npos) << output;
    const std::vector<Stretch> stretches = Stretches(DiskSamples(folder));
    ASSERT_FALSE(stretches.empty()) << "silence";
    EXPECT_GT(stretches[0].left, 0.01 * double(stretches[0].frames));
}

// A head-less run takes no output device (the disk driver's file is never made), while the game's
// sounds still play as far as it can tell.
TEST(AudioPackage, AHeadlessRunOpensNoOutputDevice) {
    ScratchDir folder;
    std::string output;
    ASSERT_EQ(PlayOnDisk(folder, "tests/packages/first_sound.kpk", {"-headless"}, &output), 0) << output;
    EXPECT_NE(output.find("audio system 1\nplaying 1\n"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/mix.raw")) << "an output device was opened";
}

TEST(AudioPackage, TheDiskDriversFileHoldsTheTone) {
    ScratchDir folder;
    std::string output;
    ASSERT_EQ(PlayOnDisk(folder, "tests/packages/audio_voices.kpk", {}, &output), 0) << output;
    const std::vector<float> samples = DiskSamples(folder);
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
