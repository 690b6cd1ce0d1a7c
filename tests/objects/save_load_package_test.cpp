/*
 * Plays a package that saves and loads, then checks its exit status, the lines it printed and the
 * bytes of one save file. The output is filtered down to the package's own lines and the load
 * warnings, and the scratch folder has to outlive the run because the saves are read from it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/play_package.h"

namespace {

// Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// tests/packages/save_load.kpk played as `kestle -game PACKAGE` plays it (frames run), its saves
// in the scratch folder.
TEST(SaveLoadPackage, SavesComeBackAtTheNextFrameAndDamagedOnesChangeNothing) {
    ScratchDir folder;
    PlayRun run;
    run.source = "tests/packages/save_load.kpk";
    run.folder = &folder;
    std::string output;
    const int status = PlayPackage(run, &output);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("sl ", 0) == 0 || line.rfind("WARNING: Load game", 0) == 0) lines.push_back(line);
    EXPECT_EQ(status, 7) << output;
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "WARNING: Load game being ignored due to load game already queued",
                         "sl queued hp=1 g=20",
                         "sl file hp=5 g=10",
                         "sl buffer hp=5 g=10",
                         "sl version g=40",
                         "sl handler phase=4 g=50",
                     }))
        << output;

    // The save holding the pointer 0x12345678 holds no such address.
    std::string saved;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        if (entry.path().filename() == "p.sav") saved = ReadFile(entry.path().string());
    // Without this the search below would also pass when no p.sav was written.
    ASSERT_FALSE(saved.empty());
    // The length 8 is given because the text holds zero bytes, which would otherwise end it early.
    EXPECT_EQ(saved.find(std::string("\x78\x56\x34\x12\0\0\0\0", 8)), std::string::npos);
}

} // namespace
