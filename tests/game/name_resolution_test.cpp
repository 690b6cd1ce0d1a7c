#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"

#include "game/package/package_loader.h"
#include "packbuilder/source.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_locals.h"
#include "script/calls/variable_names.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/package/variable_chunk.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_buffer.h"
#include "support/child_process.h"
#include "support/package_fixture.h"

namespace {

using packbuilder::BuildResult;

std::vector<uint8_t> Build(const std::string& source) {
    BuildResult built = packbuilder::BuildFromSource(source);
    EXPECT_TRUE(built.Ok()) << built.error;
    return built.bytes;
}

std::string Header(int version) { return "gen8 {\n version " + std::to_string(version) + "\n}\n"; }

// The index of a built-in registered for these tests (added on first use).
int32_t TestBuiltin(const char* name) {
    int32_t index;
    if (!Function_Find(name, &index)) {
        Function_Add(name, Function_NotAvailable, -1);
        Function_Find(name, &index);
    }
    return index;
}

// The word at a byte offset of a code entry's bytecode.
uint32_t CodeWord(int32_t codeIndex, uint32_t at) {
    CCode code(codeIndex, 0);
    EXPECT_NE(code.m_bytecode, nullptr);
    if (code.m_bytecode == nullptr || at + 4 > static_cast<uint32_t>(code.m_bytecode->m_size)) return 0xDEADDEAD;
    return VM_ReadWord(code.m_bytecode->m_data + at);
}

// A function used three times and another used once; calls are 8 bytes, popz 4.
const char kThreeCalls[] = "code vtl_Script_main {\n"
                           "    call test_fn_a 0\n" // 0, operand at 4
                           "    popz.v\n"
                           "    call test_fn_b 0\n" // 12
                           "    popz.v\n"
                           "    call test_fn_a 0\n" // 24
                           "    popz.v\n"
                           "    call test_fn_a 0\n" // 36
                           "    popz.v\n"
                           "    exit\n"
                           "}\n";

TEST(FunctionChains, AFunctionUsedThreeTimesGetsOneIndexAtEverySiteInBothLayouts) {
    for (int version : {16, 14}) {
        SCOPED_TRACE(version);
        // Registered for each package: the built-in table goes with the package before it.
        int32_t a = TestBuiltin("test_fn_a");
        int32_t b = TestBuiltin("test_fn_b");
        PackageFixture fixture(Build(Header(version) + kThreeCalls));
        ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
        // Before the walk each operand holds the distance to the next use; the last holds 0.
        EXPECT_EQ(CodeWord(0, 4), 24u);
        EXPECT_EQ(CodeWord(0, 28), 12u);
        EXPECT_EQ(CodeWord(0, 40), 0u);
        ASSERT_TRUE(fixture.Walk()) << fixture.Consoles().Error();
        for (uint32_t at : {4u, 28u, 40u}) EXPECT_EQ(CodeWord(0, at), static_cast<uint32_t>(a)) << at;
        EXPECT_EQ(CodeWord(0, 16), static_cast<uint32_t>(b));
    }
}

TEST(FunctionChains, ScriptsComeBeforeBuiltinsOfTheSameName) {
    TestBuiltin("test_shadowed");
    PackageFixture fixture(Build("code vtl_Script_main {\n call test_shadowed 0\n popz.v\n exit\n}\n"
                                 "code vtl_Script_other {\n exit\n}\n"
                                 "scripts {\n empty\n test_shadowed vtl_Script_other\n}\n"));
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(CodeWord(0, 4), static_cast<uint32_t>(FUNCTION_SCRIPT_BASE + 1));
}

TEST(FunctionChains, AnOccurrenceCountOfZeroPatchesNothing) {
    TestBuiltin("test_fn_a");
    TestBuiltin("test_fn_b");
    // FUNC: u32 count, then {name, count, first} entries; the first entry is test_fn_a's.
    PackageFixture fixture(Build(Header(16) + kThreeCalls + "damage {\n set_u32 FUNC 8 0\n}\n"));
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(CodeWord(0, 4), 24u);
    EXPECT_EQ(CodeWord(0, 28), 12u);
    EXPECT_EQ(CodeWord(0, 40), 0u);
}

// The code-locals table that follows the function entries names each code entry's locals.
TEST(FunctionChains, TheCodeLocalsTableIsKeptForTheDebugger) {
    RegisterFixtureBuiltins();
    BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/hello.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(CodeLocals_Count(), 2);
    const CodeLocalsRecord* hello = CodeLocals_Find("vtl_Script_hello");
    ASSERT_NE(hello, nullptr);
    ASSERT_EQ(hello->localCount, 1);
    EXPECT_STREQ(hello->localNames[0], "count");
    EXPECT_EQ(CodeLocals_Find("vtl_Script_nested")->localCount, 0);
    // (The names are the package's own text, which outlives the table.)
    EXPECT_TRUE(GameData_Contains(hello->localNames[0]));
    EXPECT_TRUE(GameData_Contains(hello->name));
}

// The built-in variables decide which names keep ids of their own, and their table outlives the
// package: each test starts with none and leaves none.
class VariableChains : public testing::Test {
protected:
    void SetUp() override { BuiltinVariable_FreeTable(); }
    void TearDown() override { BuiltinVariable_FreeTable(); }
};

// The operand's flags above the id stay; only the low 27 bits become the variable id.
TEST_F(VariableChains, TheHighBitsOfAnOperandSurvivePatching) {
    for (int version : {16, 14}) {
        SCOPED_TRACE(version);
        // "index" takes an index the code never pushes: the code is read, not run.
        PackageFixture fixture(Build(Header(version) + "code vtl_Script_main checks=off {\n"
                                                        "    push.v self.hp\n"       // 0, operand at 4
                                                        "    popz.v\n"
                                                        "    push.v other.mana\n"    // 12, operand at 16
                                                        "    popz.v\n"
                                                        "    push.v self.hp index\n" // 24: bit 31 clear
                                                        "    popz.v\n"
                                                        "    exit\n"
                                                        "}\n"
                                                        // Every flag bit of mana's only use.
                                                        "damage {\n set_u32 CODE " +
                                     std::string(version >= 15 ? "44" : "32") + " 0xF8000000\n}\n"));
        ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
        int32_t hp = Variable_FindId("hp");
        int32_t mana = Variable_FindId("mana");
        if (version < 15) {
            hp = Variable_FindInstanceId("hp");
            mana = Variable_FindInstanceId("mana");
        }
        EXPECT_EQ(CodeWord(0, 4), VARREF_NO_INDEX | VARREF_SELECTOR_IN_WORD | static_cast<uint32_t>(hp));
        EXPECT_EQ(CodeWord(0, 16), 0xF8000000u | static_cast<uint32_t>(mana));
        EXPECT_EQ(CodeWord(0, 28), VARREF_SELECTOR_IN_WORD | static_cast<uint32_t>(hp));
    }
}

TEST_F(VariableChains, ACompiledIdOfMinusSixIsABuiltinWhateverItsInstanceType) {
    BuiltinVariable_Add("test_health", nullptr, nullptr);
    BuiltinVariable_Add("test_speed", nullptr, nullptr);
    std::vector<uint8_t> bytes = Build("code vtl_Script_main {\n"
                                       "    push.b.v test_speed\n" // instance type self, id -6
                                       "    popz.v\n"
                                       "    push.v self.lives\n"
                                       "    popz.v\n"
                                       "    exit\n"
                                       "}\n");
    PackageFixture fixture(bytes);
    ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
    // VARI: three counts, then {name, instance type, id, count, first}.
    const uint8_t* vari = g_Package.variBody;
    EXPECT_EQ(static_cast<int32_t>(VM_ReadWord(vari + 12 + 4)), SELECTOR_SELF);
    EXPECT_EQ(static_cast<int32_t>(VM_ReadWord(vari + 12 + 8)), SELECTOR_BUILTIN);
    EXPECT_EQ(CodeWord(0, 4) & VARREF_ID_MASK, 1u);
    EXPECT_EQ(CodeWord(0, 16) & VARREF_ID_MASK, static_cast<uint32_t>(VARIABLE_USER_BASE));
    EXPECT_EQ(Variable_GetUserCount(), 1);
}

TEST_F(VariableChains, TheCountsOfTheChunkAreKeptUntilThePackageGoes) {
    {
        PackageFixture fixture(Build("code vtl_Script_main {\n push.v global.score\n popz.v\n exit\n}\n"
                                     "variables {\n counts 7 0 3\n}\n"));
        ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
        EXPECT_EQ(g_Package.globalVariableCount, 7);
        EXPECT_EQ(g_Package.instanceVariableCount, 2) << "an instance count of 0 reads as 2";
        EXPECT_EQ(g_Package.localVariableCount, 3);
    }
    EXPECT_EQ(g_Package.globalVariableCount, 0);
    EXPECT_EQ(g_Package.instanceVariableCount, 0);
    EXPECT_EQ(g_Package.localVariableCount, 0);
}

// A body too short for the counts and one entry is no variables at all: the tables are emptied
// and nothing is patched; 32 bytes hold exactly one entry, which is resolved.
TEST_F(VariableChains, ABodyUnder32BytesGivesEmptyTables) {
    {
        Variable_FindOrAdd("left_over");
        PackageFixture fixture(Build("chunk VARI {\n zeros 31\n}\n"));
        ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
        EXPECT_EQ(Variable_GetUserCount(), 0);
        EXPECT_EQ(Variable_FindId("left_over"), -1);
        EXPECT_FALSE(VARI_Load(g_Package.variBody, g_Package.variLength, fixture.Image()));
    }
    PackageFixture fixture(Build("code vtl_Script_main {\n push.v self.only\n popz.v\n exit\n}\n"));
    ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
    ASSERT_EQ(g_Package.variLength, 32u);
    EXPECT_EQ(CodeWord(0, 4) & VARREF_ID_MASK, static_cast<uint32_t>(VARIABLE_USER_BASE));
}

// A package of header version 14 resolves its names through the older layouts and has its code
// rewritten to the current numbering: the comparison ne (old 0x14) becomes set with kind 4, the
// old 0xB7 becomes b (0xB6) and the old 0x9D becomes ret (0x9C).
TEST(OlderPackages, AVersion14PackageResolvesAndIsRewritten) {
    int32_t function = TestBuiltin("test_fn_a");
    BuiltinVariable_FreeTable();
    std::vector<uint8_t> bytes = Build(Header(14) + "code vtl_Script_main {\n"
                                                    "    push.v self.x\n"  // 0
                                                    "    push.e 2\n"       // 8
                                                    "    set.i.v ne\n"     // 12
                                                    "    b next\n"         // 16
                                                    "next:\n"
                                                    "    call test_fn_a 0\n" // 20
                                                    "    ret.v\n"          // 28
                                                    "}\n");
    PackageFixture fixture(bytes);
    ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
    EXPECT_EQ(VM_OpcodeByte(CodeWord(0, 12)), 0x14);
    EXPECT_EQ(VM_OpcodeByte(CodeWord(0, 16)), 0xB7);
    EXPECT_EQ(VM_OpcodeByte(CodeWord(0, 28)), 0x9D);
    ASSERT_TRUE(fixture.Walk()) << fixture.Consoles().Error();
    EXPECT_EQ(CodeWord(0, 12), 0x15520400u); // set.i.v, kind 4
    EXPECT_EQ(CodeWord(0, 16), 0xB6000001u);
    EXPECT_EQ(VM_OpcodeByte(CodeWord(0, 28)), 0x9C);
    EXPECT_EQ(CodeWord(0, 24), static_cast<uint32_t>(function));
    EXPECT_EQ(CodeWord(0, 4) & VARREF_ID_MASK, static_cast<uint32_t>(VARIABLE_USER_BASE));
    EXPECT_STREQ(Variable_GetName(-1, VARIABLE_USER_BASE), "x");
    // The operand words of instructions are never rewritten.
    EXPECT_EQ(CodeWord(0, 4) & ~VARREF_ID_MASK, VARREF_NO_INDEX | VARREF_SELECTOR_IN_WORD);
}

// Two entries of the code table naming one older entry must not rewrite its code twice.
TEST(OlderPackages, ACodeSharedByTwoEntriesIsRewrittenOnce) {
    BuildResult built = packbuilder::BuildFromSource(Header(14) + "code a {\n push.e 1\n push.e 2\n set.i.i lt\n"
                                                                  " popz.b\n exit\n}\ncode b {\n exit\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    uint32_t code = built.layout.ChunkOffset(packbuilder::TagFromText("CODE"));
    // CODE: count, then the offsets; b's offset becomes a's.
    packbuilder::PutU32(built.bytes.data() + code + 16, packbuilder::GetU32(built.bytes.data() + code + 12));
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(CodeWord(1, 8), 0x15220100u);
}

// A package with its CODE chunk twice: the walk meets it twice, and still rewrites once.
TEST(OlderPackages, ASecondCodeChunkDoesNotRewriteTheCodeAgain) {
    BuildResult built = packbuilder::BuildFromSource(Header(14) + "code a {\n push.e 1\n push.e 2\n set.i.i lt\n"
                                                                  " popz.b\n exit\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    uint32_t code = built.layout.ChunkOffset(packbuilder::TagFromText("CODE"));
    uint32_t length = packbuilder::GetU32(built.bytes.data() + code + 4);
    std::vector<uint8_t> bytes = built.bytes;
    bytes.insert(bytes.end(), built.bytes.begin() + code, built.bytes.begin() + code + 8 + length);
    packbuilder::PutU32(bytes.data() + 4, static_cast<uint32_t>(bytes.size() - 8));
    PackageFixture fixture(bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(CodeWord(0, 8), 0x15220100u);
}

TEST(ResolutionErrors, AMissingFunctionEndsTheProcessWithCode1AfterItsMessage) {
    std::vector<uint8_t> bytes = Build("code vtl_Script_main checks=off {\n call test_no_such_function 0\n exit\n}\n");
    std::string output;
    int status = RunInChildProcessWithOutput(
        [&] {
            // Without a fixture, so that the consoles print as in a real run.
            auto* image = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size(), __FILE__, __LINE__, false));
            std::memcpy(image, bytes.data(), bytes.size());
            auto size = static_cast<uint32_t>(bytes.size());
            if (GetHeaderInformation(image, size)) LoadGameChunks(image, size);
            std::printf("the load went on\n");
        },
        &output);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("Error on load\nUnable to find function test_no_such_function\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("the load went on"), std::string::npos);
}

// A chain damaged to run out of CODE stops at the first place outside it: nothing outside CODE
// changes, and the load fails with the reason.
TEST(ResolutionErrors, AChainThatLeavesCodeFailsTheLoadWithoutWritingOutsideIt) {
    TestBuiltin("test_fn_a");
    TestBuiltin("test_fn_b");
    BuildResult built = packbuilder::BuildFromSource(Header(16) + kThreeCalls);
    ASSERT_TRUE(built.Ok()) << built.error;
    uint32_t code = built.layout.ChunkOffset(packbuilder::TagFromText("CODE"));
    uint32_t codeEnd = code + 8 + packbuilder::GetU32(built.bytes.data() + code + 4);
    // CODE body: count, one offset, one 20-byte entry, then the bytecode; the first call's
    // operand now sends the chain into the string table, after the code.
    uint32_t firstOperand = code + 8 + 28 + 4;
    packbuilder::PutU32(built.bytes.data() + firstOperand, static_cast<uint32_t>(built.bytes.size()) - 8 - firstOperand);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
    std::vector<uint8_t> before(fixture.Image(), fixture.Image() + fixture.Size());
    EXPECT_FALSE(fixture.Walk());
    EXPECT_NE(fixture.Consoles().Error().find("Error on load\nDamaged game package: the chain of function test_fn_a "
                                              "leaves the CODE chunk at place 2"),
              std::string::npos)
        << fixture.Consoles().Error();
    for (uint32_t i = 0; i < fixture.Size(); ++i) {
        if (i >= code && i < codeEnd) continue;
        ASSERT_EQ(fixture.Image()[i], before[i]) << "byte " << i;
    }
}

// Chains may only write inside CODE, but CODE also holds the entry table: a damaged chain that
// overwrites an entry after the scan checked it must not make the entry point outside the image.
TEST(ResolutionErrors, AnEntryChangedByAChainIsCheckedAgainBeforeUse) {
    BuildResult built = packbuilder::BuildFromSource("code vtl_Script_main {\n push.v self.hp\n popz.v\n exit\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    uint32_t codeBody = built.layout.ChunkOffset(packbuilder::TagFromText("CODE")) + 8;
    uint32_t vari = built.layout.ChunkOffset(packbuilder::TagFromText("VARI")) + 8;
    // CODE: count, one offset, then the entry, whose bytecode offset stands at body + 20. A place
    // at body + 16 patches the word after it with hp's id.
    packbuilder::PutU32(built.bytes.data() + vari + 28, codeBody + 16);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Scan()) << fixture.Consoles().Error();
    CCode changed(0, 0);
    EXPECT_EQ(changed.m_bytecode, nullptr) << "the entry now points outside the image";
    EXPECT_FALSE(fixture.Walk());
    EXPECT_NE(fixture.Consoles().Error().find("a code entry's bytecode"), std::string::npos)
        << fixture.Consoles().Error();
}

} // namespace
