/*
 * With headless mode on, checks that a message goes to standard error as caption, colon and text,
 * or as bare text without a caption.
 */
#include <gtest/gtest.h>

#include "platform/dialogs/message_box.h"
#include "support/captured_output.h"

namespace {

TEST(MessageBox, HeadlessRunsWriteToStandardError) {
    Dialogs_SetHeadless(true);
    CapturedOutput err(stderr);
    EXPECT_EQ(Dialogs_ShowMessage("Kestle", "Unable to find game!"), 1);
    EXPECT_EQ(Dialogs_ShowMessage("", "no caption"), 1);
    EXPECT_EQ(err.Text(), "Kestle: Unable to find game!\nno caption\n");
    Dialogs_SetHeadless(false);
}

} // namespace
