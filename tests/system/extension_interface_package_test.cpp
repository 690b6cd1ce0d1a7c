#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/package_fixture.h"
#include "support/play_package.h"

// tests/packages/extension_interface.kpk played with the interface test library (both builds) and
// the external test library as its extensions' libraries: its header says what each file shows.

namespace {

std::string BuiltBytes(const char* built) {
    std::ifstream file(BinaryPath(built), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(ExtensionInterfacePackage, LibrariesReceiveTheTableAndCallEachFamilyFromScripts) {
    PlayRun run;
    run.source = "tests/packages/extension_interface.kpk";
    run.bundleFiles = {{"iface.dll", BuiltBytes("tests/interface_test_library.so")},
                       {"cxx.dll", BuiltBytes("tests/interface_test_library_cxx.so")},
                       {"plain.dll", BuiltBytes("tests/external_test_library.so")}};
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    const std::vector<std::string> lines = {
        // once per listing, with the size, through the C name when both names are exported
        "iface entry 2", "size 752", "form 1",
        // through the g++ name when only that one is
        "cxx entry 1", "form 2",
        // a library without an entry point is still called
        "library say 1", "1",
        // slots 30 and 32 find the script's function index
        "script 100000", "function 100000",
        // slots 75 to 80 build the struct, 91 and 92 read it back
        "struct members 5 listed 5 text yes real 2.5 count 7 kind string",
        // slot 47's map, filled through 48 to 50, arrives as async_load through slot 45
        "map from library number 7 value 42 text posted big 1099511627776",
        // slot 46's buffer is there during its event and gone after it
        "buffer event 16", "buffer after 0"};
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = output.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" after offset " << at << " in\n" << output;
        at = found + line.size();
    }
    EXPECT_EQ(output.find("LoadLibraryW"), std::string::npos) << output;
}

} // namespace
