#include <gtest/gtest.h>

#include <string>

#include "support/external_tools.h"
#include "support/package_fixture.h"

// .ci/check-floors run over a small tree of its own (the top folder given to it): a map, two
// floors' folders each with its page, and their source files.

namespace {

std::string Words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i % 12 == 11) ? "word\n" : "word ";
    return text;
}

struct FloorsTree {
    std::string map = "# Map\n\nsrc/foundation/ and src/script/ hold the code.\n";
    std::string foundationPage = "# src/foundation/\n\nThe lowest floor.\n";
    std::string scriptPage = "# src/script/\n\nThe interpreter.\n";
    std::string source = "#include \"foundation/thing.h\"\n"; // src/script/user.cpp: down the floors
    std::string lowSource;                                       // src/foundation/low.cpp, when given
    bool scriptPageThere = true;
};

// The check's exit code, then what it printed on both streams.
std::string CheckFloors(const FloorsTree& tree) {
    ScratchDir top;
    top.Write("docs/architecture.md", tree.map);
    top.Write("src/README.md", "# src/\n");
    top.Write("src/foundation/README.md", tree.foundationPage);
    top.Write("src/foundation/thing.h", "#pragma once\n");
    if (tree.scriptPageThere) top.Write("src/script/README.md", tree.scriptPage);
    top.Write("src/script/user.cpp", tree.source);
    if (!tree.lowSource.empty()) top.Write("src/foundation/low.cpp", tree.lowSource);
    return RunTool("/usr/bin/python3 " + SourcePath(".ci/check-floors") + " '" + top.Path() +
                   "' 2>&1; echo \"exit $?\"");
}

} // namespace

// Each case changes one thing in an otherwise sound tree, where the script floor's file includes
// a foundation header (down the floors, as it may).
TEST(FloorsCheck, NamesWhatRunsUpTheFloorsAndPagesMissingOrTooLong) {
    const struct {
        const char* what;
        void (*change)(FloorsTree*);
        const char* output;
    } cases[] = {
        {"a tree as it should be", [](FloorsTree*) {}, "exit 0\n"},
        {"a map of 4,000 words", [](FloorsTree* t) { t->map = Words(4000); }, "exit 0\n"},
        {"a map of 4,001 words", [](FloorsTree* t) { t->map = Words(4001); },
         "docs/architecture.md: 4001 words, more than 4000\n"
         "check-floors: 1 problem with the map or the folders' pages\nexit 1\n"},
        {"a folder's page of 400 words", [](FloorsTree* t) { t->scriptPage = Words(400); }, "exit 0\n"},
        {"a folder's page of 401 words", [](FloorsTree* t) { t->scriptPage = Words(401); },
         "src/script/README.md: 401 words, more than 400\n"
         "check-floors: 1 problem with the map or the folders' pages\nexit 1\n"},
        {"a folder without its page", [](FloorsTree* t) { t->scriptPageThere = false; },
         "src/script/: no README.md\ncheck-floors: 1 problem with the map or the folders' pages\nexit 1\n"},
        {"the map naming a folder that is not there", [](FloorsTree* t) { t->map += "src/sound/ plays.\n"; },
         "docs/architecture.md:4: names src/sound/, which does not exist\n"
         "check-floors: 1 problem with the map or the folders' pages\nexit 1\n"},
        {"a lower floor including a higher one",
         [](FloorsTree* t) { t->lowSource = "#include <cstdint>\n#include \"script/high.h\"\n"; },
         "src/foundation/low.cpp:2: #include \"script/high.h\"\n"
         "check-floors: 1 include running up the floors\nexit 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FloorsTree tree;
        c.change(&tree);
        EXPECT_EQ(CheckFloors(tree), c.output);
    }
}
