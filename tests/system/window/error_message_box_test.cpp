#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dialogs/message_box.h"
#include "support/captured_output.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/saved_floor_hooks.h"
#include "support/scoped_environment.h"
#include "support/temp_directory.h"
#include "support/virtual_display.h"
#include "system/system_hooks.h"
#include "system/window/error_message_box.h"
#include "system/window/main_window.h"

namespace {

TEST(ErrorMessageBox, WithoutADisplayTheMessageGoesToStandardError) {
    ScopedEnvironment display("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    Window_SetCaption("Space Game");
    CapturedOutput err(stderr);
    EXPECT_EQ(ShowErrorMessageBox("Failed to initialise the graphics device"), 1);
    EXPECT_EQ(err.Text(), "Space Game: Failed to initialise the graphics device\n");
    Window_SetCaption(nullptr);
}

std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

struct BoxRun {
    bool closed = false;      // the child returned
    bool windowFound = false; // a window with the caption appeared
    int result = -1;          // what the call answered
    std::string errors;       // what the child wrote to standard error
    std::vector<std::string> below; // the programs below the child while the box was up
};

int ShowBoxInChild() {
    Window_SetCaption("Kestle box test");
    return ShowErrorMessageBox("Something went wrong");
}
[[maybe_unused]] const bool kBoxChild = RegisterFreshChild("error-message-box", ShowBoxInChild);

// A fresh child process (nothing of this process's SDL state reaches it) shows the box and waits;
// xdotool finds the window by its caption and presses Return.
BoxRun ShowBoxOn(const VirtualDisplay& display) {
    TempDirectory folder;
    const std::string errors = folder.File("stderr.txt");
    BoxRun run;
    const pid_t child = StartFreshChild("error-message-box", {"DISPLAY=" + display.Name(), "WAYLAND_DISPLAY="}, errors);
    if (child < 0) return run;

    int status = 0;
    const std::string window = display.WaitForWindowNamed("Kestle box test", [&] {
        run.closed = waitpid(child, &status, WNOHANG) == child;
        return !run.closed;
    });
    if (!window.empty()) {
        run.below = DescendantProgramNames(child);
        RunCommand("DISPLAY=" + display.Name() + " /usr/bin/xdotool key --window " + window + " Return 2>/dev/null");
        // The box closes on the key; the guard only ends a child that never does.
        run.closed = WaitForChild(child, MonotonicMilliseconds() + 300'000, &status, nullptr);
    }
    if (!run.closed) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    run.windowFound = !window.empty();
    run.result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = ReadFileText(errors);
    return run;
}

// With a display the box is really shown (on a virtual X server) and the call answers OK without
// writing to standard error. It is drawn by a program started afresh, not by a forked copy of the
// one that asked, which may hold a copy of a lock another of its threads held.
TEST(ErrorMessageBox, ShowsARealBoxWhenADisplayExists) {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no virtual X server";
    BoxRun run = ShowBoxOn(display);
    ASSERT_TRUE(run.closed) << "the box did not close";
    EXPECT_TRUE(run.windowFound) << "no window captioned 'Kestle box test'";
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.errors, "") << "the box was shown, not written";
    EXPECT_NE(std::find(run.below.begin(), run.below.end(), "kestle-message-box"), run.below.end())
        << "the box's process was not started with exec";
}

int g_preparations = 0;
std::string g_writtenBeforePreparation;
CapturedOutput* g_err = nullptr;
void CountPreparation() {
    ++g_preparations;
    g_writtenBeforePreparation = g_err->Text();
}

// The installed preparation runs once for each box, before the box; without one the box is still
// shown.
TEST(ErrorMessageBox, TheInstalledPreparationRunsBeforeEachBox) {
    SavedFloorHooks saved;
    Dialogs_SetHeadless(true);
    CapturedOutput err(stderr);
    g_err = &err;
    g_preparations = 0;
    SystemHooks_SetDialogPreparation(CountPreparation);
    EXPECT_EQ(ShowErrorMessageBox("first"), 1);
    EXPECT_EQ(g_preparations, 1);
    EXPECT_EQ(g_writtenBeforePreparation, "");
    SystemHooks_Reset();
    EXPECT_EQ(ShowErrorMessageBox("second"), 1);
    EXPECT_EQ(g_preparations, 1);
    EXPECT_EQ(err.Text(), "first\nsecond\n");
    g_err = nullptr;
    Dialogs_SetHeadless(false);
}

} // namespace
