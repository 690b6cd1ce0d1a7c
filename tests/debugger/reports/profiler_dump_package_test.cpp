#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/play_package.h"

namespace {

constexpr const char* kFixture = "tests/packages/profiled_calls.kpk";

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct ReportRow {
    double msPerFrame;
    double msPerCall;
    double callsPerFrame;
};

// The rows after the column header, by name (the name ends where its 50 columns do).
std::map<std::string, ReportRow> Rows(const std::vector<std::string>& lines, std::vector<double>* order) {
    std::map<std::string, ReportRow> rows;
    bool inRows = false;
    for (const std::string& line : lines) {
        if (line.rfind("CALL ", 0) == 0) {
            inRows = true;
            continue;
        }
        if (!inRows || line.size() < 51) continue;
        std::string name = line.substr(0, 50);
        name.erase(name.find_last_not_of(' ') + 1);
        std::istringstream figures(line.substr(51));
        ReportRow row{};
        figures >> row.msPerFrame >> row.msPerCall >> row.callsPerFrame;
        rows[name] = row;
        order->push_back(row.msPerFrame);
    }
    return rows;
}

} // namespace

// Played with "-profiledump dump.txt 5", a game whose events call a script in a loop writes its
// report at game end into the save area (the name has no folder): the package and platform, the
// frame count, the column header and one row per key sorted by time, the script's and the
// built-in's rows counting every call of the loops (both events' calls of the script in one row).
TEST(ProfilerDumpPackage, TheReportAtGameEndCountsTheLoopsCalls) {
#if defined(KESTLE_NO_PROFILER_HOOKS)
    GTEST_SKIP() << "built without the profiler's record sites";
#endif
    ScratchDir folder;
    PlayRun run;
    run.source = kFixture;
    run.arguments = {"-profiledump", "dump.txt", "5"};
    run.folder = &folder;
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    const std::string path = folder.Path() + "/ProfiledCalls/dump.txt";
    EXPECT_NE(output.find("Dumping profile data to " + path + "\n"), std::string::npos) << output;

    const std::vector<std::string> lines = Lines(path);
    ASSERT_GE(lines.size(), 8u) << output;
    EXPECT_EQ(lines[0], folder.Path() + "/data.win (Linux)");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Frame Count:                   3");
    EXPECT_EQ(lines[3].rfind("Frame total ms:                ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("Average frame time(ms):        ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("Average step time(ms):         ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME");

    std::vector<double> order;
    const std::map<std::string, ReportRow> rows = Rows(lines, &order);
    EXPECT_TRUE(std::is_sorted(order.rbegin(), order.rend())) << "largest total first";
    // Three steps: seven calls from the step event and one from the begin step each.
    ASSERT_TRUE(rows.count("vtl_Script_work")) << output;
    EXPECT_DOUBLE_EQ(rows.at("vtl_Script_work").callsPerFrame, 8.0);
    ASSERT_TRUE(rows.count("sqrt"));
    EXPECT_DOUBLE_EQ(rows.at("sqrt").callsPerFrame, 8.0);
    for (const char* name : {"vtl_Object_obj_caller_Step_0", "vtl_Object_obj_caller_Step_1", "vtl_Object_obj_caller_Step_2",
                             "[DoAStep]", "[Start_Frame]", "[End_Frame]", "[HandleAlarm]", "[HandleMouse]",
                             "[HandleOther]", "[HandleCollision]", "[HandleInstanceMovement]"}) {
        ASSERT_TRUE(rows.count(name)) << name;
        EXPECT_DOUBLE_EQ(rows.at(name).callsPerFrame, 1.0) << name;
    }
    EXPECT_DOUBLE_EQ(rows.at("[HandleStep]").callsPerFrame, 3.0) << "begin, normal and end step";
    // The frame that ends the game draws nothing.
    ASSERT_TRUE(rows.count("[DrawRoom]"));
    EXPECT_NEAR(rows.at("[DrawRoom]").callsPerFrame, 2.0 / 3.0, 0.001);
}

// A package built without debugging has no profiler: the switch writes nothing.
TEST(ProfilerDumpPackage, APackageWithoutDebuggingWritesNoReport) {
    ScratchDir folder;
    PlayRun run;
    run.source = kFixture;
    std::ifstream in(SourcePath(kFixture));
    std::ostringstream text;
    text << in.rdbuf();
    run.sourceText = text.str();
    const size_t at = run.sourceText.find("debug_disabled 0");
    ASSERT_NE(at, std::string::npos);
    run.sourceText.replace(at, 16, "debug_disabled 1");
    run.arguments = {"-profiledump", "dump.txt", "5"};
    run.folder = &folder;
    std::string output;
    ASSERT_EQ(PlayPackage(run, &output), 0) << output;
    EXPECT_EQ(output.find("Dumping profile data"), std::string::npos) << output;
    EXPECT_FALSE(std::ifstream(folder.Path() + "/ProfiledCalls/dump.txt").good());
}
