// The collector in a played game: the process's resident size while a game drops large arrays
// that only an older collection can free, and while it replaces deep structures every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sanitizer_build.h"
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

// Every step the game's object gives its variables a new 2,000-deep chain of nested arrays and a new
// list of 2,000 structs, dropping the last (tests/packages/replaced_structures.kpk), for 1,200
// steps. What it holds stays one of each, and so does what the collector keeps: from step 600 on
// the resident size rises by less than 192 MB (under load, by up to some 90 MB: the collections
// under way let the game make more meanwhile), and the highest stays within 512 MB of the first
// step's (1 GB under the address sanitizer). Keeping every chain and list the object had held
// since the last older collection, the process grew to the end, by some 700 MB after step 600,
// to 1.7 GB.
TEST(CollectorMemory, AGameReplacingDeepStructuresEachStepStaysItsSize) {
    ScratchDir folder;
    PlayRun run = MeasuredFramesRun("tests/packages/replaced_structures.kpk", folder);
    run.timeoutSeconds = 600;
    PlayedPackage game(run);
    ASSERT_EQ(game.Wait(), 0) << game.Output().substr(0, 3000);
    EXPECT_NE(game.Output().find("@ steps 1200\n"), std::string::npos) << game.Output().substr(0, 3000);
    const std::vector<long> resident = ResidentKilobytesByFrame(folder.Read(kFrameLogName));
    ASSERT_GE(resident.size(), 1200u);
    const long atHalf = resident[599];
    const long highestAfter = *std::max_element(resident.begin() + 599, resident.end());
    EXPECT_LT(highestAfter - atHalf, 192 * 1024) << "step 600: " << atHalf << " KB, highest after: " << highestAfter;
    // (Under the address sanitizer every object carries its guard bytes and the collector's timed
    // steps do less a frame: four copies at once on two cores peaked some 600 MB above the first
    // step there.)
#if defined(KESTLE_ADDRESS_SANITIZER)
    constexpr long kPeakRiseKilobytes = 1024 * 1024;
#else
    constexpr long kPeakRiseKilobytes = 512 * 1024;
#endif
    const long peak = *std::max_element(resident.begin(), resident.end());
    EXPECT_LT(peak - resident[0], kPeakRiseKilobytes) << "first step: " << resident[0] << " KB, peak: " << peak;
}

} // namespace
