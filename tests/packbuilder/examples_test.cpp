#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/page_blocks.h"
#include "support/program_run.h"

// The example packages of the how-tos (docs/), built as the pages say, with `kestle-pack`, and
// played with `kestle` to their own end: each prints what its page says it prints, and each part
// of the package a page quotes is the package's own. The language page of the built-ins' reference
// (docs/builtins/language.md) shows whole packages, each followed by what it prints: each is built
// from the page and played.

namespace {

// Builds the source into the folder's data.win with the kestle-pack program, as a user does; what
// the builder printed on standard error (its warnings) in `warnings`.
bool BuildWithPack(const std::string& source, const ScratchDir& folder, std::string* warnings) {
    ProgramRun pack;
    pack.program = "kestle-pack";
    pack.arguments = {source, "-o", folder.Path() + "/data.win"};
    const ProgramResult built = RunKestle(pack);
    *warnings = built.errors;
    return built.exitCode == 0;
}

// Plays the folder's data.win with the arguments after "-game PACKAGE".
ProgramResult Play(const ScratchDir& folder, const std::vector<std::string>& arguments = {}) {
    ProgramRun run;
    run.arguments = {"-game", folder.Path() + "/data.win"};
    run.arguments.insert(run.arguments.end(), arguments.begin(), arguments.end());
    run.environment = {"XDG_DATA_HOME=" + folder.Path()};
    return RunKestle(run);
}

// Where each of the lines is found in the text, in order; a failure names the first one missing.
::testing::AssertionResult HasLinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line + "\n", at);
        if (found == std::string::npos) return ::testing::AssertionFailure() << "no \"" << line << "\" in order in\n" << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}


// A page's lines in order in the text, "..." standing for lines left out.
::testing::AssertionResult HasPageLinesInOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::vector<std::string> shown;
    for (const std::string& line : lines)
        if (line != "..." && line.find_first_not_of(' ') != std::string::npos && line.find("...") == std::string::npos)
            shown.push_back(line);
    return HasLinesInOrder(text, shown);
}

// A line of script with its blanks run together and its "//" comment dropped, as the packages'
// comments quote the script their code stands for.
std::string ScriptLine(std::string line) {
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.erase(comment);
    std::string plain;
    for (char c : line)
        if (c != ' ' || (!plain.empty() && plain.back() != ' ')) plain += c;
    while (!plain.empty() && plain.back() == ' ') plain.pop_back();
    return plain;
}

// What a page prints: its first block without a language word, after the commands that build
// and play its example.
std::vector<std::string> PrintedLines(const std::string& page) {
    for (const PageBlock& block : PageBlocks(::ReadSource(page)))
        if (block.language.empty()) return block.lines;
    return {};
}

} // namespace

// Each example builds without a warning and plays to its end, printing its page's lines.
TEST(Examples, EachBuildsWithoutAWarningAndPlaysToItsEnd) {
    const struct {
        const char* source;
        const char* page; // whose first plain block is what the example prints
        std::vector<std::string> lines; // on standard output, in this order
    } cases[] = {
        {"examples/physics/physics.kpk", "docs/physics.md",
         {"the ball meets the floor", "the debug drawing fills the floor with red 128 green 230 blue 128",
          "the box rests at x 100, y 184"}},
        {"examples/rollback/rollback.kpk", "docs/rollback.md",
         {"Pushing 'right' with keycode '39' to input definition, size 1 bits.",
          "Pushing 'left' with keycode '37' to input definition, size 2 bits.", "Starting in local synctest mode",
          "Game is running! You are player 0.", "Creating 2 player objects in room.", "player 0 joins",
          "player 1 joins", "frame 180: every frame simulated again matched"}},
        {"examples/sprites/sprites.kpk", "docs/sprites.md",
         {"the hero plays wave", "hero's body at 80 120: red 0 green 255 blue 0",
          "badge's square at 228 108: red 253 green 0 blue 0", "badge's triangle at 240 116: red 1 green 0 blue 253"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ScratchDir folder;
        std::string warnings;
        ASSERT_TRUE(BuildWithPack(SourcePath(c.source), folder, &warnings)) << warnings;
        EXPECT_EQ(warnings, "");
        const ProgramResult played = Play(folder);
        EXPECT_EQ(played.exitCode, 0) << played.errors;
        EXPECT_TRUE(HasLinesInOrder(played.output, c.lines));
        const std::vector<std::string> printed = PrintedLines(c.page);
        EXPECT_FALSE(printed.empty()) << c.page;
        EXPECT_TRUE(HasPageLinesInOrder(played.output, printed)) << c.page;
        EXPECT_EQ(played.errors.find("Checksum for frame"), std::string::npos) << played.errors;
    }
}

// Every part of its package a how-to quotes stands in the package as the page shows it: a section
// (its lines in order, "..." for those left out), and the script a block of script stands for in
// the package's comments.
TEST(Examples, EachPageQuotesItsPackageAsThePackageHoldsIt) {
    const struct {
        const char* page;
        const char* source;
        int quotes; // blocks of the package that the page quotes
    } cases[] = {
        {"docs/physics.md", "examples/physics/physics.kpk", 2},
        {"docs/sprites.md", "examples/sprites/sprites.kpk", 2},
        {"docs/rollback.md", "examples/rollback/rollback.kpk", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const std::string source = ::ReadSource(c.source);
        std::string comments;
        for (size_t at = 0; at < source.size();) {
            const size_t end = source.find('\n', at);
            const std::string line = source.substr(at, end - at);
            if (line.rfind("# ", 0) == 0) comments += ScriptLine(line.substr(2)) + "\n";
            at = end == std::string::npos ? source.size() : end + 1;
        }
        int quotes = 0;
        for (const PageBlock& block : PageBlocks(::ReadSource(c.page))) {
            if (!block.language.empty() || block.lines.empty()) continue;
            const std::string& first = block.lines.front();
            if (first.size() > 1 && first.back() == '{') {
                ++quotes;
                EXPECT_TRUE(HasPageLinesInOrder(source, block.lines)) << first;
            } else if (first.back() == ';' || first.find(");") != std::string::npos) {
                ++quotes;
                std::vector<std::string> script;
                for (const std::string& line : block.lines) script.push_back(ScriptLine(line));
                EXPECT_TRUE(HasLinesInOrder(comments, script)) << first;
            }
        }
        EXPECT_EQ(quotes, c.quotes);
    }
}

// Each whole package of the language page builds without a warning from the page's own text and,
// played, prints the lines the page shows after it.
TEST(Examples, TheLanguagePagesPackagesPrintWhatThePageShows) {
    const std::vector<PageBlock> blocks = PageBlocks(::ReadSource("docs/builtins/language.md"));
    int played = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].language != "kpk") continue;
        SCOPED_TRACE(blocks[i].before.substr(blocks[i].before.rfind("## ") == std::string::npos
                                                 ? 0
                                                 : blocks[i].before.rfind("## ")));
        ASSERT_LT(i + 1, blocks.size());
        ASSERT_EQ(blocks[i + 1].language, "");
        ASSERT_NE(blocks[i + 1].before.find("It prints:"), std::string::npos);
        ScratchDir folder;
        std::string warnings;
        ASSERT_TRUE(BuildWithPack(folder.Write("example.kpk", BlockText(blocks[i])), folder, &warnings)) << warnings;
        EXPECT_EQ(warnings, "");
        const ProgramResult result = Play(folder);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_TRUE(HasLinesInOrder(result.output, blocks[i + 1].lines));
        ++played;
    }
    EXPECT_EQ(played, 7);
}

// The rollback page's broken step, which reads and changes a global variable the saved state does
// not hold: the sync test's second simulation of frame 2 differs from the first, and the report
// names the frame, both checksums and each field that differs with both values; the game's last
// line counts the frames that differed (2, 3 and 4) and does not say that every frame matched.
TEST(Examples, TheRollbackPagesDesyncIsReported) {
    std::string source = ::ReadSource("examples/rollback/rollback.kpk");
    const auto replace = [&source](const std::string& from, const std::string& to) {
        const size_t at = source.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        source.replace(at, from.size(), to);
    };
    replace("code vtl_GlobalScript_start {\n", "code vtl_GlobalScript_start {\n    push.i.e 0\n    conv.i.v\n"
                                               "    pop.v.v global.steps\n");
    replace("    pop.v.v self.x\n    exit\n}\n\ncode player_draw",
            "    pop.v.v self.x\n    push.v global.steps\n    push.i.e 1\n    add.i.v\n    pop.v.v global.steps\n"
            "    push.v self.x\n    push.v global.steps\n    add.v.v\n    pop.v.v self.x\n    exit\n}\n\ncode player_draw");
    replace("    push.i 180\n", "    push.i 4\n"); // a short game: every frame now prints a report
    ScratchDir folder;
    std::string warnings;
    ASSERT_TRUE(BuildWithPack(folder.Write("rollback.kpk", source), folder, &warnings)) << warnings;
    const ProgramResult played = Play(folder);
    EXPECT_EQ(played.exitCode, 0) << played.errors;
    EXPECT_TRUE(HasLinesInOrder(played.output, {"============= Diff =============", "Diff at byte position 78",
                                                "Instance 0 (obj_player) diff in i_x: 84.000000 86.000000"}));
    EXPECT_NE(played.output.find("Instance 1 (obj_player) diff in i_x: "), std::string::npos);
    EXPECT_NE(played.errors.find("Checksum for frame 2 does not match saved ("), std::string::npos) << played.errors;
    EXPECT_NE(played.output.find("\nframe 4: 3 of the frames simulated again did not match\n"), std::string::npos)
        << played.output;
    EXPECT_EQ(played.output.find("every frame simulated again matched"), std::string::npos) << played.output;
}

// The index of the built-ins' reference shows a call of two built-ins as a code entry writes it:
// put into a Draw event of a room with an "Instances" layer, the page's own lines build without a
// warning and run without an error, and the instance whose id they keep exists, the one of its
// object.
TEST(Examples, TheReferencesCallExampleRunsAsTheIndexWritesIt) {
    const std::vector<PageBlock> blocks = PageBlocks(::ReadSource("docs/builtins/README.md"));
    ASSERT_FALSE(blocks.empty());
    const std::string calls = BlockText(blocks.front());
    ASSERT_NE(calls.find("call instance_create_layer 4\n"), std::string::npos) << calls;
    const std::string source = "gen8 {\n    name \"Calls\"\n    rooms rm_main\n}\n\n"
                               "object obj_player {\n}\n\n"
                               "code watch_draw {\n" + calls +
                               "    push.i.e obj_player\n    conv.i.v\n    call instance_number 1\n"
                               "    call show_debug_message 1\n    popz.v\n"
                               "    push.v self.player\n    call instance_exists 1\n    call show_debug_message 1\n"
                               "    popz.v\n    call game_end 0\n    popz.v\n    exit\n}\n\n"
                               "object obj_watch {\n    event draw watch_draw\n}\n\n"
                               "room rm_main {\n    size 320 240\n    level 2\n"
                               "    instance 0 0 obj_watch 100001\n"
                               "    layer 1 2 0 \"Instances\"\n    layer_instances 100001\n}\n";
    ScratchDir folder;
    std::string warnings;
    ASSERT_TRUE(BuildWithPack(folder.Write("calls.kpk", source), folder, &warnings)) << warnings;
    EXPECT_EQ(warnings, "");
    const ProgramResult played = Play(folder);
    EXPECT_EQ(played.exitCode, 0) << played.errors;
    EXPECT_TRUE(HasLinesInOrder(played.output, {"1", "1"}));
}
