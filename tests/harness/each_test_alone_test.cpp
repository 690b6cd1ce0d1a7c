#include <gtest/gtest.h>

#include <string>

#include "support/external_tools.h"
#include "support/package_fixture.h"

namespace {

// The fixture suite's output and exit code, with the arguments and environment variables given.
std::string RunFixture(const std::string& arguments, const std::string& environment = "") {
    return RunTool(environment + " " + BinaryPath("tests/kestle_alone_fixture") + " " + arguments +
                   " 2>&1; echo \"exit $?\"");
}

bool Has(const std::string& output, const std::string& line) { return output.find(line) != std::string::npos; }

// In one process the test that needs an earlier one passes; each alone, it fails, and so does the
// one that ended the process before its checks, though it ended with 0.
TEST(EachTestAlone, FailsTheTestsThatOnlyPassAfterAnotherOrEndTheProcessEarly) {
    const std::string together = RunFixture("--gtest_filter=-Fixture.EndsTheProcessBeforeItsChecks");
    EXPECT_TRUE(Has(together, "[  PASSED  ] 2 tests.")) << together;
    EXPECT_TRUE(Has(together, "exit 0")) << together;

    for (const char* jobs : {"--each-test-alone", "--each-test-alone=3"}) {
        SCOPED_TRACE(jobs);
        const std::string alone = RunFixture(jobs);
        EXPECT_TRUE(Has(alone, "[ ALONE ] 4 tests, each alone in its own process: 2 passed, 2 failed")) << alone;
        EXPECT_TRUE(Has(alone, "[ ALONE FAILED ] Fixture.NeedsWhatTheTestBeforeItSet (exit code 1)")) << alone;
        EXPECT_TRUE(Has(alone, "[ ALONE FAILED ] Fixture.EndsTheProcessBeforeItsChecks (exit code 0)")) << alone;
        EXPECT_FALSE(Has(alone, "[ ALONE FAILED ] Fixture.SetsWhatTheNextTestNeeds")) << alone;
        EXPECT_FALSE(Has(alone, "[ ALONE FAILED ] Fixture.SkipsItself")) << alone;
        EXPECT_FALSE(Has(alone, "a disabled test ran")) << alone;
        EXPECT_TRUE(Has(alone, "exit 1")) << alone;
    }
}

// Forking beside a running thread is not sound: the runner refuses before any test.
TEST(EachTestAlone, RefusesWhenAThreadIsRunning) {
    const std::string output = RunFixture("--each-test-alone=2", "KESTLE_FIXTURE_THREAD=1");
    EXPECT_TRUE(Has(output, "the process has 2 threads before any test; it cannot fork")) << output;
    EXPECT_FALSE(Has(output, "[ ALONE ]")) << output;
    EXPECT_TRUE(Has(output, "exit 1")) << output;
}

} // namespace
