#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "script/calls/code_execute.h"
#include "script/script_fixture.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"
#include "system/extensions/extension_lifetime.h"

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

// The extension function resolves as function 500001. Before the packages are prepared it reaches
// no library and gives undefined; once they are, its library "tools.dll" is missing from the
// game's folder, the definition failed with its load line, and the call gives the number 0.
TEST(GeneralFamiliesPackage, TheExtensionFunctionWithoutItsLibrary) {
    LoadedPackage package(ReadSource("tests/packages/general_families.kpk"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    auto call = [&] {
        RValue result{};
        RValue_InitUndefined(&result);
        EXPECT_EQ(RaisedMessage([&] { Code_Execute(nullptr, nullptr, package.ScriptCode("call_tools"), &result, false); }),
                  "(no error)");
        std::string described = Describe(result);
        RValue_SetUndefined(&result);
        return described;
    };
    EXPECT_EQ(call(), "undefined");
    ConsoleCapture consoles;
    EXPECT_TRUE(Extension_Prepare());
    EXPECT_NE(consoles.Error().find("LoadLibraryW "), std::string::npos) << consoles.Error();
    EXPECT_EQ(call(), "number 0");
}

} // namespace
