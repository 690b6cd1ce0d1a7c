/*
 * Checks the extensions' start and end in steps: a package text is loaded, Extension_Prepare loads
 * its libraries and builds tables indexed by function id, and Extension_RunInit and
 * Extension_RunFinal then call the functions the extension files name. The tests read the outcome
 * from Extensions(), whose libraryIndex leads on to DLL_GetFunction, and from the captured
 * consoles. The libraries have to be in the game folder before Extension_Prepare, so the fixture
 * puts them there in SetUp.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/script_fixture.h"
#include "foundation/text/console.h"
#include "support/console_capture.h"
#include "support/vm_fixture.h"
#include "system/extensions/extension_functions.h"
#include "system/extensions/extension_lifetime.h"
#include "system/extensions/external_fixture.h"

// The extensions' tables and their initialisation and final runs in the test process, over
// tests/packages/extension_lifetime.kpk (its header says what each package holds) with copies of
// the external test library in the game folder.

namespace {

// One library under three file names: the exports are the same, but the loader sees separate
// modules, so the module comparisons tell which file a function came from.
class ExtensionLifetime : public ExternalFixture {
protected:
    void SetUp() override {
        ExternalFixture::SetUp();
        for (const char* name : {"first.dll", "more.dll", "later.dll"}) Install(name);
    }
};

TEST_F(ExtensionLifetime, PreparingBuildsTheIdTables) {
    LoadedPackage package(ReadSource("tests/packages/extension_lifetime.kpk"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ConsoleCapture consoles;
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_EQ(consoles.Error(), "") << "no library failed to load: the script file and the reserved package load none";
    const ExtensionState& state = Extensions();
    EXPECT_EQ(state.highestId, 7) << "the reserved package's id 9 does not count";
    // The table is one longer than the highest id, so an id is its own index: 7 gives entries 0 to
    // 7.
    ASSERT_EQ(state.kinds.size(), 8u);
    const int32_t kinds[] = {-1, 0, 0, 0, 0, 0, 0, -1};
    for (size_t id = 0; id < 8; ++id) EXPECT_EQ(state.kinds[id], kinds[id]) << "id " << id;
    EXPECT_EQ(state.libraryIndex[0], -1);
    EXPECT_EQ(state.libraryIndex[7], -1) << "a script file's function is not defined";
    // The later package's definition of id 5 decides.
    ASSERT_GE(state.libraryIndex[5], 0);
    EXPECT_STREQ(DLL_GetFunction(state.libraryIndex[5])->m_exportName, "say_4");
    // first.dll is listed twice in "First" and once in "Later": one module for all of them.
    EXPECT_EQ(DLL_GetFunction(state.libraryIndex[4])->m_module, DLL_GetFunction(state.libraryIndex[1])->m_module);
    EXPECT_EQ(DLL_GetFunction(state.libraryIndex[5])->m_module, DLL_GetFunction(state.libraryIndex[1])->m_module);
    EXPECT_NE(DLL_GetFunction(state.libraryIndex[6])->m_module, DLL_GetFunction(state.libraryIndex[1])->m_module);
    // Every function of a library file knows its package.
    const CExtensionPackage* first = Extension_GetPackage(0);
    EXPECT_EQ(first->m_files[0]->m_functions[0]->m_package, first);

    std::vector<RValue> arguments = {Number(1.5), Number(2), String("abc"), String("de")};
    RValue result;
    RValue_InitUndefined(&result);
    // FUNCTION_EXTENSION_BASE is added to the id here, while Extension_CallFunction below takes
    // the bare id.
    EXPECT_TRUE(Extension_CallById(nullptr, nullptr, FUNCTION_EXTENSION_BASE + 3, 4, arguments.data(), &result));
    EXPECT_EQ(Describe(result), "number 8.5");
    // Back to undefined so that a refused call that wrote something would show. Ids 0 and 7 are in
    // the table without a library function; -1, 8 and 9 lie outside it.
    RValue_SetUndefined(&result);
    for (int32_t id : {-1, 0, 7, 8, 9}) {
        EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, id, 0, nullptr, &result)) << id;
        EXPECT_EQ(Describe(result), "undefined");
    }
    for (RValue& argument : arguments) RValue_SetUndefined(&argument);
}

TEST_F(ExtensionLifetime, InitialisationAndFinalFunctionsRun) {
    LoadedPackage package(ReadSource("tests/packages/extension_lifetime.kpk"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    ASSERT_TRUE(Extension_Prepare());
    ConsoleCapture consoles;
    EXPECT_TRUE(Extension_RunInit());
    // Take also empties the capture, so the comparison after the final run sees that run's two
    // lines alone.
    EXPECT_EQ(consoles.Take(&ErrorConsole), "vtl file init\ncorvel init\n");
    EXPECT_TRUE(Extension_RunFinal());
    EXPECT_EQ(consoles.Take(&ErrorConsole), "vtl file final\ncorvel final\n");
}

TEST_F(ExtensionLifetime, NamesThatNameNothingAreReported) {
    struct Case {
        const char* from;
        const char* to;
        bool (*run)();
        const char* message;
    };
    const Case cases[] = {
        {"init \"more_init\"", "init \"no_such_init\"", Extension_RunInit, "Could not locate initialization function no_such_init"},
        {"final \"more_final\"", "final \"no_such_final\"", Extension_RunFinal,
         "Could not locate finalization function no_such_final"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string source = ReadSource("tests/packages/extension_lifetime.kpk");
        // The find must succeed: replace throws on npos, so a renamed function in the package text
        // stops the test instead of leaving the case unchanged.
        source.replace(source.find(c.from), std::strlen(c.from), c.to);
        LoadedPackage package(source);
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        package.Prepare();
        ASSERT_TRUE(Extension_Prepare());
        ConsoleCapture consoles;
        // The run raises an error instead of returning false, and RaisedMessage gives its text
        // back.
        EXPECT_EQ(RaisedMessage([&] { c.run(); }), c.message);
        EXPECT_EQ(consoles.Error().find("vtl file"), std::string::npos) << "the files after it are not run";
    }
}

// A game without extension packages: one-entry tables, nothing to run.
TEST_F(ExtensionLifetime, AGameWithoutExtensions) {
    LoadedPackage package(ReadSource("tests/packages/async_group.kpk"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_TRUE(Extension_Prepare());
    EXPECT_EQ(Extensions().highestId, 0);
    // Entry 0 exists even so, because the size is the highest id plus one.
    EXPECT_EQ(Extensions().kinds.size(), 1u);
    EXPECT_EQ(Extensions().libraryIndex[0], -1);
    EXPECT_TRUE(Extension_RunInit());
    EXPECT_TRUE(Extension_RunFinal());
    EXPECT_EQ(DLL_Count(), 0);
}

} // namespace
