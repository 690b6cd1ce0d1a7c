/*
 * Checks the small services beneath the rollback core: switches read from the environment, bit
 * packing, the millisecond clock, the log and the assertion. The first ones are called directly.
 * Log output and the assertion need a process of their own, so functions registered under a name
 * are started as children with a chosen environment, and the parent examines their exit code and
 * output. The manual clock makes the logged times exact.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "rollback/core/bit_vector.h"
#include "rollback/core/core_record.h"
#include "rollback/core/rollback_clock.h"
#include "rollback/core/rollback_log.h"
#include "support/captured_output.h"
#include "support/child_process.h"
#include "support/scoped_environment.h"
#include "support/temp_directory.h"

namespace {

// A variable used by these tests alone; ScopedEnvironment sets it for one case, and a null value
// stands for unset.
constexpr const char* kSwitch = "KESTLE_TEST_ROLLBACK_SWITCH";

TEST(RollbackConfig, BoolReadsANonZeroLeadingNumberOrTrue) {
    struct Case {
        const char* value; // null: unset
        bool expected;
    };
    // The word counts in any case but must match whole, so "true " with a trailing space is false.
    // A number only has to lead: "12abc" is true, and the space before the 5 is skipped.
    const Case cases[] = {
        {"TRUE", true}, {"true", true}, {"True", true}, {"1", true},   {"7", true},    {"-3", true},
        {"12abc", true}, {"0", false},  {"false", false}, {"yes", false}, {"", false}, {nullptr, false},
        {"true ", false}, {" 5", true},
    };
    for (const Case& c : cases) {
        ScopedEnvironment value(kSwitch, c.value);
        EXPECT_EQ(GetConfigBool(kSwitch), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(RollbackConfig, IntReadsTheLeadingNumber) {
    struct Case {
        const char* value;
        int expected;
    };
    // Text that does not start with a number gives 0, the same as an unset variable. A number too
    // large for an int stops at 2147483647 and does not wrap.
    const Case cases[] = {
        {nullptr, 0}, {"", 0}, {"250", 250}, {"-40", -40}, {"15ms", 15}, {"ms15", 0}, {"99999999999", 2147483647},
    };
    for (const Case& c : cases) {
        ScopedEnvironment value(kSwitch, c.value);
        EXPECT_EQ(GetConfigInt(kSwitch), c.expected) << (c.value ? c.value : "(unset)");
    }
}

// Only the first 1,023 bytes of a variable are read.
TEST(RollbackConfig, ReadsAtMostTheBufferOfAVariable) {
    // The only non-zero digit is byte 1,024. Reading one byte more would give 5 and true.
    std::string value(1023, '0');
    value += "5";
    ScopedEnvironment set(kSwitch, value.c_str());
    EXPECT_FALSE(GetConfigBool(kSwitch));
    EXPECT_EQ(GetConfigInt(kSwitch), 0);
}

TEST(RollbackBitVector, BitsAndNibbletsMoveTheOffset) {
    uint8_t bytes[4] = {};
    int offset = 3;
    // A nibblet is eight bits wide here, so the offset goes from 3 to 11. Bits are filled from the
    // lowest up: 5 shifted left by 3 is 0x28.
    BitVector_WriteNibblet(bytes, 5, &offset);
    EXPECT_EQ(bytes[0], 0x28);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(offset, 11);
    offset = 3;
    EXPECT_EQ(BitVector_ReadNibblet(bytes, &offset), 5);
    EXPECT_EQ(offset, 11);

    struct Case {
        int offset;
        int value;
        uint8_t expected[3];
    };
    // Offsets inside a byte split the value: 0xA5 at 4 puts its low half into the top of byte 0
    // and its high half into the bottom of byte 1. At 11, the lowest bit of 0x81 is bit 3 of byte
    // 1 and the highest is bit 2 of byte 2.
    const Case cases[] = {
        {0, 0xFF, {0xFF, 0x00, 0x00}},
        {4, 0xA5, {0x50, 0x0A, 0x00}},
        {11, 0x81, {0x00, 0x08, 0x04}},
        {8, 0x00, {0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        uint8_t buffer[3] = {};
        int at = c.offset;
        BitVector_WriteNibblet(buffer, c.value, &at);
        EXPECT_EQ(at, c.offset + 8);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), std::vector<uint8_t>(c.expected, c.expected + 3)) << c.offset;
        // The write moved the offset, so it is set back before the same bits are read.
        at = c.offset;
        EXPECT_EQ(BitVector_ReadNibblet(buffer, &at), c.value);
    }

    uint8_t bits[2] = {0xFF, 0x00};
    offset = 6;
    // Clears bit 6, then sets bit 7 and bit 8. The last one crosses into the second byte, and the
    // neighbouring bits keep their values.
    BitVector_ClearBit(bits, &offset);
    BitVector_SetBit(bits, &offset);
    BitVector_SetBit(bits, &offset);
    EXPECT_EQ(offset, 9);
    EXPECT_EQ(bits[0], 0xBF);
    EXPECT_EQ(bits[1], 0x01);
    offset = 6;
    EXPECT_EQ(BitVector_ReadBit(bits, &offset), 0);
    EXPECT_EQ(BitVector_ReadBit(bits, &offset), 1);
    EXPECT_EQ(offset, 8);
}

// The 32-bit clock wraps; a difference taken in unsigned arithmetic stays right across the wrap.
TEST(RollbackClock, TheManualSourceWrapsLikeTheSystemClock) {
    Rollback_SetManualClock(0xFFFFFF00u);
    const uint32_t before = Rollback_Milliseconds();
    Rollback_AdvanceManualClock(0x200);
    const uint32_t after = Rollback_Milliseconds();
    EXPECT_EQ(after, 0x100u);
    EXPECT_EQ(after - before, 0x200u);
    // Leaves manual time, which would otherwise stand still during the sleep below and in later
    // tests.
    Rollback_UseSystemClock();
    const uint32_t first = Rollback_Milliseconds();
    usleep(20'000);
    const uint32_t second = Rollback_Milliseconds();
    // The lower bound allows some coarseness below the 20 ms slept; the wide upper bound tolerates
    // a busy machine.
    EXPECT_GE(second - first, 15u);
    EXPECT_LT(second - first, 5000u);
}

// The sink sees the formatted lines even with the environment's log off.
TEST(RollbackLog, AnInstalledSinkReceivesEveryLine) {
    std::vector<std::string> lines;
    // The lambda captures nothing, so the vector reaches it through the context pointer.
    Rollback_SetLogSink([](const char* line, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
                        &lines);
    Log("frame %d of %s.\n", 7, "queue");
    // The sink must be removed before the vector goes out of scope, or a later Log call would
    // write through a dangling pointer.
    Rollback_SetLogSink(nullptr, nullptr);
    Log("not seen\n");
    EXPECT_EQ(lines, std::vector<std::string>{"frame 7 of queue.\n"});
}

// Children: the log's switches are taken once per process, so each case starts a process of its
// own. The child works in the folder the test names.
int WriteTwoLogLines() {
    // Done before the first Log call, so that a log file opened by a relative name lands in the
    // test's folder. Exit code 2 tells a failed chdir from a clean run.
    if (chdir(getenv("KESTLE_TEST_ROLLBACK_DIR")) != 0) return 2;
    // Logged times count from the first line, not from the clock's own zero: 5000 prints as 0.000,
    // then 1234 ms later 1.234, and another 61,000 ms later 62.234.
    Rollback_SetManualClock(5000);
    Log("first line %d\n", 1);
    Rollback_AdvanceManualClock(1234);
    Log("second line\n");
    // A change of the switch after the first line is not read again.
    setenv("rollback_log", "0", 1);
    Rollback_AdvanceManualClock(61'000);
    Log("third line\n");
    return 0;
}
// Registered during static initialisation, under the same name the tests pass to StartFreshChild.
[[maybe_unused]] const bool kLogChild = RegisterFreshChild("rollback-log-lines", WriteTwoLogLines);

int WriteATooWideNibblet() {
    uint8_t bytes[4] = {};
    int offset = 0;
    // 256 is the smallest value that does not fit in eight bits. The assertion must end the
    // process here; reaching the return would give exit code 0 and fail the test.
    BitVector_WriteNibblet(bytes, 256, &offset);
    return 0;
}
[[maybe_unused]] const bool kAssertChild = RegisterFreshChild("rollback-assertion", WriteATooWideNibblet);

// Answers the child's exit code, -1 if it ended without exiting normally, such as by a signal, and
// -1000 if it did not start or could not be waited for.
int WaitForChild(int child) {
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RollbackLog, TheFileIsNamedByTheProcessAndEachLineCarriesItsTime) {
    TempDirectory folder;
    const int child = StartFreshChild("rollback-log-lines",
                                      {"rollback_log=true", "rollback_log_file=1", "KESTLE_TEST_ROLLBACK_DIR=" + folder.Path()},
                                      folder.File("stderr.txt"));
    ASSERT_EQ(WaitForChild(child), 0) << ReadFileText(folder.File("stderr.txt"));
    // The file name holds the child's process id, which is the value StartFreshChild returned.
    const std::string log = folder.File("log-" + std::to_string(child) + ".log");
    ASSERT_TRUE(FileExists(log));
    EXPECT_EQ(ReadFileText(log), "0.000 : first line 1\n1.234 : second line\n62.234 : third line\n");
}

TEST(RollbackLog, WithoutTheFileSwitchLinesGoToStandardOutputAndNoFileIsMade) {
    TempDirectory folder;
    int child = -1;
    int code = -1;
    std::string output;
    {
        // The child inherits the captured standard output.
        CapturedOutput out(stdout);
        child = StartFreshChild("rollback-log-lines",
                                {"rollback_log=1", "rollback_log_file=", "KESTLE_TEST_ROLLBACK_DIR=" + folder.Path()},
                                folder.File("stderr.txt"));
        // Waits before reading the text, so that all of the child's lines have been written.
        code = WaitForChild(child);
        output = out.Text();
    }
    // Checked after the capture's scope has closed, so a failure message is not swallowed by the
    // captured output.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "0.000 : first line 1\n1.234 : second line\n62.234 : third line\n");
    EXPECT_FALSE(FileExists(folder.File("log-" + std::to_string(child) + ".log")));
}

TEST(RollbackAssertion, AViolatedInvariantEndsTheProcessWithItsText) {
    TempDirectory folder;
    const int child = StartFreshChild("rollback-assertion", {"DISPLAY=", "WAYLAND_DISPLAY=", "rollback_log="},
                                      folder.File("stderr.txt"));
    const int code = WaitForChild(child);
    EXPECT_NE(code, 0);
    // An ordinary exit with code 1; a process ended by abort would give -1 from WaitForChild.
    EXPECT_EQ(code, 1);
    const std::string errors = ReadFileText(folder.File("stderr.txt"));
    // The message is matched in pieces that leave out the source folder and the line number, so
    // edits to bit_vector.cpp do not break the test.
    EXPECT_NE(errors.find("Assertion: nibble < (1 << BITVECTOR_NIBBLE_SIZE) @ "), std::string::npos) << errors;
    EXPECT_NE(errors.find("bit_vector.cpp:"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" (pid:" + std::to_string(child) + ")\n"), std::string::npos) << errors;
}

} // namespace
