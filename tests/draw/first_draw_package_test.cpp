#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "support/package_fixture.h"
#include "support/pixel_reads.h"
#include "support/play_package.h"

namespace {
namespace first_draw_package {

constexpr const char* kFirstDraw = "tests/packages/first_draw.kpk";

std::string FixtureText() {
    std::ifstream in(SourcePath(kFirstDraw));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of the first line "NAME VALUE" the game printed; empty when there is none.
std::string Printed(const std::string& output, const std::string& name) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    return {};
}

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kBlack = 0, kWhite = 0xFFFFFF;

// A game that sets no colour and no filtering draws in opaque white, and its 2x sprite has hard
// edges unless its header asks for interpolation, when the texels blend where they meet. Reads
// outside the application surface answer 0 and print nothing of any other read.
TEST(FirstDrawPackage, StartsWhiteAndFiltersAsTheHeaderAsks) {
    const struct {
        const char* what;
        const char* headerLine;
        const char* texfilter;
        bool blended;
    } cases[] = {
        {"as built", "", "0", false},
        {"interpolation asked", "    info_flags 8\n", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = FixtureText();
        const size_t header = text.find("gen8 {\n");
        ASSERT_NE(header, std::string::npos);
        text.insert(header + 7, c.headerLine);
        PlayRun run;
        run.source = kFirstDraw;
        run.sourceText = text;
        std::string output;
        ASSERT_EQ(PlayPackage(run, &output), 0) << output;

        EXPECT_EQ(Printed(output, "colour"), "16777215") << output;
        EXPECT_EQ(Printed(output, "alpha"), "1") << output;
        EXPECT_EQ(Printed(output, "texfilter"), c.texfilter) << output;

        std::map<std::pair<int32_t, int32_t>, uint32_t> at;
        for (const PixelRead& r : PixelReadsIn(output)) at[{r.x, r.y}] = r.value;
        auto pixel = [&at](int32_t x, int32_t y) { return at[std::make_pair(x, y)]; };
        ASSERT_EQ(at.size(), 7u) << output;
        EXPECT_EQ(pixel(3, 3), kWhite) << "the rectangle drawn without a colour";
        EXPECT_EQ(pixel(7, 8), kBlack);
        EXPECT_EQ(pixel(8, 8), kRed);
        EXPECT_EQ(pixel(11, 8), kBlue);
        EXPECT_EQ(pixel(12, 8), kBlack);
        for (int32_t x : {9, 10}) {
            const uint32_t hard = x == 9 ? kRed : kBlue;
            if (c.blended) {
                EXPECT_NE(pixel(x, 8), hard) << x;
                EXPECT_NE(pixel(x, 8) & 0xFFu, 0u) << x << " keeps some red";
                EXPECT_NE(pixel(x, 8) & 0xFF0000u, 0u) << x << " takes some blue";
            } else {
                EXPECT_EQ(pixel(x, 8), hard) << x;
            }
        }

        size_t outside = 0;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("outside ", 0) != 0) continue;
            ++outside;
            EXPECT_EQ(line, "outside 0");
        }
        EXPECT_EQ(outside, 2u) << output;
        EXPECT_EQ(output.find("outside surface bounds"), std::string::npos) << output;
    }
}

} // namespace first_draw_package
} // namespace
