#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/run/command_line_tokens.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/run/run_program.h"
#include "platform/shell/shell.h"
#include "support/file_area_tree.h"
#include "support/saved_floor_hooks.h"

namespace {

// Debian's Python, never whatever comes first on PATH. It writes its arguments, one a line, into
// the file named by its first argument, so the test sees exactly what the child received.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kRecordArguments =
    "\"import sys; open(sys.argv[1], 'w').write(chr(10).join(sys.argv[2:]) + chr(10))\"";

std::vector<std::string> Tokens(const char* line) {
    std::vector<std::string> tokens;
    char token[64];
    size_t position = 0;
    for (;;) {
        CommandLineToken t = CommandLine_NextToken(line, position, token, sizeof token);
        if (!t.found) break;
        EXPECT_EQ(t.length, std::string(token).size());
        tokens.push_back(token);
        position = t.next;
    }
    return tokens;
}

using List = std::vector<std::string>;

TEST(CommandLineTokens, WhiteSpaceSeparatesAndQuotesGroup) {
    EXPECT_EQ(Tokens("-game \"C:\\My Games\\data.win\" -debug"), (List{"-game", "C:\\My Games\\data.win", "-debug"}));
    EXPECT_EQ(Tokens("a\"b c\""), (List{"ab c"}));
    EXPECT_EQ(Tokens("  one\t\ttwo\r\nthree  "), (List{"one", "two", "three"}));
    EXPECT_EQ(Tokens("x \"\" y"), (List{"x", "", "y"}));
    EXPECT_EQ(Tokens("\"unclosed quote runs on"), (List{"unclosed quote runs on"}));
    EXPECT_EQ(Tokens("$(id) `id` ; | & * ~ $HOME 'single' \\\"still"), (List{"$(id)", "`id`", ";", "|", "&", "*", "~", "$HOME", "'single'", "\\still"}));
    EXPECT_EQ(Tokens("caf\xC3\xA9 \xE2\x80\x83x"), (List{"caf\xC3\xA9", "\xE2\x80\x83x"})); // high bytes are text
    EXPECT_EQ(Tokens("\x01" "a\x1F" "b"), (List{"a", "b"}));
    EXPECT_TRUE(Tokens("").empty());
    EXPECT_TRUE(Tokens("   ").empty());
    EXPECT_TRUE(Tokens(nullptr).empty());
}

TEST(CommandLineTokens, LongTokensAreCutToTheBufferButMeasuredWhole) {
    std::string line(5000, 'x');
    char token[4096];
    CommandLineToken t = CommandLine_NextToken(line.c_str(), 0, token, sizeof token);
    EXPECT_TRUE(t.found);
    EXPECT_EQ(t.length, 5000u);
    EXPECT_EQ(t.next, 5000u);
    EXPECT_EQ(std::string(token), std::string(4095, 'x'));
}

TEST(RunProgram, ArgumentsArriveLiterallyWithoutAShell) {
    FileAreaTree tree;
    std::string marker = tree.Path("pwned");
    std::string arguments = std::string("-c ") + kRecordArguments + " " + tree.Path("args.txt") +
                            " ; \"$(touch " + marker + ")\" `touch " + marker + "` \"two words\" $HOME * " +
                            "&& \"quoted;semicolon\" > " + tree.Path("redirected") + " 'single quoted'";
    ASSERT_TRUE(RunProgram(kPython, arguments.c_str(), nullptr, true));
    EXPECT_EQ(tree.Read("args.txt"), ";\n$(touch " + marker + ")\n`touch\n" + marker + "`\ntwo words\n$HOME\n*\n&&\n" +
                                         "quoted;semicolon\n>\n" + tree.Path("redirected") + "\n'single\nquoted'\n");
    EXPECT_FALSE(tree.Exists("pwned"));
    EXPECT_FALSE(tree.Exists("redirected"));
}

TEST(RunProgram, TheChildGetsNoneOfOurFiles) {
    FileAreaTree tree;
    // A descriptor opened without close-on-exec, as other code of the process may hold one.
    int fd = open(tree.Path("held.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 3);
    std::string arguments = "-c \"import os, sys; seen = str(os.path.exists('/proc/self/fd/' + sys.argv[2])); open(sys.argv[1], 'w').write(seen)\" " +
                            tree.Path("inherited.txt") + " " + std::to_string(fd);
    ASSERT_TRUE(RunProgram(kPython, arguments.c_str(), nullptr, true));
    close(fd);
    EXPECT_EQ(tree.Read("inherited.txt"), "False");
}

TEST(RunProgram, WorkingFolderAndFailures) {
    FileAreaTree tree;
    std::string arguments = std::string("-c \"import os; open('here.txt', 'w').write(os.getcwd())\"");
    ASSERT_TRUE(RunProgram("python3", arguments.c_str(), tree.Game().c_str(), true)); // found on PATH
    EXPECT_EQ(tree.Read("game/here.txt"), tree.Game());

    EXPECT_FALSE(RunProgram(nullptr, "", nullptr, true));
    EXPECT_FALSE(RunProgram("", "", nullptr, true));
    EXPECT_FALSE(RunProgram(tree.Path("no-such-program").c_str(), "", nullptr, true));
    EXPECT_FALSE(RunProgram("kestle-no-such-program", "", nullptr, true));
    EXPECT_FALSE(RunProgram(kPython, "-c 0", tree.Path("no/such/folder").c_str(), true));
    // A program name with spaces is one program, not a command line.
    EXPECT_FALSE(RunProgram("/usr/bin/python3 -c 0", nullptr, nullptr, true));

    // Without waiting the call returns at once; the child finishes on its own.
    EXPECT_TRUE(RunProgram(kPython, "-c 0", nullptr, false));
}

int g_waitSteps = 0;
void CountWaitStep() { ++g_waitSteps; }

// While it waits for the program, the call runs the installed step again and again (the game's
// message pump in a game); once the record is reset it only sleeps. The program has ended either way
// when the call returns.
TEST(RunProgram, WaitingRunsTheInstalledStepUntilTheProgramEnds) {
    FileAreaTree tree;
    SavedFloorHooks saved;
    const std::string arguments =
        "-c \"import sys, time; time.sleep(0.3); open(sys.argv[1], 'w').write('ended')\" " + tree.Path("ended.txt");
    FoundationHooks_SetProgramWait(CountWaitStep);
    g_waitSteps = 0;
    ASSERT_TRUE(RunProgram(kPython, arguments.c_str(), nullptr, true));
    EXPECT_EQ(tree.Read("ended.txt"), "ended");
    EXPECT_GE(g_waitSteps, 2) << "about one step every 50 ms";

    g_waitSteps = 0;
    ASSERT_TRUE(RunProgram(kPython, "-c 0", nullptr, false));
    EXPECT_EQ(g_waitSteps, 0) << "no wait, no step";

    FoundationHooks_Reset();
    std::remove(tree.Path("ended.txt").c_str());
    ASSERT_TRUE(RunProgram(kPython, arguments.c_str(), nullptr, true));
    EXPECT_EQ(tree.Read("ended.txt"), "ended");
    EXPECT_EQ(g_waitSteps, 0);
}

TEST(ShellOpen, TheTargetIsOneArgumentOfTheHandler) {
    FileAreaTree tree;
    std::string script = "import sys; open(sys.argv[1], 'a').write(chr(10).join(sys.argv[2:]) + chr(10))";
    std::string record = tree.Path("opened.txt");
    const char* handler[] = {kPython, "-c", script.c_str(), record.c_str(), nullptr};
    Shell_SetOpenCommand(handler, true);

    const char* url = "https://example.com/a?b=1&c=$(id);d `x` \"q\"";
    EXPECT_TRUE(ShellOpen(url, "--ignored parameters", nullptr));
    EXPECT_TRUE(ShellOpen("file with spaces.txt", nullptr, tree.Game().c_str()));
    // Targets that would read as options are refused and start nothing.
    EXPECT_FALSE(ShellOpen("--help", nullptr, nullptr));
    EXPECT_FALSE(ShellOpen("-e", nullptr, nullptr));
    EXPECT_FALSE(ShellOpen("", nullptr, nullptr));
    EXPECT_FALSE(ShellOpen(nullptr, nullptr, nullptr));
    Shell_SetOpenCommand(nullptr, false);

    EXPECT_EQ(tree.Read("opened.txt"), std::string(url) + "\nfile with spaces.txt\n");
}

} // namespace
