/*
 * Checks that a string builder appends formatted text, keeps it through growth and can be freed
 * twice, and that a duplicated string belongs to the memory manager.
 */
#include <gtest/gtest.h>
#include <string>

#include "foundation/containers/string_builder.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"

namespace {

TEST(StringBuilder, EveryPrintfLeavesTheWholeText) {
    CStringBuilder builder;
    EXPECT_EQ(builder.text, nullptr);
    std::string expected;
    // The numbers 0 to 999 make 10 + 180 + 2700 = 2890 characters, so the text has to survive many
    // growths.
    for (int i = 0; i < 1000; ++i) {
        const char* text = builder.Printf("%d", i);
        expected += std::to_string(i);
        ASSERT_STREQ(text, expected.c_str());
        ASSERT_EQ(builder.length, static_cast<int32_t>(expected.size()));
        // Strictly less, because the terminating zero needs a byte that the length does not count.
        ASSERT_LT(builder.length, builder.allocated);
    }
    builder.Free();
    EXPECT_EQ(builder.text, nullptr);
    EXPECT_EQ(builder.allocated, 0);
    EXPECT_EQ(builder.length, 0);
    builder.Free(); // a second free does nothing
}

TEST(StringBuilder, GrowthFollowsOneAndAHalf) {
    CStringBuilder builder;
    builder.Printf("ab");
    EXPECT_EQ(builder.allocated, 24) << "16 bytes asked of an empty builder: 1.5 x 16";
    builder.Printf("%s", std::string(100, 'x').c_str()); // longer than the room: a second format
    EXPECT_EQ(builder.length, 102);
    EXPECT_GT(builder.allocated, 102);
    EXPECT_EQ(std::string(builder.text), "ab" + std::string(100, 'x'));
    int32_t before = builder.allocated;
    ASSERT_TRUE(builder.Grow(10));
    // A small request still enlarges the block by half of its present size, so the 10 does not
    // show in the result.
    EXPECT_EQ(builder.allocated, before * 3 / 2);
    EXPECT_EQ(std::string(builder.text), "ab" + std::string(100, 'x')) << "growth keeps the text";
    builder.Free();
}

TEST(StringBuilder, OneLargePiece) {
    CStringBuilder builder;
    std::string big(100000, 'q');
    builder.Printf("<%s>", big.c_str());
    EXPECT_EQ(std::string(builder.text), "<" + big + ">");
    builder.Free();
}

TEST(StringDuplicate, CopiesIntoTheMemoryManager) {
    EXPECT_EQ(String_Duplicate(nullptr), nullptr);
    char* copy = String_Duplicate("hello");
    EXPECT_STREQ(copy, "hello");
    // The copy is the caller's to release, through the memory manager that allocated it.
    MemoryManager_Free(copy);
}

} // namespace
