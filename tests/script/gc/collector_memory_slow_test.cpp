// The collector in a played game: the process's peak resident size while a game drops large
// arrays that only an older collection can free.
#include <gtest/gtest.h>

#include <string>

#include "support/package_fixture.h"
#include "support/play_package.h"

namespace {

// Plays tests/packages/dropped_arrays.kpk with arrays of `elements` items; answers the process's
// peak resident size in kilobytes, measured as MeasuredMemoryEnvironment sets a run.
long PeakPlaying(int elements) {
    PlayRun run;
    run.source = "tests/packages/dropped_arrays.kpk";
    run.sourceText = ReadSource(run.source);
    const std::string size = "push.i 1000000\n";
    const size_t at = run.sourceText.find(size);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return 0;
    run.sourceText.replace(at, size.size(), "push.i " + std::to_string(elements) + "\n");
    run.environment = MeasuredMemoryEnvironment();
    PlayedPackage game(run);
    EXPECT_EQ(game.Wait(), 0);
    EXPECT_NE(game.Output().find("40\n"), std::string::npos) << game.Output();
    return game.PeakResidentKilobytes();
}

// Each step a global gets a new struct holding a new array of a million items (16 MB), the last
// one dropped. The dropped structs stay roots of the young collections (a global held them) however
// few they are; the bytes the collections find live call for the older ones that free them, so the
// game holds a few of the 40 arrays at a time, where it once held every one. The same game with
// arrays of a thousand items gives the process's size without them.
TEST(CollectorMemory, AGameDroppingLargeArraysEachStepHoldsAFewAtATime) {
    const long small = PeakPlaying(1000);
    const long large = PeakPlaying(1000000);
    ASSERT_GT(small, 0);
    constexpr long kArrayKilobytes = 16000;
    EXPECT_LT(large - small, 24 * kArrayKilobytes) << "peak " << large << " KB beside " << small << " KB";
}

} // namespace
