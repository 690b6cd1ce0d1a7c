#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/text/console.h"
#include "script/errors/runtime_error.h"
#include "script/values/value.h"
#include "support/console_capture.h"
#include "system/extension_interface.h"
#include "system/extensions/external_fixture.h"
#include "system/extensions/external_functions.h"
#include "system/extensions/library_errors.h"
#include "system/system_hooks.h"

// Runtime errors raised by engine routines a native library called: held while the library runs
// and raised by the call once it returned, printed when they come from a thread of the library's.

namespace {

class LibraryErrors : public ExternalFixture {
protected:
    void SetUp() override {
        ExternalFixture::SetUp();
        Install("iface.so", "tests/interface_test_library.so");
        const int32_t entry = DLL_Define("iface.dll", "CVExtensionInitialise", 0, 0, nullptr, false);
        ASSERT_GE(entry, 0);
        ASSERT_NE(SystemHooks_Get().fillExtensionInterface, nullptr);
        CVKestleInterface table{};
        SystemHooks_Get().fillExtensionInterface(&table);
        using Entry = void (*)(const CVKestleInterface*, unsigned long);
        reinterpret_cast<Entry>(DLL_GetFunction(entry)->m_entry)(&table, sizeof table);
    }
    static int32_t Define(const char* name, int32_t numbers) {
        const int32_t kinds[] = {0, 0};
        return DLL_Define("iface.dll", name, 0, numbers, kinds, false);
    }
    // The call's answer; `raised` receives the message of the error the call raised, "" for none.
    static double Call(int32_t index, std::vector<RValue> arguments, std::string* raised) {
        RValue result{};
        raised->clear();
        try {
            DLL_Call(nullptr, nullptr, index, static_cast<int32_t>(arguments.size()), arguments.data(), &result);
        } catch (const CVVTLException& error) {
            *raised = error.Message();
        }
        EXPECT_FALSE(LibraryErrors_Holding()) << "nothing stays held after the call";
        EXPECT_FALSE(LibraryErrors_InsideCall());
        return result.real;
    }
};

// The first report reaches the script after the library went on to its end; a second one made
// meanwhile is dropped. The same for the value and argument routines that report.
TEST_F(LibraryErrors, AnErrorRaisedForALibraryIsRaisedAfterItReturned) {
    const int32_t raise = Define("raise_error", 1);
    const int32_t returns = Define("returns_after_error", 0);
    ASSERT_GE(raise, 0);
    ASSERT_GE(returns, 0);
    std::string raised;
    const double before = Call(returns, {}, &raised);
    Call(raise, {RValue_Number(3)}, &raised);
    EXPECT_EQ(raised, "library error 3");
    EXPECT_EQ(Call(returns, {}, &raised), before + 1) << "the library ran to its end";

    struct Case {
        const char* exportName;
        RValue argument;
        const char* message;
    };
    const Case cases[] = {
        {"hash_unset", RValue_Number(0), "HASH argument is unset"},
        {"struct_argument", RValue_Number(2), " argument 1 incorrect type (number) expecting a struct (object)"},
    };
    for (const Case& c : cases) {
        const int32_t index = DLL_Define("iface.dll", c.exportName, 0, 1, nullptr, false);
        ASSERT_GE(index, 0) << c.exportName;
        EXPECT_EQ(DLL_GetFunction(index)->m_form, EXTERNAL_FORM_ENGINE);
        Call(index, {c.argument}, &raised);
        EXPECT_NE(raised.find(c.message), std::string::npos) << c.exportName << ": " << raised;
    }
}

// While errors are captured the report only marks the error, as any report does, and the call
// answers what the library answered.
TEST_F(LibraryErrors, ACapturedErrorIsOnlyMarked) {
    const int32_t raise = Define("raise_error", 1);
    ASSERT_GE(raise, 0);
    std::string raised;
    ErrorCaptureScope capture;
    EXPECT_EQ(Call(raise, {RValue_Number(8)}, &raised), 9);
    EXPECT_EQ(raised, "");
    EXPECT_TRUE(capture.Failed());
}

// A thread of the library's own cannot be given the error: its line is printed and the library
// goes on; the script's call raises nothing.
TEST_F(LibraryErrors, AnErrorFromALibraryThreadIsPrinted) {
    const int32_t raise = Define("raise_from_thread", 1);
    ASSERT_GE(raise, 0);
    ConsoleCapture consoles;
    std::string raised;
    EXPECT_EQ(Call(raise, {RValue_Number(5)}, &raised), 6);
    EXPECT_EQ(raised, "");
    EXPECT_EQ(consoles.Take(&ErrorConsole), "ERROR!!! :: thread error 5\n");
}

} // namespace
