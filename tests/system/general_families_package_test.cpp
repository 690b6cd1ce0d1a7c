#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "script/calls/code_execute.h"
#include "script/script_fixture.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

// tests/packages/general_families.kpk names a built-in of the general engine family, inert
// built-ins of other platforms and a function of its own extension package.

namespace {

std::string ReadSource(const std::string& relative) {
    std::ifstream file(SourcePath(relative));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Built by the package builder's command and played head-less by the program, which ends with
// status 0 (RunTool fails the test otherwise). The digest is checked against coreutils' md5sum.
TEST(GeneralFamiliesPackage, ThePlayedPackageLoadsAndPrintsWhatItsCallsAnswer) {
    ScratchDir folder;
    const std::string package = folder.Path() + "/data.win";
    const std::string output = RunTool(BinaryPath("kestle-pack") + " '" + SourcePath("tests/packages/general_families.kpk") +
                                       "' -o '" + package + "' && " + BinaryPath("kestle") + " -game '" + package +
                                       "' -headless");
    const std::string md5sum = RunTool("printf abc | md5sum").substr(0, 32);
    const std::string expected = "\n" + md5sum + "\n-1\nWindows8 functionality not supported\nHello\n";
    EXPECT_NE(output.find(expected), std::string::npos) << output;
}

// The extension function resolves as function 500001, and calling it raises a clear error until
// native libraries can be called.
TEST(GeneralFamiliesPackage, CallingTheExtensionFunctionSaysItIsNotAvailable) {
    LoadedPackage package(ReadSource("tests/packages/general_families.kpk"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const std::string raised = RaisedMessage([&] {
        RValue result{};
        RValue_InitUndefined(&result);
        Code_Execute(nullptr, nullptr, package.ScriptCode("call_tools"), &result, false);
        RValue_SetUndefined(&result);
    });
    EXPECT_NE(raised.find("tools_add is not available yet"), std::string::npos) << raised;
}

} // namespace
