#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "game/frame/frame_log.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "support/external_tools.h"
#include "support/gc_checks.h"

namespace {

// Each recorded frame is a line "FRAME WORK_US GC_US RSS_KB": the collector's part is what its
// steps took since the frame before, and the resident size is the process's own.
TEST(FrameLog, ALinePerFrameWithTheCollectorsPartAndTheResidentSize) {
    ScratchDir folder;
    const std::string path = folder.Path() + "/frames.txt";
    FrameLog_Close();
    ASSERT_EQ(setenv("KESTLE_FRAME_LOG", path.c_str(), 1), 0);
    TestGameRoots();
    GC_TakeStepTime();
    FrameLog_Record(1234);
    for (int i = 0; i < 20000; ++i) CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    GC_CollectFull();
    FrameLog_Record(5678);
    FrameLog_Close();
    unsetenv("KESTLE_FRAME_LOG");

    std::istringstream lines(folder.Read("frames.txt"));
    long long frame = 0, work = 0, collector = 0, resident = 0;
    ASSERT_TRUE(lines >> frame >> work >> collector >> resident);
    EXPECT_EQ(frame, 1);
    EXPECT_EQ(work, 1234);
    EXPECT_EQ(collector, 0) << "no step ran before the first frame's line";
    EXPECT_GT(resident, 1000);
    ASSERT_TRUE(lines >> frame >> work >> collector >> resident);
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(work, 5678);
    EXPECT_GT(collector, 0) << "a full collection of 20,000 dead objects took no time";
    EXPECT_GT(resident, 1000);
    EXPECT_FALSE(lines >> frame);
    EXPECT_EQ(GC_TakeStepTime(), 0) << "the line took the step time";
}

// Without the variable nothing is written and nothing is kept open.
TEST(FrameLog, NothingWithoutTheVariable) {
    ScratchDir folder;
    FrameLog_Close();
    unsetenv("KESTLE_FRAME_LOG");
    FrameLog_Record(1);
    ASSERT_EQ(setenv("KESTLE_FRAME_LOG", (folder.Path() + "/late.txt").c_str(), 1), 0);
    FrameLog_Record(2); // the environment is read once, at the first frame
    FrameLog_Close();
    unsetenv("KESTLE_FRAME_LOG");
    EXPECT_EQ(folder.Read("late.txt"), "");
}

} // namespace
