/*
 * Defines functions of real shared libraries and calls them, checking the way from a definition to
 * the native call. DLL_Define finds the file in the game folder, looks the export up and gives
 * back the index of a record; DLL_Call converts the script values by the kinds in that record and
 * writes the result; DLL_Free lets a library go by its recorded path. The test library computes
 * its answers from the values and their places, so a swapped or lost argument changes the number.
 * The records are shared by the process, and the fixture empties them around each test.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/run/command_line_flags.h"
#include "platform/dynlib/dynlib.h"
#include "script/script_fixture.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"
#include "system/extensions/external_fixture.h"
#include "system/extensions/external_functions.h"
#include "system/extensions/external_test_library.h"

namespace {

using ExternalFunctions = ExternalFixture;

// Texts of different lengths and bytes, so that each place gives another value.
const char* const kTexts[] = {"a", "bc", "def", "ghij"};

// Defines and calls one shape with arguments that differ at every place; its answer must be what
// the library computes from them.
void CheckShape(const std::vector<int32_t>& kinds, bool textResult) {
    // ExternalShapeExport turns the kinds and the result into the name of the export with just
    // that signature; a definition that said otherwise would call it with the wrong argument
    // types.
    const std::string name = ExternalShapeExport(kinds, textResult);
    SCOPED_TRACE(name);
    const int32_t count = static_cast<int32_t>(kinds.size());
    const int32_t index = DLL_Define("shapes.dll", name.c_str(), 0, count, kinds.data(), textResult);
    ASSERT_GE(index, 0);
    EXPECT_EQ(DLL_GetFunction(index)->m_form, EXTERNAL_FORM_PLAIN);
    std::vector<RValue> values;
    std::vector<ExternalArgument> sent;
    for (int32_t a = 0; a < count; ++a) {
        if (kinds[static_cast<size_t>(a)] != 0) {
            values.push_back(String(kTexts[a]));
            sent.push_back({true, 0, kTexts[a]});
        } else {
            // Places 0 to 3 get 0.75, 4.25, 6.75 and 10.25. Multiples of a quarter are exact in a
            // double, and no two places share a value.
            const double number = 1.25 + 3 * a - (a % 2 == 0 ? 0.5 : 0);
            values.push_back(Number(number));
            sent.push_back({false, number, nullptr});
        }
    }
    RValue result;
    RValue_InitUndefined(&result);
    DLL_Call(nullptr, nullptr, index, count, values.data(), &result);
    // The expected value comes from sent, a plain copy of the arguments that never passed through
    // an RValue.
    const double expected = ExternalExpected(sent);
    if (textResult) {
        ASSERT_EQ(RValue_Kind(&result), KIND_STRING);
        ASSERT_NE(RValue_GetText(&result), nullptr);
        // A text result is the number written out, so it is read back and compared as a number.
        EXPECT_DOUBLE_EQ(std::strtod(RValue_GetText(&result), nullptr), expected);
    } else {
        ASSERT_EQ(RValue_Kind(&result), KIND_NUMBER);
        EXPECT_DOUBLE_EQ(result.real, expected);
    }
    RValue_SetUndefined(&result);
    for (RValue& value : values) RValue_SetUndefined(&value);
}

// All 86 shapes: every mix of numbers and texts in 0 to 4 arguments, and 5 to 16 numbers, each
// with a number and a text result.
TEST_F(ExternalFunctions, EveryCallShapeReceivesItsArgumentsInTheirPlaces) {
    Install("shapes.dll");
    int32_t shapes = 0;
    for (int32_t count = 0; count <= 4; ++count) {
        // Bit a of the pattern is the kind of argument a: with count 2, pattern 2 gives {0, 1}, a
        // number and then a text. Counts 0 to 4 give 1 + 2 + 4 + 8 + 16 = 31 mixes, 62 shapes with
        // both results.
        for (int32_t pattern = 0; pattern < (1 << count); ++pattern) {
            std::vector<int32_t> kinds;
            for (int32_t a = 0; a < count; ++a) kinds.push_back((pattern >> a) & 1);
            for (bool textResult : {false, true}) {
                CheckShape(kinds, textResult);
                ++shapes;
            }
        }
    }
    // Twelve counts with two results each add 24 shapes, and 62 + 24 = 86.
    for (int32_t count = 5; count <= 16; ++count) {
        for (bool textResult : {false, true}) {
            CheckShape(std::vector<int32_t>(static_cast<size_t>(count), 0), textResult);
            ++shapes;
        }
    }
    EXPECT_EQ(shapes, kExternalMixedShapes + kExternalNumericShapes);
    EXPECT_EQ(DLL_Count(), shapes) << "each export got a record of its own";
}

// The signature code of the mixed shapes, with the Part's own example.
TEST(ExternalShapes, SignatureCodesAndSelection) {
    // A number is digit 1 and a text digit 2. The result is the lowest digit, the first argument
    // the next, and the last argument the highest: text, text, number with a text result is 1222,
    // no arguments with a number result is 1. The export names used below follow this, so
    // shape_211 takes a number and a text and returns a number.
    const int32_t textTextNumber[] = {1, 1, 0};
    EXPECT_EQ(ExternalShape_SignatureCode(3, textTextNumber, true), 1222);
    EXPECT_EQ(ExternalShape_SignatureCode(0, nullptr, false), 1);
    const int32_t numbers[16] = {};
    // The text is at index 5, so it is the sixth argument; oneText + 4 starts at index 4 and reads
    // as a number and a text.
    const int32_t oneText[16] = {0, 0, 0, 0, 0, 1};
    EXPECT_NE(ExternalShape_Select(16, numbers, true), nullptr);
    EXPECT_EQ(ExternalShape_Select(6, oneText, false), nullptr) << "more than 4 arguments take numbers only";
    EXPECT_EQ(ExternalShape_Select(17, numbers, false), nullptr);
    EXPECT_NE(ExternalShape_Select(2, numbers, false), ExternalShape_Select(2, oneText + 4, false));
}

// Wraps a raw address in a value and sets the whole kind word, so that a test can put flag bits
// beside the kind. The address is borrowed and must outlive the value.
RValue PointerValue(const void* pointer, uint32_t kindWord) {
    RValue value{};
    value.ptr = const_cast<void*>(pointer);
    value.kind = kindWord;
    return value;
}

// Arguments of another kind than the definition says, and counts that do not match.
TEST_F(ExternalFunctions, ArgumentsAreConvertedByTheirKindAndCountsMustMatch) {
    Install("shapes.dll");
    static const char kPointed[] = "pointed";
    const int32_t numberThenText[] = {0, 1};
    const int32_t text[] = {1};
    const int32_t number[] = {0};
    struct Case {
        const char* label;
        const char* exportName;
        int32_t count;
        const int32_t* kinds;
        bool textResult;
        std::vector<RValue> arguments;
        std::string expected;
    };
    auto described = [](double value) { return Describe(Number(value)); };
    // A shape with arguments multiplies each one by its place, counted from 1, and adds them up: 5
    // and 6 give 5 + 2 * 6 = 17. That makes a conversion in one place readable in the sum. Null
    // kinds, as in the int32 case, define numbers.
    Case cases[] = {
        {"numbers and texts", "shape_211", 2, numberThenText, false, {Number(4), String("xy")},
         described(4 + 2 * ExternalTextValue("xy"))},
        {"a text where a number is defined is 0", "shape_211", 2, numberThenText, false, {String("9"), String("xy")},
         described(2 * ExternalTextValue("xy"))},
        {"a number where a text is defined is an empty text", "shape_211", 2, numberThenText, false,
         {Number(4), Number(7)}, described(4 + 2 * ExternalTextValue(""))},
        {"so is undefined", "shape_21", 1, text, false, {RawValue(KIND_UNDEFINED, 0)}, described(ExternalTextValue(""))},
        {"int32, int64, bool and ref read as numbers", "shape_111", 2, nullptr, false,
         {RawValue(KIND_INT32, 5), RawValue(KIND_INT64, 6)}, described(5 + 2 * 6.0)},
        {"a bool", "shape_11", 1, number, false, {BoolValue(1)}, described(1)},
        {"undefined is 0", "shape_11", 1, number, false, {RawValue(KIND_UNDEFINED, 0)}, described(0)},
        {"a pointer value passes its pointer", "shape_21", 1, text, false, {PointerValue(kPointed, KIND_PTR)},
         described(ExternalTextValue(kPointed))},
        {"a pointer with flags in its kind word does not: an empty text", "shape_21", 1, text, false,
         {PointerValue(kPointed, KIND_PTR | RVALUE_MARK_NESTED_LIST)}, described(ExternalTextValue(""))},
        {"one argument too many: no call", "shape_211", 2, numberThenText, false,
         {Number(4), String("xy"), Number(1)}, described(0)},
        {"one too few: no call", "shape_211", 2, numberThenText, false, {Number(4)}, described(0)},
        {"a text result", "shape_2", 0, nullptr, true, {}, "string 0.5"},
        {"a null text result is a string without text", "text_or_null", 1, text, true,
         {PointerValue(nullptr, KIND_PTR)}, "string (null)"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t index = DLL_Define("shapes.dll", c.exportName, 0, c.count, c.kinds, c.textResult);
        ASSERT_GE(index, 0);
        // The result starts as a text, so each outcome has to replace it: a refused call too must
        // write number 0 and not leave "old" behind.
        RValue result = String("old");
        DLL_Call(nullptr, nullptr, index, static_cast<int32_t>(c.arguments.size()), c.arguments.data(), &result);
        EXPECT_EQ(Describe(result), c.expected);
        RValue_SetUndefined(&result);
        for (RValue& value : c.arguments) RValue_SetUndefined(&value);
    }
    RValue result = String("old");
    // An index below the table, one just past its end and one far past it answer 0 instead of
    // reaching a record.
    for (int32_t badIndex : {-1, DLL_Count(), 1 << 30}) {
        DLL_Call(nullptr, nullptr, badIndex, 0, nullptr, &result);
        EXPECT_EQ(Describe(result), "number 0") << badIndex;
    }
}

// The engine's own signature receives the values themselves, any count of them, and the caller's
// instances; its name is the one g++ gives it.
TEST_F(ExternalFunctions, TheEngineSignatureTakesValuesAndInstances) {
    Install("shapes.dll");
    char name[256];
    DLL_EngineSignatureName("engine_values", name, sizeof name);
    EXPECT_EQ(RunTool(std::string("c++filt '") + name + "'"), "engine_values(RValue&, CInstance*, CInstance*, int, RValue*)\n");
    const int32_t index = DLL_Define("shapes.dll", "engine_values", 1, 0, nullptr, false);
    ASSERT_GE(index, 0);
    // The definition gives the plain name; the form tells that the export was found under its
    // mangled one.
    EXPECT_EQ(DLL_GetFunction(index)->m_form, EXTERNAL_FORM_ENGINE);
    // m_module is the loader's handle, so dlsym can read the library's own variables, in which it
    // notes the instances of its last call.
    auto* library = reinterpret_cast<void*>(DLL_GetFunction(index)->m_module);
    auto** lastSelf = static_cast<void**>(dlsym(library, "engine_last_self"));
    auto** lastOther = static_cast<void**>(dlsym(library, "engine_last_other"));
    ASSERT_NE(lastSelf, nullptr);
    ASSERT_NE(lastOther, nullptr);
    // These lend only their addresses. They are no instances, so the library may store the
    // pointers but must not read through them.
    int self = 0;
    int other = 0;
    std::vector<RValue> arguments = {Number(2), String("four"), Number(-1)};
    RValue result;
    RValue_InitUndefined(&result);
    // Defined with no arguments and called with three: the engine's signature takes any count.
    DLL_Call(reinterpret_cast<CVObjectBase*>(&self), reinterpret_cast<CVObjectBase*>(&other), index, 3,
             arguments.data(), &result);
    // The count times 1000 plus each value times its place, with "four" counting 4: 3000 + 2 + 8 -
    // 3 = 3007.
    EXPECT_EQ(Describe(result), Describe(Number(3000 + 2 + 2 * 4.0 + 3 * -1.0)));
    EXPECT_EQ(*lastSelf, &self);
    EXPECT_EQ(*lastOther, &other);
    // "-ext" stops the plain and decorated forms, never this one.
    const bool before = g_CommandLine.extensionCallsOff;
    // Restores the flag on an early ASSERT return too, since it is global and later tests in the
    // process would see it.
    const AtScopeEnd restore([&] { g_CommandLine.extensionCallsOff = before; });
    g_CommandLine.extensionCallsOff = true;
    DLL_Call(nullptr, nullptr, index, 0, nullptr, &result);
    // A call that was not made would also answer 0, so the next check settles it: lastSelf
    // changing from &self to null shows that the library ran.
    EXPECT_EQ(Describe(result), Describe(Number(0)));
    EXPECT_EQ(*lastSelf, nullptr) << "the call was made";
    // Defined while the flag is set, and callable once it is cleared: the flag is looked at on
    // each call, not kept in the record.
    const int32_t plain = DLL_Define("shapes.dll", "shape_11", 0, 1, nullptr, false);
    arguments[0] = Number(5);
    DLL_Call(nullptr, nullptr, plain, 1, arguments.data(), &result);
    EXPECT_EQ(Describe(result), "number 0");
    g_CommandLine.extensionCallsOff = false;
    DLL_Call(nullptr, nullptr, plain, 1, arguments.data(), &result);
    EXPECT_EQ(Describe(result), "number 5");
    for (RValue& value : arguments) RValue_SetUndefined(&value);
}

// The file a library was loaded from, found through one of its exports.
std::string LoadedFrom(int32_t index) {
    Dl_info info{};
    // dladdr answers 0 when the address belongs to no loaded object. An empty text then fails the
    // comparison instead of crashing the test.
    if (index < 0 || dladdr(DLL_GetFunction(index)->m_entry, &info) == 0 || info.dli_fname == nullptr) return "";
    return std::filesystem::path(info.dli_fname).filename().string();
}

TEST_F(ExternalFunctions, RedefinitionsKeepTheirIndexAndTakeTheNewKinds) {
    Install("shapes.dll");
    const int32_t numbers[] = {0, 0};
    const int32_t texts[] = {1, 1};
    const int32_t first = DLL_Define("shapes.dll", "shape_111", 0, 2, numbers, false);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(DLL_Define("shapes.dll", "shape_221", 0, 2, texts, false), 1);
    // The same file and export name lead back to the same record. Kinds and result are replaced,
    // while the number of records and the form stay.
    EXPECT_EQ(DLL_Define("shapes.dll", "shape_111", 1, 2, texts, true), first);
    const DLL_RFunction* record = DLL_GetFunction(first);
    EXPECT_EQ(record->m_argumentKinds[0], 1);
    EXPECT_EQ(record->m_resultKind, 1);
    EXPECT_EQ(record->m_form, EXTERNAL_FORM_PLAIN);
    EXPECT_EQ(DLL_Count(), 2);
    EXPECT_EQ(DLL_GetFunction(2), nullptr);
    EXPECT_EQ(DLL_GetFunction(-1), nullptr);
}

TEST_F(ExternalFunctions, DefinitionsOutsideTheLimitsAreRefusedWithTheirLines) {
    Install("shapes.dll");
    struct Case {
        int32_t count;
        std::vector<int32_t> kinds;
        const char* line;
    };
    // Each case breaks one limit: 17 numbers are one more than 16, and five arguments with a text
    // at index 2 are too many for a mixed shape.
    const Case cases[] = {
        {17, std::vector<int32_t>(17, 0), "ERROR :: DLL_Define :: function numeric_16_1 has too many parameters (limit 16) - has 17\n"},
        {5, {0, 0, 1, 0, 0}, "ERROR :: DLL_Define :: function numeric_16_1 has more than 4 parameters and they are not all numbers\n"},
    };
    for (const Case& c : cases) {
        ConsoleCapture consoles;
        EXPECT_EQ(DLL_Define("shapes.dll", "numeric_16_1", 0, c.count, c.kinds.data(), false), -1);
        EXPECT_EQ(consoles.Output(), c.line);
        EXPECT_EQ(DLL_Count(), 0) << "nothing is recorded";
    }
    ConsoleCapture consoles;
    EXPECT_EQ(DLL_Define("shapes.dll", "no_such_export", 0, 0, nullptr, false), -1);
    EXPECT_EQ(consoles.Output() + consoles.Error(), "") << "an export under none of the forms is no message";
    EXPECT_EQ(DLL_Count(), 0);
}

// The decorated form's number counts 8 bytes per number and 4 per text. (A library of this
// platform cannot carry such a name: '@' is no plain symbol character for the assembler, and the
// linker reads it as a symbol version.)
TEST(ExternalNames, TheDecoratedNameCountsTheArgumentBytes) {
    char name[256];
    const int32_t numberTextNumber[] = {0, 1, 0};
    DLL_DecoratedName("tools_add", 3, numberTextNumber, name, sizeof name);
    // 8 for each number and 4 for the text: 8 + 4 + 8 = 20. The sixteen numbers below give 16 * 8
    // = 128.
    EXPECT_STREQ(name, "_tools_add@20");
    DLL_DecoratedName("none", 0, nullptr, name, sizeof name);
    EXPECT_STREQ(name, "_none@0");
    const int32_t sixteen[16] = {};
    DLL_DecoratedName("wide", 16, sixteen, name, sizeof name);
    EXPECT_STREQ(name, "_wide@128");
}

// The text with every "{game}" replaced by the folder.
std::string InFolder(std::string text, const std::string& folder) {
    // 6 is the length of "{game}". Each round searches from the start again, which ends because
    // the folder does not contain the mark itself.
    for (size_t at; (at = text.find("{game}")) != std::string::npos;) text.replace(at, 6, folder);
    return text;
}

// Where libraries are looked for: only in the game's folder, by the name given and then its
// variants in their order. A library that does not load gives the error console its one line and
// nothing more; why it did not load goes to the debug console.
TEST_F(ExternalFunctions, LibrariesAreFoundByTheirVariantsInTheGameFolderOnly) {
    struct Case {
        const char* label;
        std::vector<std::string> installed; // copies of the library in the game folder
        std::string name;                   // as the definition gives it
        std::string loaded;                 // the file loaded, or the error console's line
        std::string reason = "";            // with a failure, what the debug console is told
    };
    // The loaded field has two uses: a file name when the library should load, or a line starting
    // with LoadLibraryW when it should not; the loop tells them apart by that start.
    const Case cases[] = {
        {"the name itself", {"tools.dll", "libtools.so"}, "tools.dll", "tools.dll"},
        {"the bare name with .so", {"tools.so", "libtools.so"}, "tools.dll", "tools.so"},
        {"lib before _x64", {"libtools.so", "tools_x64.so"}, "tools.dll", "libtools.so"},
        {"_x64 alone", {"tools_x64.so"}, "tools.dll", "tools_x64.so"},
        {"arm before arm64", {"libtools_arm.so", "tools_arm64.so"}, "tools.dll", "libtools_arm.so"},
        {"the last variant", {"libtools_arm64.so"}, "tools.dll", "libtools_arm64.so"},
        {"cut at the first dot", {"libtools.so"}, "tools.v2.dll", "libtools.so"},
        {"in a subfolder", {"bin/libtools.so"}, "bin/tools.dll", "libtools.so"},
        {"a name without a dot tries nothing", {"libtools.so", "tools.so"}, "tools",
         "LoadLibraryW {game}tools failed with error code 2\n", "no such file\n"},
        {"nothing there", {}, "tools.dll", "LoadLibraryW {game}tools.dll failed with error code 2\n", "no such file\n"},
        {"a file the loader refuses, and no other", {"bad:tools.dll"}, "tools.dll",
         "LoadLibraryW {game}tools.dll failed with error code 8\n", "tools.dll"},
        {"a refused file, then a variant", {"bad:tools.dll", "tools_x64.so"}, "tools.dll", "tools_x64.so"},
        {"an absolute path", {"tools.dll"}, "{game}tools.dll",
         "LoadLibraryW {game}tools.dll failed with error code 2\n",
         "Refusing to load {game}tools.dll: libraries are loaded only from inside the game's folder\n"},
        {"a .. part", {"tools.dll"}, "bin/../tools.dll",
         "LoadLibraryW bin/../tools.dll failed with error code 2\n",
         "Refusing to load bin/../tools.dll: libraries are loaded only from inside the game's folder\n"},
        {"a backslash .. part", {"tools.dll"}, "bin\\..\\tools.dll",
         "LoadLibraryW bin\\..\\tools.dll failed with error code 2\n",
         "Refusing to load bin\\..\\tools.dll: libraries are loaded only from inside the game's folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh game folder for each case, so that no earlier load answers for it.
        Extension_FreePackages();
        TempDirectory game;
        GameSettings_SetPackagePath(game.File("data.win").c_str());
        // The folder ends with its separator, so "{game}tools.dll" and folder + c.name need none
        // of their own.
        const std::string folder = GameSettings_GameFolder();
        const std::string library = BinaryPath("tests/external_test_library.so");
        for (const std::string& file : c.installed) {
            if (file.rfind("bad:", 0) == 0) {
                // The file exists but holds no library, which gives error code 8 where a missing
                // one gives 2. The stream closes at the end of the statement, so the text is
                // written before the load.
                std::ofstream(game.File(file.substr(4))) << "not a library";
                continue;
            }
            std::filesystem::create_directories(std::filesystem::path(game.File(file)).parent_path());
            std::filesystem::copy_file(library, game.File(file));
        }
        ConsoleCapture consoles;
        const int32_t index = DLL_Define(InFolder(c.name, folder).c_str(), "shape_11", 0, 1, nullptr, false);
        const std::string expected = InFolder(c.loaded, folder);
        if (expected.rfind("LoadLibraryW", 0) == 0) {
            EXPECT_EQ(index, -1);
            EXPECT_EQ(consoles.Error(), expected);
            EXPECT_NE(consoles.Debug().find(InFolder(c.reason, folder)), std::string::npos) << consoles.Debug();
            EXPECT_EQ(DLL_Count(), 0);
            continue;
        }
        ASSERT_GE(index, 0) << consoles.Error();
        EXPECT_EQ(LoadedFrom(index), expected);
        EXPECT_EQ(consoles.Error(), "");
        EXPECT_EQ(DLL_GetFunction(index)->m_fileName, folder + c.name) << "the record keeps the name as given";
    }
    GameSettings_SetPackagePath(m_game.File("data.win").c_str());
}

TEST_F(ExternalFunctions, TheCandidateListKeepsItsOrder) {
    std::string candidates[kDynLibMostCandidates];
    // The path itself, then the name cut at its first dot with no suffix, _x64, _arm and _arm64,
    // each without and with lib in front: 1 + 4 * 2 = 9.
    ASSERT_EQ(DynLib_Candidates("/g/lib/tools.x.dll", candidates), 9);
    const char* expected[] = {"/g/lib/tools.x.dll", "/g/lib/tools.so",         "/g/lib/libtools.so",
                              "/g/lib/tools_x64.so", "/g/lib/libtools_x64.so", "/g/lib/tools_arm.so",
                              "/g/lib/libtools_arm.so", "/g/lib/tools_arm64.so", "/g/lib/libtools_arm64.so"};
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(candidates[i], expected[i]);
    EXPECT_EQ(DynLib_Candidates("/g/tools", candidates), 1);
    EXPECT_EQ(DynLib_Candidates("/g/tools.so", candidates), 8) << "the path is not tried again as a variant";
    EXPECT_EQ(DynLib_Candidates("/g.d/tools", candidates), 1) << "only the file name's dots count";
}

// A library in the save folder is never loaded, not even when the save folder lies inside the
// game's folder.
TEST_F(ExternalFunctions, NoLibraryIsLoadedFromTheSaveFolder) {
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may overwrite or free what getenv returned; before is used later only
    // to know whether the variable was set.
    const std::string saved = before != nullptr ? before : "";
    const AtScopeEnd restore([&] {
        if (before != nullptr)
            setenv("XDG_DATA_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        GameSettings_SetGameName(nullptr);
    });
    for (const bool insideGame : {false, true}) {
        SCOPED_TRACE(insideGame ? "save folder inside the game folder" : "save folder apart");
        TempDirectory data;
        setenv("XDG_DATA_HOME", insideGame ? m_game.Path().c_str() : data.Path().c_str(), 1);
        // The settings keep a name's save folder once found: forgetting the name finds it again
        // under the data folder just set.
        GameSettings_SetGameName(nullptr);
        GameSettings_SetGameName("saves");
        const std::string saveFolder = GameSettings_SaveFolder();
        // rfind from 0 tests for a prefix. Without this check a save folder somewhere else would
        // make the refusals below pass for the wrong reason.
        ASSERT_EQ(saveFolder.rfind(insideGame ? m_game.Path() : data.Path(), 0), 0u) << saveFolder;
        std::filesystem::create_directories(saveFolder);
        // A library that would load from the game folder, so the refusal comes from where it lies
        // and not from what it holds.
        std::filesystem::copy_file(BinaryPath("tests/external_test_library.so"), saveFolder + "tools.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        ConsoleCapture consoles;
        EXPECT_EQ(DLL_Define("tools.dll", "shape_1", 0, 0, nullptr, false), -1);
        // This name leads through the save folder when that lies inside the game folder, so it
        // tests the refusal of the place and not just a failed search.
        EXPECT_EQ(DLL_Define("saves/tools.dll", "shape_1", 0, 0, nullptr, false), -1);
        EXPECT_NE(consoles.Error().find("failed with error code 2"), std::string::npos) << consoles.Error();
    }
}

// Freeing goes by the recorded path: the short name matches nothing. Freed records answer 0; a
// redefinition of one of them answers it unchanged, a new export gets the library loaded again.
TEST_F(ExternalFunctions, FreeingGoesByTheRecordedPath) {
    Install("tools.dll");
    const int32_t one[] = {0};
    const int32_t index = DLL_Define("tools.dll", "shape_11", 0, 1, one, false);
    ASSERT_GE(index, 0);
    const std::string path = DLL_GetFunction(index)->m_fileName;
    EXPECT_EQ(path, std::string(GameSettings_GameFolder()) + "tools.dll");
    RValue argument = Number(6);
    RValue result;
    RValue_InitUndefined(&result);
    auto call = [&](int32_t which) {
        DLL_Call(nullptr, nullptr, which, 1, &argument, &result);
        return Describe(result);
    };
    EXPECT_EQ(call(index), "number 6");
    DLL_Free("tools.dll");
    EXPECT_EQ(call(index), "number 6") << "the short name frees nothing";
    // RTLD_NOLOAD gives a handle only if the library is loaded already, so it asks without
    // loading. The handle counts as a reference: unless it is given back, DLL_Free could not
    // unload the library and the later check for null would fail.
    void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    dlclose(loaded); // the look took a reference of its own
    DLL_Free(path.c_str());
    EXPECT_EQ(DLL_GetFunction(index)->m_module, nullptr);
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was unloaded";
    // The record stays in the table without a module, so its index remains valid and the call
    // answers 0.
    EXPECT_EQ(call(index), "number 0");
    DLL_Free(path.c_str()); // nothing left to free

    EXPECT_EQ(DLL_Define("tools.dll", "shape_11", 0, 1, one, false), index);
    EXPECT_EQ(call(index), "number 0") << "the old record stays freed";
    // shape_12 has no record yet, so the definition adds one behind the old and loads the library
    // for it; shape_11 keeps its freed record.
    const int32_t fresh = DLL_Define("tools.dll", "shape_12", 0, 1, one, true);
    ASSERT_GT(fresh, index);
    EXPECT_NE(DLL_GetFunction(fresh)->m_module, nullptr);
    EXPECT_EQ(call(fresh), "string 6");
    RValue_SetUndefined(&result);
    DLL_Free(path.c_str());
}

} // namespace
