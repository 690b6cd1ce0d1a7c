#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "packbuilder/png_page.h"
#include "support/external_tools.h"
#include "support/play_package.h"

namespace skeleton_files_package {

// A root with a bounding box, and the bone "hand" with one of its own that acts only under the
// skin "red", which lists it. "walk" lasts a second and keys "step", "step" and "land".
constexpr char kSkeleton[] = R"({"skeleton": {"spine": "3.8.99"},
  "bones": [{"name": "root"}, {"name": "hand", "parent": "root", "x": 10, "skin": true}],
  "slots": [{"name": "body", "bone": "root", "attachment": "torso"}, {"name": "box", "bone": "root", "attachment": "box"},
            {"name": "grip", "bone": "hand", "attachment": "grip"}],
  "skins": [{"name": "default", "attachments": {
               "body": {"torso": {"width": 8, "height": 8}},
               "box": {"box": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 4, 0, 0, 4]}},
               "grip": {"grip": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 2, 0, 0, 2]}}}},
            {"name": "red", "bones": ["hand"], "attachments": {}}],
  "events": {"step": {}, "land": {}},
  "animations": {"walk": {
    "bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 0}]}},
    "events": [{"time": 0.5, "name": "step"}, {"time": 0.75, "name": "step"}, {"time": 0.875, "name": "land"}]}}})";

std::string Atlas(const std::string& page) {
    return page + "\nsize: 8, 8\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\ntorso\n  rotate: false\n"
                  "  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";
}

std::string Page() {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(packbuilder::EncodeSolidPng(8, 8, 0xFF00FF00u, true, &png, &error)) << error;
    return std::string(png.begin(), png.end());
}

std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that start with one of the words, in order.
std::vector<std::string> LinesStarting(const std::string& output, std::initializer_list<const char*> words) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(output))
        for (const char* word : words)
            if (line.rfind(word, 0) == 0) {
                found.push_back(line);
                break;
            }
    return found;
}

// Files added by a bare name are found in the save area first, then beside the package, with the
// atlas and page beside the skeleton wherever it was found; sprite_replace finds them the same way.
// The skin-required bone's bounding box counts only under the skin that lists it. An error raised
// by a key the instance's draw passes, caught by the game, leaves no instance marked as the one
// being drawn: the draw after the catch passes none of its keys.
TEST(SkeletonFilesPackage, SkeletonsBesideThePackageLoadByNameAndTheirDrawsEndCleanly) {
    const std::string page = Page();
    ScratchDir folder;
    // The save area is the game's folder under XDG_DATA_HOME, which the run points at the folder.
    const std::string saves = "SkeletonFiles/";
    folder.Write(saves + "saved.json", kSkeleton);
    folder.Write(saves + "saved.atlas", Atlas("saved.png"));
    folder.Write(saves + "saved.png", page);
    folder.Write(saves + "both.json", kSkeleton);
    folder.Write(saves + "both.atlas", Atlas("both.png"));
    folder.Write(saves + "both.png", page);
    PlayRun run;
    run.source = "tests/packages/skeleton_files.kpk";
    run.folder = &folder;
    run.bundleFiles = {{"arm.json", kSkeleton}, {"arm.atlas", Atlas("arm.png")}, {"arm.png", page},
                       {"both.json", "not a skeleton"}};
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;

    // The package has one sprite, so the added ones are 1, 2 and 3.
    EXPECT_EQ(LinesStarting(output, {"added", "replaced"}),
              (std::vector<std::string>{"added arm 1 2147483647", "added saved 2 2147483647", "added both 3 2147483647",
                                        "added none -1", "replaced 1 2147483647"}))
        << output;
    EXPECT_EQ(LinesStarting(output, {"bounds"}), (std::vector<std::string>{"bounds 1", "bounds 2", "bounds 1"}))
        << output;
    EXPECT_EQ(LinesStarting(output, {"event", "caught", "drawn", "no catch"}),
              (std::vector<std::string>{"event step", "caught", "drawn after catch"}))
        << output;
}

} // namespace skeleton_files_package
