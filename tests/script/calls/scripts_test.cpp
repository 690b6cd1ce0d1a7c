/*
 * Loads packages with a scripts section and checks the global table that loading fills: names,
 * code ids, the lookups and the freeing. A script is known by its plain index or by
 * FUNCTION_SCRIPT_BASE plus that index; Script_Find gives the first form, Script_FindByName and
 * Function_Find the second. Loading makes no code objects, so the test that needs them creates
 * them and hands them over.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/text/console.h"
#include "packbuilder/source.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_entry.h"
#include "script/calls/scripts.h"
#include "script/package/package_image.h"
#include "support/package_fixture.h"

namespace {

std::vector<uint8_t> BuildScripts(const std::string& source) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    EXPECT_TRUE(built.Ok()) << built.error;
    return built.bytes;
}

// The numbers on the right are table indexes. Code indexes are separate: vtl_Script_move is code 0
// and vtl_Script_Point is code 1.
const char kScripts[] = "code vtl_Script_move {\n exit\n}\n"
                        "code vtl_Script_Point {\n exit\n}\n"
                        "scripts {\n"
                        "    vtl_Script_move vtl_Script_move\n" // 0
                        "    empty\n"                           // 1
                        "    Point vtl_Script_Point constructor\n" // 2
                        "    move vtl_Script_move\n"            // 3: the same short name, a higher index
                        "    none 1\n"                          // 4: no name, code 1
                        "}\n";

TEST(Scripts, TheScriptChunkNamesEachScriptAndItsCode) {
    PackageFixture fixture(BuildScripts(kScripts));
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(Script_Count(), 5);
    EXPECT_EQ(Script_GetScript(1), nullptr);
    CScript* point = Script_GetScript(2);
    ASSERT_NE(point, nullptr);
    EXPECT_STREQ(point->m_name, "Point");
    EXPECT_TRUE(GameData_Contains(point->m_name));
    // The top bit marks a constructor and the rest is the code index, so 0x80000000 | 1.
    EXPECT_EQ(static_cast<uint32_t>(point->m_codeId), 0x80000001u) << "code 1, a constructor";
    EXPECT_EQ(point->m_code, nullptr) << "code entries are made when the scripts are prepared";
    EXPECT_EQ(Script_GetScript(4)->m_name, nullptr);
    EXPECT_EQ(Script_GetScript(4)->m_codeId, 1);

    EXPECT_TRUE(Script_Exists(FUNCTION_SCRIPT_BASE + 2));
    // Index 1 is inside the table but empty, and 5 is one past its end; neither counts as a
    // script.
    EXPECT_FALSE(Script_Exists(1));
    EXPECT_FALSE(Script_Exists(5));
    EXPECT_STREQ(Script_GetName(0), "move") << "without its vtl_Script_ prefix";
    EXPECT_STREQ(Script_GetName(FUNCTION_SCRIPT_BASE + 2), "Point");
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_STREQ(Script_GetNameByIndex(0), "vtl_Script_move");
    EXPECT_STREQ(Script_GetNameByIndex(4), "<undefined>");
    EXPECT_EQ(Script_Find("Point"), 2);
    EXPECT_EQ(Script_Find("Poin"), -1);
    // Both "vtl_Script_move" and "move" match; the higher index wins.
    EXPECT_EQ(Script_FindByName("move"), FUNCTION_SCRIPT_BASE + 3);
    // Only entry 0 carries the full prefixed name, so here the later short name does not compete.
    EXPECT_EQ(Script_FindByName("vtl_Script_move"), FUNCTION_SCRIPT_BASE + 0);
    EXPECT_EQ(Script_FindByName("nothing"), -1);
    int32_t index;
    ASSERT_TRUE(Function_Find("Point", &index));
    EXPECT_EQ(index, FUNCTION_SCRIPT_BASE + 2);
}

TEST(Scripts, LookupsByCodeAndFreeing) {
    PackageFixture fixture(BuildScripts(kScripts));
    ASSERT_TRUE(fixture.Load());
    // The lookup by code goes through m_code. Scripts 0 and 3 also name code 0, but they have no
    // code object yet, so looking up 0 finds nothing.
    Script_GetScript(2)->m_code = new CCode(Script_GetScript(2)->m_codeId, 0);
    EXPECT_EQ(Script_FindByCodeIndex(1), Script_GetScript(2));
    EXPECT_EQ(Script_FindByCodeIndex(0), nullptr);
    EXPECT_EQ(Script_FindByNativeFunction(nullptr), nullptr);
    // This count includes script 2's code but not the initialiser made next. Script_Free deletes
    // both, which leaves codes + 1 - 2.
    int32_t codes = CCode_ListCount();
    Script_AddGlobalInitCode(new CCode(0, 0));
    EXPECT_EQ(Script_GlobalInitCount(), 1);
    fixture.Consoles().Clear();
    Script_Free();
    EXPECT_EQ(fixture.Consoles().Error(), "Script_Free called with 5 and global 1\n");
    EXPECT_EQ(Script_Count(), 0);
    EXPECT_EQ(Script_GlobalInitCount(), 0);
    EXPECT_EQ(CCode_ListCount(), codes - 1) << "the scripts' and the global initialisers' code went with them";
}

// Without a CODE chunk a record's second word is the script's source text, which is copied.
TEST(Scripts, APackageWithoutCodeKeepsEachScriptsSourceText) {
    PackageFixture fixture(BuildScripts("scripts {\n    hello source \"show_message(1)\"\n}\n"));
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    CScript* hello = Script_GetScript(0);
    ASSERT_NE(hello, nullptr);
    EXPECT_STREQ(hello->m_sourceText, "show_message(1)");
    EXPECT_FALSE(GameData_Contains(hello->m_sourceText));
}

TEST(Scripts, TheWalkEmptiesTheTableFirst) {
    // Both fixtures use the one global script table. Loading the second package has to drop the
    // five scripts of the first, even though it has none to put in their place.
    PackageFixture first(BuildScripts(kScripts));
    ASSERT_TRUE(first.Load());
    PackageFixture second(BuildScripts("gen8 {\n name \"No scripts\"\n}\n"));
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(Script_Count(), 0);
    EXPECT_EQ(second.Consoles().Error(), "Script_Init called with Script_Main_number 5\n");
}

} // namespace
