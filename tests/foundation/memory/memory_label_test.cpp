#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/memory/memory_manager.h"
#include "support/scope_end.h"

namespace {

// Labels are numbered in order of first use, from 0 after a reset.
TEST(MemoryLabel, NumbersLabelsInOrderOfFirstUse) {
    MemoryLabel_Reset();
    AtScopeEnd forget([] { MemoryLabel_Reset(); });
    EXPECT_EQ(MemoryLabel_Find("string copy"), -1);
    EXPECT_EQ(MemoryLabel_GetId("string copy"), 0);
    char chunk[] = "CODE";
    EXPECT_EQ(MemoryLabel_GetId(chunk), 1);
    std::strcpy(chunk, "XXXX"); // the map keeps its own copy of the label
    EXPECT_EQ(MemoryLabel_Find("CODE"), 1);
    EXPECT_EQ(MemoryLabel_GetId("string copy"), 0);
    for (int i = 0; i < 20; ++i) {
        std::string label = "label " + std::to_string(i);
        EXPECT_EQ(MemoryLabel_GetId(label.c_str()), 2 + i);
    }
    EXPECT_EQ(MemoryLabel_Find("label 7"), 9);
    EXPECT_EQ(MemoryLabel_Find("CODE"), 1);
    EXPECT_EQ(MemoryLabel_Find(nullptr), -1);
}

} // namespace
