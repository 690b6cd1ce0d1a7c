#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/play_package.h"

// tests/packages/audio_voices.kpk and audio_ogg.kpk played whole by the engine: what it prints, and, through SDL's
// disk driver, what it sounds like.

namespace {

size_t Find(const std::string& text, const std::string& line, size_t from) {
    const size_t at = text.find(line, from);
    return at == std::string::npos ? at : at + line.size();
}

// Each game prints what it heard, in order: audio_voices.kpk its voices on an emitter and at a
// place, its fade and stop; audio_ogg.kpk its Ogg sounds decoded at load and while playing, and
// a sync group, to their ends.
TEST(AudioPackage, ThePlayedGamesPrintWhatTheyHeardInOrder) {
    struct Case {
        const char* source;
        std::vector<const char*> lines;
    } cases[] = {
        {"tests/packages/audio_voices.kpk",
         {"Failed to load audiogroup1.dat\n", "on 1 at 1 group 0\n", "status audio_system_status available\n",
          "fading 1\n", "stopped 0\n"}},
        {"tests/packages/audio_ogg.kpk",
         {"lengths 0.50 1 0.50\n", "playing 1 1\n", "moved 1 1 1\n", "ended 0 0\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string output;
        PlayRun run;
        run.source = c.source;
        run.environment = {"SDL_AUDIODRIVER=dummy"};
        ASSERT_EQ(PlayPackage(run, &output), 0) << output;
        size_t at = 0;
        for (const char* line : c.lines) {
            at = Find(output, line, at == std::string::npos ? 0 : at);
            EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "in\n" << output;
        }
    }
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
