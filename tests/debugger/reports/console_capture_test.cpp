#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "debugger/reports/console_capture.h"

namespace {

std::string Take(uint32_t* length = nullptr) {
    std::vector<char> text(40000);
    uint32_t used = Debug_TakeConsoleCapture(text.data(), static_cast<uint32_t>(text.size()));
    if (length != nullptr) *length = used;
    return text.data();
}

// A text that would take the capture past 32766 bytes is dropped whole, never cut; a shorter one
// after it still fits.
TEST(ConsoleCapture, DropsWhatWouldOverflowWhole) {
    Take();
    Debug_CaptureConsoleText(std::string(40000, 'a').c_str());
    Debug_CaptureConsoleText("short\n");
    EXPECT_EQ(Take(), "short\n");

    std::string fill(32760, 'b');
    Debug_CaptureConsoleText(fill.c_str());
    Debug_CaptureConsoleText("123456"); // 32766 exactly: fits
    Debug_CaptureConsoleText("7");      // one past: dropped
    uint32_t length = 0;
    EXPECT_EQ(Take(&length), fill + "123456");
    EXPECT_EQ(length, 32766u);
    EXPECT_EQ(Take(&length), "");
    EXPECT_EQ(length, 0u);
}

TEST(ConsoleCapture, TakingIntoASmallBufferCutsTheCopyAndStillEmpties) {
    Take();
    Debug_CaptureConsoleText("hello ");
    Debug_CaptureConsoleText("world");
    char small[6];
    EXPECT_EQ(Debug_TakeConsoleCapture(small, sizeof small), 11u);
    EXPECT_STREQ(small, "hello");
    EXPECT_EQ(Take(), "");
}

} // namespace
