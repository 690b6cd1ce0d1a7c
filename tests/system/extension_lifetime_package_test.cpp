#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/package_fixture.h"
#include "support/play_package.h"

// tests/packages/extension_lifetime.kpk played with the tests' external test library as its
// extensions' libraries: its header says what each package and file shows.

namespace {

std::string LibraryBytes() {
    std::ifstream file(BinaryPath("tests/external_test_library.so"), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

PlayRun ExtensionRun() {
    PlayRun run;
    run.source = "tests/packages/extension_lifetime.kpk";
    const std::string library = LibraryBytes();
    run.bundleFiles = {{"first.dll", library}, {"more.dll", library}, {"later.dll", library}};
    return run;
}

// The lines, in this order, each after the one before.
void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = output.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" after offset " << at << " in\n" << output;
        at = found + line.size();
    }
}

TEST(ExtensionLifetimePackage, InitialisationCallsAndFinalisationRunInPackageAndFileOrder) {
    std::string output;
    ASSERT_EQ(PlayPackage(ExtensionRun(), &output), 0) << output;
    ExpectInOrder(output, {"library say 1", "library say 3", "vtl file init", "corvel init",
                           // ext_add (1.5, 2, "abc", "de") reaches add_lengths with its arguments
                           "8.50",
                           // id 5 is declared by both packages: the later one's say_4 answers
                           "library say 4", "4",
                           // a script file's function and the reserved package's are not callable
                           "undefined", "undefined",
                           "library say 2", "library say 6", "vtl file final", "corvel final"});
    EXPECT_EQ(output.find("library say 5"), std::string::npos) << output;
    // Neither the script file nor the reserved package's missing library is ever loaded.
    EXPECT_EQ(output.find("LoadLibraryW"), std::string::npos) << output;
}

TEST(ExtensionLifetimePackage, AMissingInitialisationFunctionEndsTheStart) {
    PlayRun run = ExtensionRun();
    run.sourceText = ReadSource(run.source);
    const std::string from = "file \"more.dll\" init \"more_init\"";
    ASSERT_NE(run.sourceText.find(from), std::string::npos);
    run.sourceText.replace(run.sourceText.find(from), from.size(), "file \"more.dll\" init \"no_such_init\"");
    std::string output;
    PlayPackage(run, &output);
    ExpectInOrder(output, {"library say 1", "Could not locate initialization function no_such_init"});
    // The remaining files are not run, nor is the first room.
    EXPECT_EQ(output.find("vtl file init"), std::string::npos) << output;
    EXPECT_EQ(output.find("8.50"), std::string::npos) << output;
}

} // namespace
