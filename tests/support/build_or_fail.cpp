/*
 * Builds through packbuilder and records a non-fatal failure, so the caller carries on.
 */
#include "build_or_fail.h"

#include <gtest/gtest.h>

packbuilder::BuildResult BuildOrFail(const std::string& source) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    EXPECT_TRUE(built.Ok()) << built.error;
    return built;
}
