/*
 * Checks a string length that stops at a given limit, and a console printf whose output is cut to
 * 1023 characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/calls/interpreter_helpers.h"
#include "support/console_capture.h"

namespace {

TEST(InterpreterHelpers, BoundedLengthAndPrintf) {
    EXPECT_EQ(StrLenBounded("0123456789", 4), 4u);
    EXPECT_EQ(StrLenBounded("0123456789", 20), 10u);
    // With no terminator in the array, the limit alone ends the scan.
    const char unterminated[3] = {'a', 'b', 'c'};
    EXPECT_EQ(StrLenBounded(unterminated, 3), 3u);

    ConsoleCapture consoles;
    Extension_Printf("%s=%d\n", "lives", 3);
    EXPECT_EQ(consoles.Take(), "lives=3\n");
    const std::string long1500(1500, 'x');
    Extension_Printf("%s", long1500.c_str());
    EXPECT_EQ(consoles.Take(), long1500.substr(0, 1023));
}

} // namespace
