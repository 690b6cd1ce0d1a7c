#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "assets/skeleton/animation.h"
#include "assets/skeleton/animation_state.h"
#include "assets/skeleton/atlas.h"
#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton.h"
#include "assets/skeleton/sk_math.h"
#include "assets/skeleton/skeleton_json.h"

inline constexpr float kTestDeg = 3.14159265358979323846f / 180.0f;

// Skeleton data read from a JSON text written in the test, with the skeleton posed from it;
// both freed at the end. The runtime's record is reset around each test.
class SkeletonTest : public ::testing::Test {
protected:
    void SetUp() override { SkeletonRuntime_Reset(); }
    void TearDown() override {
        SkSkeleton_Dispose(skeleton);
        SkSkeletonData_Dispose(data);
        SkAtlas_Dispose(atlas);
        SkeletonRuntime_Reset();
    }

    // Reads the text; the test fails (and data stays null) when it does not read.
    void Load(const std::string& json, const char* atlasText = nullptr) {
        if (atlasText != nullptr) {
            char error[256];
            atlas = SkAtlas_Create(atlasText, static_cast<int32_t>(std::strlen(atlasText)), "", error, sizeof error);
            ASSERT_NE(atlas, nullptr) << error;
        }
        SkSkeletonJson* reader = SkSkeletonJson_Create(atlas);
        data = SkSkeletonJson_ReadData(reader, json.data(), json.size());
        std::string error = reader->error;
        SkSkeletonJson_Dispose(reader);
        ASSERT_NE(data, nullptr) << error;
        skeleton = SkSkeleton_Create(data);
        ASSERT_NE(skeleton, nullptr);
    }

    SkBone* Bone(const char* name) {
        SkBone* bone = SkSkeleton_FindBone(skeleton, name);
        EXPECT_NE(bone, nullptr) << name;
        return bone;
    }

    SkAtlas* atlas = nullptr;
    SkSkeletonData* data = nullptr;
    SkSkeleton* skeleton = nullptr;
};
