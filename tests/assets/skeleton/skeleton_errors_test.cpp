/*
 * Checks that each reported error raises a running count by one and replaces the kept message, and
 * that a 3000-character message is kept as 1023 characters.
 */
#include <gtest/gtest.h>
#include <string>

#include "assets/skeleton/skeleton_errors.h"

namespace {

TEST(SkeletonErrors, CountedAndTheLastKeptCutToFit) {
    int32_t before = SkeletonRuntime_ErrorCount();
    SkeletonRuntime_Error("atlas page missing");
    EXPECT_EQ(SkeletonRuntime_ErrorCount(), before + 1);
    EXPECT_STREQ(SkeletonRuntime_LastError(), "atlas page missing");
    std::string longMessage(3000, 'm');
    SkeletonRuntime_Error(longMessage.c_str());
    EXPECT_EQ(SkeletonRuntime_ErrorCount(), before + 2);
    EXPECT_EQ(std::string(SkeletonRuntime_LastError()), std::string(1023, 'm'));
}

} // namespace
