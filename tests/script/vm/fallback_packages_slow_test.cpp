#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/package_fixture.h"
#include "support/play_package.h"

namespace {

// Every fixture game of tests/packages/ is played to its end head-less by kestle-fallbacks, the
// engine with the fast loop that counts the instructions of the shapes it covers that still reach
// the general handler, and the activations of code without fast forms (the covered shapes of
// src/script/vm/fallback_count.h). It prints the count as it ends: "fallbacks N handler-only M", then a line per
// instruction shape that fell back ("fallback add.v.v form 6 x3 in vtl_Script_a at 24").

// Fixtures that are no game of their own: their tests load them with built-ins registered in the
// test process (the built program would stop at the first call of one).
const std::set<std::string> kLoadedByTheirTests = {"builtin_variables.kpk", "rollback_state.kpk"};

struct Report {
    bool found = false;
    long total = -1;
    long handlerOnly = -1;
    std::vector<std::string> sites;
};

Report ReadReport(const std::string& output) {
    Report report;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("fallbacks ", 0) == 0) {
            std::istringstream words(line);
            std::string fallbacks, handlerOnly;
            words >> fallbacks >> report.total >> handlerOnly >> report.handlerOnly;
            report.found = !words.fail();
        } else if (line.rfind("fallback ", 0) == 0) {
            report.sites.push_back(line);
        }
    }
    return report;
}

// With the register loop on (the default: it runs every code that has a program, and its slow
// path counts as the fast loop does) and off (the fast loop runs everything).
class FallbackPackages : public testing::TestWithParam<const char*> {};

TEST_P(FallbackPackages, NoCoveredInstructionOfAFixtureGameReachesTheGeneralHandler) {
    const std::vector<std::string> sources = PackageSourcesIn("tests/packages");
    ASSERT_GE(sources.size(), 80u);
    int played = 0;
    for (const std::string& name : sources) {
        if (kLoadedByTheirTests.count(name) != 0) continue;
        SCOPED_TRACE(name);
        PlayRun run;
        run.program = "kestle-fallbacks";
        run.source = "tests/packages/" + name;
        run.arguments = {"-headless", "-noaudio"};
        run.timeoutSeconds = 60;
        run.environment = {std::string("KESTLE_REGISTER_FORM=") + GetParam()};
        std::string output;
        // (Some games end in a runtime error on purpose, or for want of a server or a file of
        // their bundle: what they ran up to there still counts.)
        const int status = PlayPackage(run, &output);
        ASSERT_TRUE(status == 0 || status == 1) << "status " << status << "\n" << output;
        const Report report = ReadReport(output);
        ASSERT_TRUE(report.found) << "no count printed\n" << output;
        std::string sites;
        for (const std::string& site : report.sites) sites += site + "\n";
        EXPECT_EQ(report.total, 0) << sites;
        EXPECT_EQ(report.handlerOnly, 0) << sites;
        ++played;
    }
    EXPECT_GE(played, 80);
}

INSTANTIATE_TEST_SUITE_P(RegisterForm, FallbackPackages, testing::Values("1", "0"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == '0' ? "Off" : "On");
                         });

} // namespace
