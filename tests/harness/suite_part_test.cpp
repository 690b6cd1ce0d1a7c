/*
 * Checks how tests are sorted into suite parts and how a run is limited to one of them. Two tests
 * call SuitePartOfFile and GtestFilterTakes directly with tables of cases. The others start a
 * separate fixture program through RunPartsFixture and search its printed text with Mentions,
 * since which tests ran, what was refused and the exit code can only be seen from outside that
 * process. Each run is a fresh process, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/suite_part.h"

namespace {

// The fixture suite's output and exit code, with its tests of the other parts registered.
std::string RunPartsFixture(const std::string& arguments) {
    // The variable applies to this one command only. Error output is merged into the text, and the
    // echoed line carries the fixture's exit code, so a test can look for "exit 0" or "exit 2" in
    // the same string. The arguments are not quoted for the shell, so one holding a space would be
    // split in two.
    return RunTool("env KESTLE_FIXTURE_PARTS=1 " + BinaryPath("tests/kestle_alone_fixture") + " " + arguments +
                   " 2>&1; echo \"exit $?\"");
}

bool Mentions(const std::string& output, const std::string& text) {
    return output.find(text) != std::string::npos;
}

TEST(SuitePart, IsReadFromTheEndOfTheTestsFileName) {
    const struct {
        const char* path;
        const char* part;
    } cases[] = {
        {"/src/tests/draw/text_gl_test.cpp", "gl"},
        {"/src/tests/script/packages_slow_test.cpp", "slow"},
        {"/src/tests/data/pools_threads_test.cpp", "threads"},
        {"/src/tests/draw/text_test.cpp", "main"},
        {"/src/tests/draw/gl_test.cpp", "main"},            // no part's name before _test
        {"/src/tests/gl/colour_test.cpp", "main"},          // a folder's name is no part
        {"/src/tests/draw/text_gl_test.h", "main"},         // a test defined in a header
        {"/src/tests/draw/slow_gl_threads_test.cpp", "threads"}, // the last word decides
        {"", "main"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(SuitePartOfFile(c.path), c.part) << c.path;
}

// A filter is a list of patterns divided by colons, and those after the dash exclude. With nothing
// before the dash every name is taken first, so "-A.b" refuses A.b but takes A.c. One dash covers
// all that follows it: in "A.*-X.*:A.c" both X.* and A.c exclude. A pattern must match the whole
// name, so "*b*c" takes AbXbYc, where the first star may have to give way to a later b, but not
// AbXbYcd, which has a d left over.
TEST(SuitePart, FiltersMatchAsGtestsOwn) {
    const struct {
        const char* filter;
        const char* name;
        bool takes;
    } cases[] = {
        {"*", "A.b", true},
        {"", "A.b", true},
        {"A.b", "A.b", true},
        {"A.b", "A.bc", false},
        {"A.*", "A.b", true},
        {"A.*", "AB.b", false},
        {"?.b", "A.b", true},
        {"?.b", "AB.b", false},
        {"X.*:A.b", "A.b", true},
        {"X.*:Y.*", "A.b", false},
        {"-A.b", "A.b", false},
        {"-A.b", "A.c", true},
        {"A.*-A.b", "A.b", false},
        {"A.*-A.b", "A.c", true},
        {"A.*-X.*:A.c", "A.c", false},
        {"*b*c", "AbXbYc", true},
        {"*b*c", "AbXbYcd", false},
        {"A.b/*", "A.b/0", true},
        {"A**", "A", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GtestFilterTakes(c.filter, c.name), c.takes) << c.filter << " on " << c.name;
}

TEST(SuitePart, TheBinaryListsEachTestsPart) {
    // The newline put in front lets the first listed line match a text that begins with "\n". With
    // a newline at both ends each expected text must be a whole line, part and name together.
    // Disabled tests are listed as well.
    const std::string listed = "\n" + RunPartsFixture("--list-suite-parts");
    for (const char* line : {"\ngl Parts.DrawsInGl\n", "\ngl Parts.AlsoDrawsInGl\n", "\nslow Parts.TakesLong\n",
                             "\nthreads Parts.RunsThreads\n", "\nmain Fixture.SetsWhatTheNextTestNeeds\n",
                             "\nmain Fixture.DISABLED_FailsIfEverRun\n"})
        EXPECT_TRUE(Mentions(listed, line)) << line << listed;
    // Listing the parts must not start a test.
    EXPECT_FALSE(Mentions(listed, "[ RUN      ]")) << listed;
    EXPECT_TRUE(Mentions(listed, "exit 0")) << listed;
}

TEST(SuitePart, ABareRunKeepsToTheMainPartAndAFilteredOneReachesEveryPart) {
    // A bare run keeps to the main part. The other parts' tests are registered first, so a run
    // that took them would start with them; the main part's third test ends the process with 0.
    const std::string bare = RunPartsFixture("");
    EXPECT_TRUE(Mentions(bare, "running the main part; the gl, slow and threads parts run with --suite-part=PART")) << bare;
    EXPECT_TRUE(Mentions(bare, "[       OK ] Fixture.SetsWhatTheNextTestNeeds")) << bare;
    EXPECT_FALSE(Mentions(bare, "[ RUN      ] Parts.")) << bare;
    EXPECT_TRUE(Mentions(bare, "exit 0")) << bare;

    // A listing (what ctest's discovery runs, with no filter) names every part's tests, so that
    // ctest selects the gl, slow and threads tests by their labels.
    const std::string listed = RunPartsFixture("--gtest_list_tests");
    EXPECT_TRUE(Mentions(listed, "SetsWhatTheNextTestNeeds")) << listed;
    EXPECT_TRUE(Mentions(listed, "DrawsInGl")) << listed;
    EXPECT_TRUE(Mentions(listed, "RunsThreads")) << listed;
    EXPECT_TRUE(Mentions(listed, "TakesLong")) << listed;
    // The note about the main part belongs to a bare run and would only disturb whoever reads the
    // listing.
    EXPECT_FALSE(Mentions(listed, "running the main part")) << listed;
    EXPECT_TRUE(Mentions(listed, "exit 0")) << listed;

    // A filter without --suite-part lifts the limit to the main part: the threads test runs though
    // no part was named.
    const std::string named = RunPartsFixture("--gtest_filter=Parts.RunsThreads");
    EXPECT_TRUE(Mentions(named, "[       OK ] Parts.RunsThreads")) << named;
    EXPECT_TRUE(Mentions(named, "[  PASSED  ] 1 test.")) << named;
}

TEST(SuitePart, ARunKeepsToItsPartWithinTheFilterGiven) {
    const std::string gl = RunPartsFixture("--suite-part=gl");
    EXPECT_TRUE(Mentions(gl, "[       OK ] Parts.DrawsInGl")) << gl;
    EXPECT_TRUE(Mentions(gl, "[       OK ] Parts.AlsoDrawsInGl")) << gl;
    EXPECT_TRUE(Mentions(gl, "[  PASSED  ] 2 tests.")) << gl;
    EXPECT_TRUE(Mentions(gl, "exit 0")) << gl;

    // The filter also takes the Fixture tests, which belong to the main part. The count of 1
    // proves that a test must pass both the part and the filter: Parts.DrawsInGl fails the filter,
    // the Fixture tests fail the part.
    const std::string filtered = RunPartsFixture("--suite-part=gl --gtest_filter=*Also*:Fixture.*");
    EXPECT_TRUE(Mentions(filtered, "[       OK ] Parts.AlsoDrawsInGl")) << filtered;
    EXPECT_TRUE(Mentions(filtered, "[  PASSED  ] 1 test.")) << filtered;

    // The same the other way round: Parts.* matches the filter but none of those tests is in the
    // main part, so one test is left.
    const std::string main =
        RunPartsFixture("--suite-part=main --gtest_filter=Fixture.SetsWhatTheNextTestNeeds:Parts.*");
    EXPECT_TRUE(Mentions(main, "[       OK ] Fixture.SetsWhatTheNextTestNeeds")) << main;
    EXPECT_TRUE(Mentions(main, "[  PASSED  ] 1 test.")) << main;

    // Shuffling changes the order, not the choice of tests. The fixed seed keeps the run
    // repeatable.
    const std::string shuffled = RunPartsFixture("--suite-part=threads --gtest_shuffle --gtest_random_seed=7");
    EXPECT_TRUE(Mentions(shuffled, "[       OK ] Parts.RunsThreads")) << shuffled;
    EXPECT_TRUE(Mentions(shuffled, "[  PASSED  ] 1 test.")) << shuffled;

    // A filter that leaves the part nothing runs nothing, and passes as gtest does.
    const std::string none = RunPartsFixture("--suite-part=slow --gtest_filter=Fixture.*");
    EXPECT_TRUE(Mentions(none, "[  PASSED  ] 0 tests.")) << none;
    EXPECT_TRUE(Mentions(none, "exit 0")) << none;
}

TEST(SuitePart, EachTestAloneTakesOnlyThePartsTests) {
    // The total of 2 is the two gl tests; tests of other parts would raise it.
    const std::string alone = RunPartsFixture("--suite-part=gl --each-test-alone=2");
    EXPECT_TRUE(Mentions(alone, "[ ALONE ] 2 tests, each alone in its own process: 2 passed, 0 failed")) << alone;
    EXPECT_TRUE(Mentions(alone, "exit 0")) << alone;
}

TEST(SuitePart, AnUnknownPartIsAnError) {
    // The name is refused before a test starts, with an exit code of its own, so a mistyped part
    // cannot pass as an empty run.
    const std::string output = RunPartsFixture("--suite-part=fast");
    EXPECT_TRUE(Mentions(output, "unknown suite part \"fast\" (main, gl, slow or threads)")) << output;
    EXPECT_TRUE(Mentions(output, "exit 2")) << output;
    EXPECT_FALSE(Mentions(output, "[ RUN      ]")) << output;
}

} // namespace
