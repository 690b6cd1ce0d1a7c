/*
 * Checks the zenity dialogs from both ends: the pure functions that build arguments and file
 * names, and the child process that is started, waited for and read. The dialog tests put a
 * scratch folder on PATH, so a script or nothing at all stands in for the real program. The last
 * tests drive the shell layer's spawn calls directly with /bin/sh.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/dialogs/zenity_dialog.h"
#include "platform/shell/shell.h"
#include "support/external_tools.h"
#include "support/scoped_environment.h"

namespace zenity_tests {

std::string After(const std::vector<std::string>& arguments, const std::string& option) {
    // Adding to i rather than subtracting from size() keeps an empty list from wrapping around,
    // and an option in last place, with no value after it, counts as missing.
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == option) return arguments[i + 1];
    // Tells an absent option from one given an empty value.
    return "(missing)";
}

std::vector<std::string> AllAfter(const std::vector<std::string>& arguments, const std::string& option) {
    std::vector<std::string> values;
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == option) values.push_back(arguments[i + 1]);
    return values;
}

TEST(ZenityDialog, FiltersBecomeOneFilterArgumentPerPair) {
    struct Case {
        const char* filter;
        std::vector<std::string> filters;
    };
    // Pieces pair up at each '|', and ';' inside a pattern becomes a space: four pieces in the
    // second row give two filters.
    const Case cases[] = {
        {"PNG|*.png", {"PNG | *.png"}},
        {"Images|*.png;*.jpg|All files|*", {"Images | *.png *.jpg", "All files | *"}},
        // A description without its pattern is dropped.
        {"Text|*.txt|Lonely", {"Text | *.txt"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllAfter(Zenity_FileArguments(false, c.filter, "", nullptr, nullptr), "--file-filter"), c.filters)
            << c.filter;
}

TEST(ZenityDialog, TheStartingNameJoinsTheFolder) {
    struct Case {
        const char* fileName;
        const char* folder;
        std::string start;
    };
    // Folder and name are joined by exactly one slash, an absolute name ignores the folder, and an
    // empty name leaves the folder with a trailing slash. With neither, the option is left out.
    const Case cases[] = {
        {"shot", nullptr, "shot"},
        {"shot", "/home/ann/pictures", "/home/ann/pictures/shot"},
        {"shot", "/home/ann/pictures/", "/home/ann/pictures/shot"},
        {"/etc/hosts", "/home/ann", "/etc/hosts"},
        {"", "/home/ann", "/home/ann/"},
        {"", nullptr, "(missing)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(After(Zenity_FileArguments(true, "", c.fileName, c.folder, nullptr), "--filename"), c.start)
            << c.fileName << " in " << (c.folder != nullptr ? c.folder : "(none)");
}

TEST(ZenityDialog, TheSaveDialogAddsTheFirstPatternsExtension) {
    struct Case {
        const char* filter;
        std::string path;
        std::string saved;
    };
    const Case cases[] = {
        {"PNG|*.png", "/tmp/shot", "/tmp/shot.png"},
        {"Text|*.txt;*.log|All|*.*", "/tmp/notes", "/tmp/notes.txt"},
        {"PNG|*.png", "/tmp/shot.jpg", "/tmp/shot.jpg"},
        {"PNG|*.png", "/tmp/my.folder/shot", "/tmp/my.folder/shot.png"},
        {"All|*.*", "/tmp/shot", "/tmp/shot"},
        {"All|*", "/tmp/shot", "/tmp/shot"},
        {"", "/tmp/shot", "/tmp/shot"},
    };
    // The extension comes from the first pattern alone, so "*.txt;*.log" gives ".txt", and a
    // wildcard extension adds nothing. Only a dot in the last path component counts as an existing
    // extension, hence the "my.folder" row.
    for (const Case& c : cases)
        EXPECT_EQ(Zenity_WithDefaultExtension(c.path, Zenity_DefaultExtension(c.filter)), c.saved) << c.filter;
}

// Children of our own: sh with a script that is this test's, never a text of the engine's.
TEST(ZenityDialog, AChildsOutputErrorsAndExitAreKeptApart) {
    ScratchDir folder;
    folder.Write("zenity", "#!/bin/sh\nprintf 'line one\\nline two\\n'\nprintf 'trouble' >&2\nexit 3\n");
    RunTool("chmod +x '" + folder.Path() + "/zenity'");
    // The scratch folder comes first so that its script is found ahead of an installed zenity.
    ScopedEnvironment path("PATH", (folder.Path() + ":/usr/bin:/bin").c_str());
    ZenityChild child;
    ASSERT_TRUE(Zenity_Start({"--entry"}, &child));
    Zenity_Wait(&child);
    // Exit code 3 makes the outcome Failed, yet what the child wrote before exiting is still kept.
    EXPECT_EQ(child.outcome, ZenityOutcome::Failed);
    EXPECT_EQ(child.output, "line one\nline two\n");
    EXPECT_EQ(child.errors, "trouble");

    std::string userName;
    std::string password;
    // Replaces the script's output by hand: the newline divides name from password, so '#' and '|'
    // stay ordinary characters in either.
    child.output = "a#b\nc|d\n";
    Zenity_LoginAnswer(child, &userName, &password);
    EXPECT_EQ(userName, "a#b");
    EXPECT_EQ(password, "c|d");
}

TEST(ZenityDialog, AnAbsentProgramDoesNotStart) {
    ScratchDir empty;
    // An empty folder as the whole PATH hides any zenity installed on the machine.
    ScopedEnvironment path("PATH", empty.Path().c_str());
    ZenityChild child;
    EXPECT_FALSE(Zenity_Start({"--info"}, &child));
    EXPECT_EQ(child.outcome, ZenityOutcome::NotStarted);
    EXPECT_EQ(child.outputFd, -1);
    EXPECT_TRUE(Zenity_Poll(&child)); // nothing to wait for
}

TEST(ShellSpawn, AChildWithAnOutputPipeReadsNothingAndReportsItsExit) {
    struct Case {
        const char* script;
        int exitCode;
        std::string output;
    };
    // The cat row would hang if the child inherited an open input. A child killed by a signal
    // reports 128 plus its number, so SIGTERM, 15, gives 143.
    const Case cases[] = {
        {"cat; printf done", 0, "done"},
        {"printf partial; exit 7", 7, "partial"},
        {"kill -TERM $$", 128 + 15, ""},
    };
    for (const Case& c : cases) {
        const char* argv[] = {"/bin/sh", "-c", c.script, nullptr};
        int outputFd = -1;
        const int pid = Shell_SpawnWithOutput(argv, nullptr, &outputFd, nullptr);
        ASSERT_GT(pid, 0) << c.script;
        // Waiting before reading works because these outputs fit in the pipe's buffer; a script
        // that filled it would block and never exit.
        EXPECT_EQ(Shell_WaitExit(pid), c.exitCode) << c.script;
        std::string output;
        char chunk[64];
        ssize_t count;
        while ((count = read(outputFd, chunk, sizeof chunk)) > 0) output.append(chunk, static_cast<size_t>(count));
        close(outputFd);
        EXPECT_EQ(output, c.output) << c.script;
    }
}

TEST(ShellSpawn, AnEndedChildIsReaped) {
    // With exec, sleep takes over the shell's pid, so ending that pid ends sleep itself and leaves
    // no orphan behind.
    const char* argv[] = {"/bin/sh", "-c", "exec sleep 30", nullptr};
    int outputFd = -1;
    const int pid = Shell_SpawnWithOutput(argv, nullptr, &outputFd, nullptr);
    ASSERT_GT(pid, 0);
    int exitCode = 0;
    EXPECT_FALSE(Shell_PollExit(pid, &exitCode));
    Shell_EndChild(pid);
    // Signal 0 only asks whether the pid exists. A zombie still does, so -1 shows that the child
    // was reaped and not merely killed.
    EXPECT_EQ(kill(pid, 0), -1);
    close(outputFd);
}

} // namespace zenity_tests
