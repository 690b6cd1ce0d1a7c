/*
 * Checks how a code offset becomes a source line: a search finds the debug entry that covers the
 * offset, and the entry's position in the source text then gives a line number, a file name or the
 * line's text. The line lookup exists in two forms, with and without a table, which are held
 * against each other. Tests that look up lines finish by forgetting the line tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/memory/memory_manager.h"
#include "script/debug/call_stack.h"
#include "script/debug/debug_info.h"
#include "script/vm/vm_buffer.h"

namespace {

// The entry's code offset stays 0 because only its position matters here. The name is requested
// only when the caller wants the file; it belongs to the caller, so it is copied into the string
// before it is freed, and a null name reads as empty.
int32_t LineAt(const char* source, int32_t position, std::string* file = nullptr) {
    const DebugInfoEntry entry{0, position};
    char* name = nullptr;
    const int32_t line = DebugInfo_GetLine(&entry, source, file != nullptr ? &name : nullptr);
    if (file != nullptr) *file = name != nullptr ? name : "";
    MemoryManager_Free(name);
    return line;
}

TEST(DebugInfo, PositionsGiveLinesAndTheirTexts) {
    static const char kSource[] = "a\nb\nc";
    const int32_t expected[] = {1, 1, 2, 2, 3, 3};
    for (int32_t position = 0; position < 6; ++position)
        EXPECT_EQ(LineAt(kSource, position), expected[position]) << "position " << position;
    EXPECT_EQ(LineAt(kSource, 7), -1) << "past the text";
    const DebugInfoEntry second{0, 2};
    EXPECT_STREQ(DebugInfo_GetLineText(&second, kSource), "b");
    EXPECT_STREQ(DebugInfo_GetLineText(nullptr, kSource), "<unknown source line>");
    EXPECT_EQ(DebugInfo_GetLine(nullptr, kSource), -1);
    DebugInfo_ForgetLineTables();
}

TEST(DebugInfo, ALineMarkerRenumbersAndNamesTheLinesAfterIt) {
    static const char kSource[] = "x\n #line foo 40\ny\nz";
    std::string file;
    EXPECT_EQ(LineAt(kSource, 0, &file), 1);
    EXPECT_EQ(file, "");
    EXPECT_EQ(LineAt(kSource, 3, &file), 40);
    EXPECT_EQ(file, "foo");
    EXPECT_EQ(LineAt(kSource, 17, &file), 41);
    EXPECT_EQ(file, "foo");
    DebugInfo_ForgetLineTables();
}

// The lookup a crash handler makes, without a table, answers as the table does at every position
// of texts with markers (numbers with signs, white space and overflow), several-byte characters,
// newlines first and last, and positions on both sides of the text.
TEST(DebugInfo, TheLookupWithoutATableAnswersAsTheTableDoes) {
    static const char* const kSources[] = {
        "",
        "\n",
        "a\nb\nc\n",
        "\n\na",
        "x\n #line foo 40\ny\nz",
        "x\n #line a.src -3\n #line b\t+12\nq\n #line c 99999999999999999999\nr\n #line d\n",
        "\xc3\xa9t\xc3\xa9\n\xe2\x82\xac\n #line \xc3\xa9 7\n\xf0\x9f\x99\x82\n",
        "no newline at all",
    };
    for (const char* source : kSources) {
        SCOPED_TRACE(source);
        // The cast keeps the comparison signed; against an unsigned length, -2 would become a huge
        // number and the loop would not run at all.
        for (int32_t position = -2; position < static_cast<int32_t>(std::strlen(source)) + 3; ++position) {
            const DebugInfoEntry entry{0, position};
            EXPECT_EQ(DebugInfo_GetLineInPlace(&entry, source), DebugInfo_GetLine(&entry, source)) << "position " << position;
        }
    }
    const DebugInfoEntry entry{0, 1};
    EXPECT_EQ(DebugInfo_GetLineInPlace(nullptr, "a"), -1);
    EXPECT_EQ(DebugInfo_GetLineInPlace(&entry, nullptr), -1);
    DebugInfo_ForgetLineTables();
}

TEST(DebugInfo, EntriesAreFoundByCodeOffset) {
    // Pairs of code offset and source position, in rising offset order. An entry holds until the
    // next one starts, so offset 19 still gives position 5, and the last entry has no upper end.
    int32_t words[] = {8, 5, 20, 9};
    VMBuffer buffer(reinterpret_cast<uint8_t*>(words), sizeof words);
    EXPECT_EQ(DebugInfo_FindEntry(&buffer, 4), nullptr) << "before the first entry";
    EXPECT_EQ(DebugInfo_FindEntry(&buffer, 8)->sourcePosition, 5);
    EXPECT_EQ(DebugInfo_FindEntry(&buffer, 19)->sourcePosition, 5);
    EXPECT_EQ(DebugInfo_FindEntry(&buffer, 100)->sourcePosition, 9);
    EXPECT_EQ(DebugInfo_FindEntry(nullptr, 8), nullptr);
    buffer.m_data = nullptr; // not the buffer's to free
}

TEST(CallStack, NoRunningCodeGivesTheEmptyText) {
    char* text = VM_GetCallStack();
    EXPECT_STREQ(text, "");
    MemoryManager_Free(text);
}

} // namespace
