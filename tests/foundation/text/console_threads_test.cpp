/*
 * Runs four threads that write numbered lines through one console, then compares the log file, the
 * debugger's capture and standard output with the same set of expected lines. The order between
 * threads is left open, so sets are compared. The log path and the capture switch outlive a test,
 * so both are put back.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "debugger/reports/console_capture.h"
#include "foundation/text/console.h"
#include "support/captured_output.h"
#include "support/temp_directory.h"

namespace {

// Lines written from several threads at once all arrive whole: in the log file (each appended by
// its own open, write and close), on standard output and in the debugger's capture.
TEST(ConsoleThreads, LinesFromManyThreadsArriveWhole) {
    constexpr int kThreads = 4;
    constexpr int kLines = 100;
    TempDirectory folder;
    Console_SetOutputLog(folder.File("output.log").c_str());
    Console_SetDebuggerCapture(true);
    // 400 lines of at most 78 bytes come to less than 31200, so the capture fits.
    std::vector<char> capture(40000);
    // Empties the capture of lines left from before.
    Debug_TakeConsoleCapture(capture.data(), static_cast<uint32_t>(capture.size()));
    const std::string padding(60, '.');
    std::string shown;
    {
        CapturedOutput out(stdout);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &padding] {
                for (int i = 0; i < kLines; ++i) ErrorConsole->Output("thread %d line %d %s\n", t, i, padding.c_str());
            });
        // Joined before the output is read, so no line is still on its way.
        for (auto& thread : threads) thread.join();
        shown = out.Text();
    }
    Console_SetOutputLog(nullptr);
    Console_SetDebuggerCapture(false);
    Debug_TakeConsoleCapture(capture.data(), static_cast<uint32_t>(capture.size()));

    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            expected.insert("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
    for (const std::string& text : {ReadFileText(folder.File("output.log")), std::string(capture.data()), shown}) {
        std::istringstream lines(text);
        std::set<std::string> seen;
        for (std::string line; std::getline(lines, line);) seen.insert(line);
        EXPECT_EQ(seen, expected);
        // A set hides a line that arrived twice; the count of 400 line breaks does not.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kLines);
    }
}

} // namespace
