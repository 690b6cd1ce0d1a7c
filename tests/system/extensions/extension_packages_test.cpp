/*
 * Builds small game packages from text, loads them and checks what the EXTN chunk turns into: a
 * table of packages with their files, functions and options, and the lookups by name, id and
 * option type that work on it. Several tests share kPackages, whose repeated names and ids make
 * the order of the table visible. The packages belong to the loaded game package, so a fixture
 * must stay alive while its records are read, and the table is empty again once it is gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packbuilder/source.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/object_base.h"
#include "script/script_fixture.h"
#include "script/values/ref_array.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"
#include "system/extensions/extension_functions.h"
#include "system/extensions/extension_packages.h"

namespace {

// Compiles package text to bytes. A build error is recorded without stopping the test, since a
// function that returns a value cannot use ASSERT, so the caller goes on with whatever bytes there
// are and checks the load itself.
std::vector<uint8_t> Built(const std::string& source) {
    packbuilder::BuildResult built = packbuilder::BuildFromSource(source);
    EXPECT_TRUE(built.Ok()) << built.error;
    return built.bytes;
}

// A std::string must not be made from a null pointer, so an absent text gets a name of its own
// that can be compared.
std::string Text(const char* text) { return text != nullptr ? text : "(absent)"; }

// Two packages, an empty slot between them, with files, functions and options.
constexpr const char* kPackages = R"(
extension "Tools" {
    internal "ToolsInternal"
    auxiliary "1.2.0"
    file "tools.dll" init "tools_init" final "tools_final" kind 1
    function "tools_add" id 1 external "ToolsAdd" kind 12 returns 2 args 2 2
    function "tools_name" id 2 returns 1 args 1
    function none
    function "tools_wide" id 3 count 20 args 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 2 1 1 1 1
    file none
    file "tools.vtl" kind 2
    function "tools_any" id 4 count -1
    option "level" "3" 1
    option "ratio" "0.1" 1
    option "on" "True" 0
    option "lower" "true" 0
    option "upper" "TRUE" 0
    option "title" "Hello" 2
    option "level" "9" 1
    option none
    option "odd" "x" 7
}
extension none
extension "Other" {
    internal none
    file "other.dll"
    function "tools_add" id 9 count 5
    function "shared" id -1 count 3
    function "negative" id 6 count -3
}
extension "Later" {
    file "later.dll"
    function "shared" id 7 count -2
    function "negative" id 6 count 4
    function "only_negative" id 8 count -5
}
)";

// Walks the table in the order of the source text. Empty slots count at each level: the second
// package, and in "Tools" the second file, the third function and the eighth option, are entries
// without content, and the indexes after them do not close up.
TEST(ExtensionPackages, TheChunkGivesPackagesFilesFunctionsAndOptions) {
    PackageFixture fixture(Built(kPackages));
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    ASSERT_EQ(Extension_PackageCount(), 4);
    EXPECT_EQ(Extension_GetPackage(1), nullptr) << "an empty slot counts in the table";

    const CExtensionPackage* tools = Extension_GetPackage(0);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(Text(tools->m_name), "Tools");
    EXPECT_EQ(Text(tools->m_internalName), "ToolsInternal");
    EXPECT_EQ(Text(tools->m_auxiliary), "1.2.0");
    ASSERT_EQ(tools->m_files.Length(), 3);
    const CExtensionFile* dll = tools->m_files[0];
    EXPECT_EQ(Text(dll->m_fileName), "tools.dll");
    EXPECT_EQ(Text(dll->m_initFunction), "tools_init");
    EXPECT_EQ(Text(dll->m_finalFunction), "tools_final");
    EXPECT_EQ(dll->m_kind, 1);
    ASSERT_EQ(dll->m_functions.Length(), 4);
    const CExtensionFunction* add = dll->m_functions[0];
    EXPECT_EQ(Text(add->m_name), "tools_add");
    EXPECT_EQ(Text(add->m_externalName), "ToolsAdd");
    EXPECT_EQ(add->m_id, 1);
    EXPECT_EQ(add->m_kind, 12);
    EXPECT_EQ(add->m_returnType, 2);
    EXPECT_EQ(add->m_argumentCount, 2);
    EXPECT_EQ(dll->m_functions[1]->m_returnType, 1);
    EXPECT_EQ(dll->m_functions[1]->ArgumentType(0), 1);

    // An empty entry keeps the defaults.
    const CExtensionFunction* blank = dll->m_functions[2];
    EXPECT_EQ(blank->m_name, nullptr);
    EXPECT_EQ(blank->m_id, 0);
    EXPECT_EQ(blank->m_argumentCount, -1);
    EXPECT_EQ(blank->m_returnType, 2);
    EXPECT_EQ(blank->ArgumentType(0), 2);
    EXPECT_EQ(tools->m_files[1]->m_fileName, nullptr);
    EXPECT_EQ(tools->m_files[1]->m_functions.Length(), 0);

    // 20 declared arguments: the count stays, the first 16 types are kept.
    const CExtensionFunction* wide = dll->m_functions[3];
    EXPECT_EQ(wide->m_argumentCount, 20);
    // The source gives fifteen 1s, then a 2 at index 15, then four more 1s. Index 16 is declared 1
    // but reads 2, which shows the answer is the default and not the declared type.
    EXPECT_EQ(wide->ArgumentType(14), 1);
    EXPECT_EQ(wide->ArgumentType(15), 2);
    EXPECT_EQ(wide->ArgumentType(16), 2) << "past the kept types every argument reads as a number";
    EXPECT_EQ(wide->ArgumentType(-1), 2);

    EXPECT_EQ(Text(Extension_GetPackage(2)->m_internalName), "(absent)") << "an absent text replaces the default";
    EXPECT_EQ(tools->m_options.Length(), 9);
}

TEST(ExtensionPackages, LookupsByNameAndIdFollowTheTableOrder) {
    PackageFixture fixture(Built(kPackages));
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(Extension_FindPackage("Tools"), 0);
    EXPECT_EQ(Extension_FindPackage("Later"), 3);
    EXPECT_EQ(Extension_FindPackage("tools"), -1) << "names are compared byte for byte";
    EXPECT_EQ(Extension_FindPackage(nullptr), -1);

    EXPECT_EQ(Extension_FindFunction("tools_add"), 1) << "the first package with a match decides";
    // "Other" holds -1 for this name and "Later" holds 7.
    EXPECT_EQ(Extension_FindFunction("shared"), 7) << "a match with a negative id lets the next package answer";
    EXPECT_EQ(Extension_FindFunction("missing"), -1);

    EXPECT_EQ(Extension_GetArgCount(1), 2);
    EXPECT_EQ(Extension_GetArgCount(3), 20);
    EXPECT_EQ(Extension_GetArgCount(4), -1);
    // Id 6 has count -3 in "Other" and 4 in "Later"; the search goes on past the -3.
    EXPECT_EQ(Extension_GetArgCount(6), 4) << "a later package's count of 0 or more wins over a negative one";
    EXPECT_EQ(Extension_GetArgCount(8), -5) << "only negative counts: the last one met";
    // -100 stands for an id no function has, which keeps it apart from -1, a count a known
    // function can hold.
    EXPECT_EQ(Extension_GetArgCount(55), -100);
    EXPECT_EQ(Extension_GetArgCount(0), -1) << "the empty entry holds id 0 and no count";

    // The built-in table finds extension functions after scripts and before built-ins.
    int32_t index = -1;
    EXPECT_TRUE(Function_Find("tools_name", &index));
    // The index found is the base plus the package's id 2, and the argument count is asked with
    // the same kind of index.
    EXPECT_EQ(index, FUNCTION_EXTENSION_BASE + 2);
    EXPECT_EQ(Function_GetArgCount(FUNCTION_EXTENSION_BASE + 3), 20);

    // Until the packages are prepared no id reaches a library: the call answers false and leaves
    // the result as it was.
    RValue result = RValue_Number(3);
    EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 2, 0, nullptr, &result));
    EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 77, 0, nullptr, &result));
    EXPECT_EQ(Describe(result), "number 3");
}

// Reads one option as text for comparing. The result starts undefined, so an option that writes
// nothing reads as "undefined", and the description is taken before the value is released.
std::string OptionValue(int32_t package, const char* name) {
    RValue result{};
    RValue_InitUndefined(&result);
    Extension_GetOptionValue(package, name, &result);
    std::string described = Describe(result);
    RValue_SetUndefined(&result);
    return described;
}

TEST(ExtensionPackages, OptionValuesAreReadByTheirType) {
    PackageFixture fixture(Built(kPackages));
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    // The last number of an option in the source is its type: 1 reads the text as a number, 0 as a
    // bool and 2 as the text itself. For a bool the spelling counts: "True" gives 1, "true" and
    // "TRUE" give 0.
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"level", "number 3"},      // the first of two options of one name
        {"ratio", "number 0.100000001490116"},
        {"on", "bool 1"},
        {"lower", "bool 0"},
        {"upper", "bool 0"},
        {"title", "string Hello"},
        {"odd", "undefined"},        // an unknown type
        {"missing", "undefined"},
    };
    for (const auto& c : cases) EXPECT_EQ(OptionValue(0, c.name), c.value) << c.name;
    RValue ratio{};
    RValue_InitUndefined(&ratio);
    Extension_GetOptionValue(0, "ratio", &ratio);
    // The text goes through a float before it becomes a double, so 0.1 arrives as
    // 0.100000001490116; comparing with the double 0.1 would fail.
    EXPECT_EQ(ratio.real, static_cast<double>(0.1f)) << "single-precision rounding";
    EXPECT_EQ(OptionValue(1, "level"), "undefined") << "an empty slot";
    EXPECT_EQ(OptionValue(9, "level"), "undefined");

    EXPECT_EQ(Extension_GetOptionCount(0), 9);
    EXPECT_EQ(Extension_GetOptionCount(2), 0);
    EXPECT_EQ(Extension_GetOptionCount(-1), -1);
    EXPECT_EQ(Extension_GetOptionCount(4), -1);
}

// The option built-ins, by package name, as scripts call them.
TEST(ExtensionPackages, TheOptionBuiltinsAnswerByPackageName) {
    PackageFixture fixture(Built(kPackages));
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    RegisterFixtureBuiltins();
    // The arguments are passed by value and released here after the call; the result is handed
    // out, and a text, array or object in it is the caller's to release.
    const auto call = [](const char* name, std::vector<RValue> arguments) {
        RValue result = CallBuiltin(name, arguments);
        for (RValue& argument : arguments) RValue_SetUndefined(&argument);
        return result;
    };

    RValue count = call("extension_get_option_count", {String("Tools")});
    EXPECT_EQ(Describe(count), "int64 9");
    RValue none = call("extension_get_option_count", {String("Nothing")});
    EXPECT_EQ(Describe(none), "undefined");
    RValue value = call("extension_get_option_value", {String("Tools"), String("title")});
    EXPECT_EQ(Describe(value), "string Hello");
    RValue_SetUndefined(&value);

    RValue names = call("extension_get_option_names", {String("Tools")});
    ASSERT_EQ(RValue_Kind(&names), KIND_ARRAY);
    ASSERT_EQ(names.arr->m_length, 9);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < 9; ++i) texts.push_back(Describe(names.arr->m_items[i]));
    // The list has one entry per option slot, so "level" is there twice and the empty slot gives
    // an empty text.
    EXPECT_EQ(texts, (std::vector<std::string>{"string level", "string ratio", "string on", "string lower",
                                                "string upper", "string title", "string level", "string ",
                                                "string odd"}));
    RValue_SetUndefined(&names);

    RValue options = call("extension_get_options", {String("Tools")});
    ASSERT_EQ(RValue_Kind(&options), KIND_OBJECT);
    const RValue* level = options.obj->GetMemberByName("level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(Describe(*level), "number 3") << "the first option of a name gives the member";
    const RValue* on = options.obj->GetMemberByName("on");
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(Describe(*on), "bool 1");
    // level and on were got from this object, so it is released after both have been read.
    RValue_SetUndefined(&options);
    RValue missing = call("extension_get_options", {String("Nothing")});
    EXPECT_EQ(Describe(missing), "undefined");
    RValue noNames = call("extension_get_option_names", {String("Nothing")});
    EXPECT_EQ(Describe(noNames), "undefined");
}

TEST(ExtensionPackages, AnEmptyChunkAndAPackageWithoutOneHaveNoPackages) {
    {
        PackageFixture fixture(Built("chunk EXTN {\n u32 0\n}\n"));
        ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
        EXPECT_EQ(Extension_PackageCount(), 0);
        EXPECT_EQ(Extension_FindFunction("anything"), -1);
        // No entry holds id 0 here, so the answer is -100 and not the -1 that the empty entry in
        // kPackages gives.
        EXPECT_EQ(Extension_GetArgCount(0), -100);
        EXPECT_EQ(Extension_FindPackage("anything"), -1);
    }
    {
        // The fixture ends with this block, and the check after the block depends on that.
        PackageFixture first(Built(kPackages));
        ASSERT_TRUE(first.Load());
        EXPECT_EQ(Extension_PackageCount(), 4);
    }
    EXPECT_EQ(Extension_PackageCount(), 0) << "the packages went with their game package";
    PackageFixture second(Built("gen8 {\n}\n"));
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(Extension_PackageCount(), 0);
}

// Damage is reported with the chunk and the field, and fails the walk.
TEST(ExtensionPackages, DamagedRecordsFailTheLoadNamingTheField) {
    // In the first case a count of 3 needs 4 bytes for itself and 4 for each of three offsets, 16
    // in all, while the chunk holds two words, 8 bytes. The others point outside the chunk, claim
    // more entries than they bring, such as ten argument types with one given, or carry an id too
    // high for the chunk's size.
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"chunk EXTN {\n u32 3 0\n}\n", "the EXTN chunk holds 8 bytes, but the record list of 3 packages needs 16"},
        {"chunk EXTN {\n u32 1 4000\n}\n", "the EXTN chunk's record of package 0 (20 bytes at offset 4000) lies outside"},
        {"extension \"A\" {\n file \"a.dll\" functions 1000\n}\n", "the EXTN chunk's function list of file 0 of package 0"},
        {"extension \"A\" {\n file \"a.dll\"\n function \"f\" count 10 args 2\n}\n",
         "the EXTN chunk's argument types of function 0 of file 0 of package 0"},
        // The start's tables are sized by the highest id: one the chunk cannot hold is refused.
        {"extension \"A\" {\n file \"a.dll\"\n function \"f\" id 2147483647\n}\n",
         "the EXTN chunk's id 2147483647 of function 0 of file 0 of package 0 is beyond the 3 functions the chunk can "
         "hold"},
    };
    for (const auto& c : cases) {
        PackageFixture fixture(Built(c.source));
        // Scan still succeeds because the damage is inside the chunk; it is found by Walk, which
        // reads the records.
        ASSERT_TRUE(fixture.Scan());
        EXPECT_FALSE(fixture.Walk()) << c.source;
        EXPECT_NE(fixture.Consoles().Error().find(c.message), std::string::npos) << fixture.Consoles().Error();
    }
}

} // namespace
