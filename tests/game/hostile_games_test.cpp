#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "support/package_fixture.h"
#include "support/play_package.h"

namespace {

// Each source in tests/packages/hostile/played/ is a game made to hurt the engine while it plays:
// it runs whole, as `kestle -game` runs it, and must end with the status its comment gives (0 or
// 1), print each line it expects and none it refuses, stay clear of every sanitizer report and
// finish inside 30 seconds:
//   # expect-status: N
//   # expect-line: TEXT
//   # expect-absent: TEXT
struct PlayedCase {
    std::string file;
    int status = -2;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
};

std::vector<PlayedCase> LoadHostilePlayedCases() {
    std::vector<PlayedCase> cases;
    const std::string folder = "tests/packages/hostile/played";
    for (const std::string& name : PackageSourcesIn(folder)) {
        std::ifstream in(SourcePath(folder + "/" + name));
        PlayedCase c{name, -2, {}, {}};
        for (std::string line; std::getline(in, line);) {
            const std::string status = "# expect-status: ", expected = "# expect-line: ", absent = "# expect-absent: ";
            if (line.rfind(status, 0) == 0) c.status = std::stoi(line.substr(status.size()));
            if (line.rfind(expected, 0) == 0) c.lines.push_back(line.substr(expected.size()));
            if (line.rfind(absent, 0) == 0) c.absent.push_back(line.substr(absent.size()));
        }
        cases.push_back(c);
    }
    return cases;
}

TEST(HostileGames, EachPlaysToItsEndWithoutASanitizerReport) {
    const std::vector<PlayedCase> cases = LoadHostilePlayedCases();
    ASSERT_FALSE(cases.empty());
    for (const PlayedCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(c.status == 0 || c.status == 1) << "no expect-status line of 0 or 1";
        std::string output;
        const auto start = std::chrono::steady_clock::now();
        const int status = PlayPackage("hostile/played/" + c.file, &output);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(status, c.status) << output;
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error: "), std::string::npos) << output;
        EXPECT_LT(seconds, 30.0);
        for (const std::string& line : c.lines) EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\n" << output;
        for (const std::string& line : c.absent) EXPECT_EQ(output.find(line + "\n"), std::string::npos) << line << "\n" << output;
    }
}

} // namespace
