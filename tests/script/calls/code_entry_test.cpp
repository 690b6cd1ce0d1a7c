/*
 * Builds small packages from text, loads them through PackageFixture and checks what a CCode reads
 * from them: name, counts, flags, bytecode, source text and debug record. The later tests cover
 * the code table, which makes codes by entry index and hands them out by table place. Names and
 * bytecode point into the loaded image instead of being copied, so the fixture has to be created
 * before the codes and live longer than they do.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packbuilder/source.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_table.h"
#include "script/package/debug_symbols.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/vm_buffer.h"
#include "support/package_fixture.h"

namespace {

using packbuilder::BuildResult;

// A failed build is reported with EXPECT because ASSERT needs a function that returns void; the
// caller then goes on with whatever bytes came back.
BuildResult Build(const std::string& source) {
    BuildResult built = packbuilder::BuildFromSource(source);
    EXPECT_TRUE(built.Ok()) << built.error;
    return built;
}

// Both entries share one body of three 4-byte words, so the label inner stands at offset 8 of 12
// bytes. The argument word packs two values: 5 << 13 is 0xA000, and adding the 3 arguments gives
// 0xA003.
const char kTwoCodes[] = "code vtl_Script_outer locals=2 arguments=3 flags=5 {\n" // argument word 0xA003
                         "    push.e 1\n"
                         "    popz.i\n"
                         "inner:\n"
                         "    exit\n"
                         "}\n"
                         "code vtl_Script_inner arguments=1 shares=vtl_Script_outer start=inner {}\n";

TEST(CodeEntries, NewerEntriesGiveTheirCountsFlagsAndSharedBytecode) {
    PackageFixture fixture(Build(kTwoCodes).bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    CCode outer(0, 0);
    // Bit 31 makes this index negative as an int32_t. The constructor has to strip the bit to find
    // entry 1, and turns it into CODE_BINDS_STATIC; the entry declares no flags, so that is the
    // whole of m_flags.
    CCode inner(1 | static_cast<int32_t>(CODE_INDEX_STATIC_BIT), 0);
    EXPECT_STREQ(outer.m_name, "vtl_Script_outer");
    EXPECT_TRUE(GameData_Contains(outer.m_name));
    EXPECT_EQ(outer.m_kind, 1);
    EXPECT_EQ(outer.m_locals, 2);
    EXPECT_EQ(outer.m_arguments, 3);
    EXPECT_EQ(outer.m_flags, 5u);
    EXPECT_EQ(outer.m_startOffset, 0);
    ASSERT_NE(outer.m_bytecode, nullptr);
    EXPECT_EQ(outer.m_bytecode->m_size, 12);
    EXPECT_EQ(VM_ReadWord(outer.m_bytecode->m_data + 8), 0x9D000000u); // exit

    EXPECT_EQ(inner.m_codeIndex, 1) << "bit 31 is a flag, not part of the index";
    EXPECT_EQ(inner.m_flags, CODE_BINDS_STATIC);
    EXPECT_EQ(inner.m_arguments, 1);
    EXPECT_EQ(inner.m_startOffset, 8);
    ASSERT_NE(inner.m_bytecode, nullptr);
    // An entry that shares a body gets the same data pointer and the full size, not a slice from
    // its label. Only m_startOffset tells the two codes apart, and it counts from the start of the
    // shared body.
    EXPECT_EQ(inner.m_bytecode->m_data, outer.m_bytecode->m_data);
    EXPECT_EQ(inner.m_bytecode->m_size, outer.m_bytecode->m_size);
    // Without a debug-symbol file there is no source text and no debug record.
    EXPECT_EQ(outer.m_sourceText, nullptr);
    EXPECT_EQ(outer.m_debugInfo, nullptr);
}

TEST(CodeEntries, OlderEntriesHaveNoCountsAndTheirBytecodeFollowsTheEntry) {
    // Version 14 selects the older entry layout, in which the bytecode comes straight after the
    // entry.
    BuildResult built = Build("gen8 {\n version 14\n}\ncode vtl_Script_main {\n push.e 1\n popz.i\n exit\n}\n");
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    CCode code(static_cast<int32_t>(CODE_INDEX_STATIC_BIT), 0);
    // The word 12 bytes into the CODE chunk is the first entry's offset within the package, and
    // the one at 16 is the second's.
    uint32_t entry = packbuilder::GetU32(built.bytes.data() + built.layout.ChunkOffset(packbuilder::TagFromText("CODE")) + 12);
    ASSERT_NE(code.m_bytecode, nullptr);
    // The body begins 8 bytes past the entry's start, so the expected address is computed from the
    // image and not taken from another code.
    EXPECT_EQ(code.m_bytecode->m_data, fixture.Image() + entry + 8);
    EXPECT_EQ(code.m_bytecode->m_size, 12);
    EXPECT_EQ(code.m_locals, 0);
    EXPECT_EQ(code.m_arguments, 0);
    EXPECT_EQ(code.m_startOffset, 0);
    // The older entry has no flags of its own, so this one can only come from the static bit in
    // the index passed above.
    EXPECT_EQ(code.m_flags, CODE_BINDS_STATIC);
}

TEST(CodeEntries, IndexesPastTheChunkAndEmptyEntries) {
    BuildResult built = Build(kTwoCodes);
    // The second entry's offset becomes 0.
    packbuilder::PutU32(built.bytes.data() + built.layout.ChunkOffset(packbuilder::TagFromText("CODE")) + 16, 0);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    // The chunk holds entries 0 and 1, so 2 is the first index past the end. Such a code has a
    // null name and null bytecode, but its source text is an empty string, not null.
    CCode past(2, 0);
    EXPECT_EQ(past.m_name, nullptr);
    EXPECT_EQ(past.m_bytecode, nullptr);
    EXPECT_STREQ(past.m_sourceText, "");
    // Index 1 is within the count, but a zero offset means there is no entry to read, so nothing
    // is filled in from it.
    CCode empty(1, 0);
    EXPECT_EQ(empty.m_bytecode, nullptr);
    EXPECT_EQ(empty.m_name, nullptr);
}

TEST(CodeEntries, EveryCodeIsOnTheGlobalListWhileItLives) {
    PackageFixture fixture(Build(kTwoCodes).bytes);
    ASSERT_TRUE(fixture.Load());
    // Counted after the load, so codes that already exist do not disturb the comparison.
    int32_t before = CCode_ListCount();
    auto* first = new CCode(0, 0);
    auto* second = new CCode(0, 0);
    // New codes go in at the head, so the list now runs third, second, first. Two codes made from
    // the same entry are still separate objects with their own links.
    auto* third = new CCode(1, 0);
    EXPECT_EQ(CCode_ListCount(), before + 3);
    EXPECT_EQ(CCode_ListHead(), third);
    EXPECT_EQ(third->m_next, second);
    EXPECT_EQ(second->m_next, first);
    delete second; // from the middle
    // Removing second has to redirect third's link to first; otherwise the list would lead into
    // freed memory.
    EXPECT_EQ(third->m_next, first);
    delete third; // the head
    EXPECT_EQ(CCode_ListHead(), first);
    delete first;
    EXPECT_EQ(CCode_ListCount(), before);
}

// The debug-symbol file gives a code its source text and debug record; both stay in that file,
// and destroying the code frees neither.
TEST(CodeEntries, SourceTextAndDebugRecordsComeFromTheDebugSymbolFile) {
    // The debug section is part of the same source text, but it comes out as a separate file in
    // debugBytes.
    BuildResult built = Build(std::string(kTwoCodes) + "debug {\n"
                                                       "    source vtl_Script_inner \"function inner() {}\"\n"
                                                       "    record vtl_Script_outer 7 8 9\n"
                                                       "}\n");
    ASSERT_FALSE(built.debugBytes.empty());
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load());
    std::vector<uint8_t> file = built.debugBytes;
    ASSERT_TRUE(DebugSymbols_Read(file.data(), static_cast<uint32_t>(file.size()), false))
        << fixture.Consoles().Error();
    {
        // The inner block ends the codes' lives before DebugSymbols_Free, because they hold
        // pointers into the symbol data.
        CCode outer(0, 0);
        CCode inner(1, 0);
        EXPECT_EQ(outer.m_sourceText, nullptr) << "no text for this code";
        EXPECT_STREQ(inner.m_sourceText, "function inner() {}");
        EXPECT_STREQ(CCode_GetSourceText(&inner), "function inner() {}");
        ASSERT_NE(outer.m_debugInfo, nullptr);
        // The record 7 8 9 is stored as three 4-byte words, so its size is 12 and the word at
        // offset 8 is the 9.
        EXPECT_EQ(outer.m_debugInfo->m_size, 12);
        EXPECT_EQ(VM_ReadWord(outer.m_debugInfo->m_data + 8), 9u);
        EXPECT_TRUE(DebugSymbols_Contains(outer.m_debugInfo->m_data));
        EXPECT_EQ(inner.m_debugInfo, nullptr);
    }
    DebugSymbols_Free();
}

TEST(CodeTable, EntriesGrowFromTheChunksCountAndMissingCodeIsNull) {
    PackageFixture fixture(Build(kTwoCodes).bytes);
    ASSERT_TRUE(fixture.Load());
    // Emptying the table first makes the places handed out below start from 0.
    Code_FreeTable();
    EXPECT_EQ(Code_Add(1, 0), 0);
    EXPECT_EQ(Code_Capacity(), 2) << "the first entry sizes the table to the CODE chunk";
    // A negative entry index still uses up a table place, which then reads as null. Places and
    // entry indexes are therefore different numbers: place 0 holds entry 1 and place 2 holds entry
    // 0.
    EXPECT_EQ(Code_Add(-1, 0), 1);
    EXPECT_EQ(Code_GetByIndex(1), nullptr);
    // Both places are taken, so this add has to enlarge the table: 7 / 2 rounds down to 3.
    EXPECT_EQ(Code_Add(0, 0), 2);
    EXPECT_EQ(Code_Capacity(), 3) << "(2 x 3 + 1) / 2";
    ASSERT_NE(Code_GetByIndex(0), nullptr);
    EXPECT_STREQ(Code_GetByIndex(0)->m_name, "vtl_Script_inner");
    EXPECT_STREQ(Code_GetByIndex(2)->m_name, "vtl_Script_outer");
    EXPECT_EQ(Code_GetByIndex(3), nullptr);
    EXPECT_EQ(Code_GetByIndex(-1), nullptr);
    Code_FreeTable();
    EXPECT_EQ(Code_Count(), 0);
}

// A package without code still gets its entries (all null), one after another.
TEST(CodeTable, APackageWithoutCodeStillCountsItsEntries) {
    PackageFixture fixture(Build("gen8 {\n name \"No code\"\n}\n").bytes);
    ASSERT_TRUE(fixture.Load());
    Code_FreeTable();
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Code_Add(i, 0), i);
        EXPECT_EQ(Code_GetByIndex(i), nullptr);
    }
    EXPECT_EQ(Code_Count(), 3);
    Code_FreeTable();
}

TEST(CodeTable, TheArgumentRelativeFlagIsSetOnlyByOne) {
    ArgumentRelative_Set(1);
    EXPECT_TRUE(ArgumentRelative_Get());
    // Setting 2 straight after 1 shows that another value clears the flag and does not leave it as
    // it was.
    ArgumentRelative_Set(2);
    EXPECT_FALSE(ArgumentRelative_Get());
}

} // namespace
