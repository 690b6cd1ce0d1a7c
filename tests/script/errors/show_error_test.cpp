/*
 * Checks how a script error's text is laid out for the dialog's text box, and what showing an
 * error does to the run. The dialog is scripted: a test queues the answer before calling
 * ShowError, then reads the outcome from the global run state, the last recorded text and the
 * captured error console.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/run/command_line_flags.h"
#include "foundation/run/run_state.h"
#include "platform/dialogs/error_dialog.h"
#include "script/errors/error_box.h"
#include "script/errors/show_error.h"
#include "support/console_capture.h"

namespace {

TEST(ErrorBox, LinesBreaksAndTabsAreLaidOutForTheTextBox) {
    const std::string rule = "\r\n___________________________________________\r\n";
    const struct {
        const char* text;
        // Three \n in a row come out as two breaks, while \r\n and \n\r each come out as one.
        std::string laidOut;
    } cases[] = {
        {"a\tb", rule + "a       b"},
        {"one\n\n\ntwo", rule + "one\r\n\r\ntwo"},
        {"x\r\ny\n\rz", rule + "x\r\ny\r\nz"},
        {"", rule},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorBox_Layout(c.text), c.laidOut) << c.text;
}

class ShowErrorTest : public testing::Test {
protected:
    // These globals outlive a test: a fatal flag left set would silence ShowError in the next one,
    // and an unused answer could be taken there.
    void TearDown() override {
        ErrorDialog_ClearAnswers();
        g_Run.FatalErrorFlag = false;
        g_Run.PendingRoom = ROOM_NONE;
        g_CommandLine.headless = false;
    }
    ConsoleCapture m_consoles;
};

TEST_F(ShowErrorTest, IgnoreGoesOnAndAbortEndsTheGame) {
    ErrorDialog_QueueAnswer(ERROR_DIALOG_IGNORE);
    ShowError("first", false);
    EXPECT_TRUE(ErrorDialog_LastCanIgnore());
    EXPECT_FALSE(g_Run.FatalErrorFlag);
    EXPECT_EQ(g_Run.PendingRoom, ROOM_NONE);
    EXPECT_STREQ(ShowError_LastText(), "first");
    EXPECT_TRUE(ErrorOccurred);

    ErrorDialog_QueueAnswer(ERROR_DIALOG_ABORT);
    ShowError("second", false);
    EXPECT_TRUE(g_Run.FatalErrorFlag);
    EXPECT_EQ(g_Run.PendingRoom, ROOM_EXIT);
    EXPECT_EQ(m_consoles.Error(), "ERROR!!! :: first\nERROR!!! :: second\n");

    // A dying game shows nothing more.
    ErrorDialog_QueueAnswer(ERROR_DIALOG_IGNORE);
    ShowError("third", true);
    // The text is still "second" because the fatal flag stops the call before it records or
    // prints.
    EXPECT_STREQ(ShowError_LastText(), "second");
    EXPECT_EQ(m_consoles.Error(), "ERROR!!! :: first\nERROR!!! :: second\n");
}

TEST_F(ShowErrorTest, AFatalErrorOffersNoIgnore) {
    // Ignore is queued on purpose: a fatal error must end the game whatever the answer.
    ErrorDialog_QueueAnswer(ERROR_DIALOG_IGNORE);
    ShowError("%s%n fatal", true); // a text is never a format
    EXPECT_FALSE(ErrorDialog_LastCanIgnore());
    // Skips the rule ahead of the text: 2 + 43 + 2 = 47 characters.
    EXPECT_EQ(std::string(ErrorDialog_LastText()).substr(47), "%s%n fatal");
    EXPECT_TRUE(g_Run.FatalErrorFlag);
    EXPECT_EQ(g_Run.PendingRoom, ROOM_EXIT);
}

TEST_F(ShowErrorTest, HeadlessRunsOnlyPrint) {
    g_CommandLine.headless = true;
    // Were a dialog opened, this answer would set the fatal flag.
    ErrorDialog_QueueAnswer(ERROR_DIALOG_ABORT);
    ShowError("quiet", false);
    EXPECT_FALSE(g_Run.FatalErrorFlag) << "no dialog, so no Abort";
    EXPECT_EQ(m_consoles.Error(), "ERROR!!! :: quiet\n");
}

} // namespace
