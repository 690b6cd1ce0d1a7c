#include <gtest/gtest.h>
#include <string>

#include "debugger/reports/console_capture.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/run/run_settings.h"
#include "foundation/text/console.h"
#include "support/captured_output.h"
#include "support/saved_floor_hooks.h"
#include "support/scope_end.h"
#include "support/temp_directory.h"

namespace {

std::string TakeCapture() {
    static char text[32768];
    Debug_TakeConsoleCapture(text, sizeof text);
    return text;
}

class Console : public testing::Test {
protected:
    void SetUp() override {
        Console_SetOutputLog(folder.File("output.log").c_str());
        Console_SetDebugOutputLog(folder.File("debug.log").c_str());
        TakeCapture();
    }
    void TearDown() override {
        Console_SetOutputLog(nullptr);
        Console_SetDebugOutputLog(nullptr);
        Console_SetDebugOutput(false);
        Console_SetDebuggerCapture(false);
        RunSettings_SetNewPackageFormat(false);
    }
    std::string OutputLog() const { return ReadFileText(folder.File("output.log")); }
    std::string DebugLog() const { return ReadFileText(folder.File("debug.log")); }

    TempDirectory folder;
};

// `OutputConsole` writes to the "-debugoutput" file and `ErrorConsole` to the "-output" file. Each
// line reaches its file exactly as standard output shows it: arguments formatted (twice: once for
// standard output, once for the line) and '%' in an argument or escaped in the format kept as it is.
TEST_F(Console, LogLinesMatchStandardOutputByteForByte) {
    CapturedOutput out(stdout);
    OutputConsole->Output("loaded %d chunks from %s\n", 12, "data.win");
    ErrorConsole->Output("ERROR!!! :: %s\n", "100% of %d");
    ErrorConsole->Output("rate %d%% of %.2f\n", 50, 2.5);
    // More arguments than registers carry, mixing kinds, so that both passes walk the stack too.
    ErrorConsole->Output("%d %d %d %d %d %d %d %s %.1f %.1f %lld %c\n", 1, 2, 3, 4, 5, 6, 7, "eight", 9.0, 10.0,
                         11LL, 'z');

    EXPECT_EQ(DebugLog(), "loaded 12 chunks from data.win\n");
    const std::string errors = "ERROR!!! :: 100% of %d\nrate 50% of 2.50\n1 2 3 4 5 6 7 eight 9.0 10.0 11 z\n";
    EXPECT_EQ(OutputLog(), errors);
    EXPECT_EQ(out.Text(), "loaded 12 chunks from data.win\n" + errors);
}

// A 5000-byte text: standard output gets it whole in the older package format; the log file, the
// debug output and the debugger's capture get its first 4095 bytes.
TEST_F(Console, LongLinesAreCutForEverySinkButTheDirectWrite) {
    std::string text(5000, 'x');
    for (size_t i = 0; i < text.size(); i += 100) text[i] = static_cast<char>('a' + (i / 100) % 26);
    Console_SetDebugOutput(true);
    Console_SetDebuggerCapture(true);
    {
        CapturedOutput out(stdout);
        CapturedOutput err(stderr);
        ErrorConsole->Output("%s", text.c_str());
        EXPECT_EQ(out.Text(), text);
        EXPECT_EQ(err.Text(), text.substr(0, 4095));
    }
    EXPECT_EQ(OutputLog(), text.substr(0, 4095));
    EXPECT_EQ(TakeCapture(), text.substr(0, 4095));

    // In the newer format standard output gets the cut line as well.
    Console_SetDebugOutput(false);
    RunSettings_SetNewPackageFormat(true);
    CapturedOutput out(stdout);
    ErrorConsole->Output("%s", text.c_str());
    EXPECT_EQ(out.Text(), text.substr(0, 4095));
}

// In the newer package format "\r\n" and "\n\r" reach standard output as one "\n"; a lone "\r" is
// copied. The log file keeps the line as it was formatted, and the older format changes nothing.
TEST_F(Console, NewerFormatFoldsLineBreakPairsOnStandardOutput) {
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"a\r\nb\n", "a\nb\n"},     {"a\n\rb", "a\nb"},         {"a\rb\r", "a\rb\r"},
        {"\r\n\r", "\n\r"},         {"\n\r\n", "\n\n"},         {"\r\r\n\n", "\r\n\n"},
        {"plain\n", "plain\n"},
    };
    RunSettings_SetNewPackageFormat(true);
    std::string logged;
    for (const auto& c : cases) {
        CapturedOutput out(stdout);
        OutputConsole->Output("%s", c.line);
        EXPECT_EQ(out.Text(), c.shown) << c.line;
        logged += c.line;
    }
    EXPECT_EQ(DebugLog(), logged);

    RunSettings_SetNewPackageFormat(false);
    CapturedOutput out(stdout);
    OutputConsole->Output("a\r\nb\n\r");
    EXPECT_EQ(out.Text(), "a\r\nb\n\r");
}

TEST_F(Console, NullFormatWritesNothingAnywhere) {
    Console_SetDebugOutput(true);
    Console_SetDebuggerCapture(true);
    CapturedOutput out(stdout);
    CapturedOutput err(stderr);
    OutputConsole->Output(nullptr);
    ErrorConsole->Output(nullptr);
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(err.Text(), "");
    EXPECT_FALSE(FileExists(folder.File("output.log")));
    EXPECT_FALSE(FileExists(folder.File("debug.log")));
    EXPECT_EQ(TakeCapture(), "");
}

TEST_F(Console, WithoutLogsNoFileIsCreatedAndAnUnopenableLogDropsOnlyItsCopy) {
    Console_SetOutputLog(nullptr);
    Console_SetDebugOutputLog("");
    {
        CapturedOutput out(stdout);
        OutputConsole->Output("one\n");
        ErrorConsole->Output("two\n");
        EXPECT_EQ(out.Text(), "one\ntwo\n");
    }
    EXPECT_FALSE(FileExists(folder.File("output.log")));
    EXPECT_FALSE(FileExists(folder.File("debug.log")));

    Console_SetOutputLog(folder.File("no/such/folder/output.log").c_str());
    CapturedOutput out(stdout);
    ErrorConsole->Output("three\n");
    EXPECT_EQ(out.Text(), "three\n");
}

TEST_F(Console, CaptureAndDebugOutputOnlyWhileSwitchedOn) {
    CapturedOutput err(stderr);
    {
        CapturedOutput out(stdout);
        ErrorConsole->Output("quiet\n");
        Console_SetDebuggerCapture(true);
        Console_SetDebugOutput(true);
        ErrorConsole->Output("heard %d\n", 1);
        OutputConsole->Output("heard %d\n", 2);
    }
    EXPECT_EQ(TakeCapture(), "heard 1\nheard 2\n");
    EXPECT_EQ(err.Text(), "heard 1\nheard 2\n");
    EXPECT_EQ(TakeCapture(), "") << "taking empties the capture";
}

std::string g_tapped;
void KeepTapped(const char* line) { g_tapped += line; }

// The capture switch decides whether lines are tapped; the tap installed decides where they go, and
// once the record is reset no line goes anywhere but the console's own sinks.
TEST_F(Console, TheTapReceivesLinesOnceInstalledAndNothingAfterReset) {
    SavedFloorHooks saved;
    g_tapped.clear();
    FoundationHooks_SetConsoleTap(KeepTapped);
    Console_SetDebuggerCapture(true);
    {
        CapturedOutput out(stdout);
        ErrorConsole->Output("tapped %d\n", 1);
        OutputConsole->Output("tapped %d\n", 2);
        Console_SetDebuggerCapture(false);
        ErrorConsole->Output("capture off\n");
        Console_SetDebuggerCapture(true);
        FoundationHooks_Reset();
        ErrorConsole->Output("after the reset\n");
        EXPECT_EQ(out.Text(), "tapped 1\ntapped 2\ncapture off\nafter the reset\n");
    }
    EXPECT_EQ(g_tapped, "tapped 1\ntapped 2\n");
    EXPECT_EQ(TakeCapture(), "") << "the debugger's capture was not installed meanwhile";
}

// Without "-debugoutput" the start-up trace goes nowhere; the switch makes `DebugConsole` write
// like `OutputConsole`, to standard output and the "-debugoutput" file.
TEST(DebugConsole, SilentUntilSwitchedOn) {
    Console_ResetDebugConsole();
    AtScopeEnd silent([] {
        Console_SetDebugOutputLog(nullptr);
        Console_ResetDebugConsole();
    });
    TempDirectory folder;
    Console_SetDebugOutputLog(folder.File("debug.log").c_str());
    {
        CapturedOutput out(stdout);
        DebugConsole->Output("Create Error Form\n");
        EXPECT_EQ(out.Text(), "");
    }
    EXPECT_FALSE(FileExists(folder.File("debug.log")));

    Console_EnableDebugConsole();
    {
        CapturedOutput out(stdout);
        DebugConsole->Output("Chunk %s\n", "GEN8");
        EXPECT_EQ(out.Text(), "Chunk GEN8\n");
    }
    EXPECT_EQ(ReadFileText(folder.File("debug.log")), "Chunk GEN8\n");
}

} // namespace
