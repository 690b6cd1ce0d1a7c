#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/play_package.h"

namespace {

// A game whose package carries sequences of every track model reads them back by index and by name,
// and its sequence-based sprite's sequence is not among them (tests/packages/sequences.kpk), played
// as `kestle -game PACKAGE`.
TEST(SequencesPackage, AGameReadsThePackagesSequences) {
    std::string output;
    const int status = PlayPackage("sequences.kpk", &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("seq ", 0) == 0) lines.push_back(line);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(lines, (std::vector<std::string>{"seq seq_every_track 60 12", "seq seq_empty 0 0", "seq third 0"})) << output;
}

} // namespace
