#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "packbuilder/source.h"
#include "support/package_fixture.h"
#include "support/play_package.h"

// Every fixture game of tests/packages/ played to its end head-less with the register form switched
// on (KESTLE_REGISTER_FORM=1) prints what it prints with the form off, and ends alike (catches any
// op of the loop that gives another value, branch or error than the stack code). A game whose
// output differs between two runs with the form off (beyond the times it reports) is not compared.

// (A namespace of its own: the unity build joins this file with others that name their helpers alike.)
namespace register_packages_slow_test {
namespace {

// Fixtures that are no game of their own (their tests load them with built-ins of the test process).
const std::set<std::string> kLoadedByTheirTests = {"builtin_variables.kpk", "rollback_state.kpk"};

// The output less the lines that report times taken ("... took 0.000001s", "... time(microsecs)=2")
// and the debugger server's port, which moves on when another test's game holds the first one.
std::string Untimed(const std::string& output) {
    std::string kept;
    size_t at = 0;
    while (at < output.size()) {
        size_t end = output.find('\n', at);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(at, end - at);
        const bool timed = line.find(" took ") != std::string::npos || line.find("time(microsecs)") != std::string::npos ||
                           line.find("bind port") != std::string::npos ||
                           line.find("Debugger server port") != std::string::npos || line.rfind("[DbgServer]", 0) == 0;
        if (!timed) kept += line;
        at = end;
    }
    return kept;
}

int Play(const std::string& name, const packbuilder::BuildResult& built, bool on, std::string* output) {
    PlayRun run;
    run.source = "tests/packages/" + name;
    run.built = &built;
    run.arguments = {"-headless", "-noaudio"};
    run.environment = {std::string("KESTLE_REGISTER_FORM=") + (on ? "1" : "0")};
    run.timeoutSeconds = 60;
    std::string raw;
    const int status = PlayPackage(run, &raw);
    *output = Untimed(raw);
    return status;
}

TEST(RegisterPackages, EveryFixtureGamePlaysAlikeWithTheRegisterFormOn) {
    const std::vector<std::string> sources = PackageSourcesIn("tests/packages");
    ASSERT_GE(sources.size(), 80u);
    int compared = 0;
    std::vector<std::string> unsteady;
    for (const std::string& name : sources) {
        if (kLoadedByTheirTests.count(name) != 0) continue;
        SCOPED_TRACE(name);
        // Built once for its two plays (and a third where they differ).
        const packbuilder::BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/" + name));
        std::string off;
        std::string on;
        const int offStatus = Play(name, built, false, &off);
        const int onStatus = Play(name, built, true, &on);
        if (on != off || onStatus != offStatus) {
            std::string again;
            const int againStatus = Play(name, built, false, &again);
            if (again != off || againStatus != offStatus) {
                unsteady.push_back(name);
                continue;
            }
        }
        EXPECT_EQ(onStatus, offStatus);
        EXPECT_EQ(on, off);
        ++compared;
    }
    for (const std::string& name : unsteady) std::printf("  not compared (differs between runs): %s\n", name.c_str());
    EXPECT_GE(compared, 80);
}

} // namespace
} // namespace register_packages_slow_test
