#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/run/run_settings.h"
#include "foundation/text/console.h"
#include "game/registrars/game_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_misc.h"
#include "script/builtins/runtime_registrars.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"

namespace {

// Keeps each line the error console is given, apart.
struct Lines final : tagIConsole {
    bool Init() override { return true; }
    void Output(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        char text[8192];
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        lines.emplace_back(text);
    }
    std::vector<std::string> lines;
};

std::vector<std::string> Printed(RValue value) {
    Lines lines;
    tagIConsole* saved = ErrorConsole;
    ErrorConsole = &lines;
    RValue result{};
    RValue_InitUndefined(&result);
    F_ShowDebugMessage(&result, nullptr, nullptr, 1, &value);
    ErrorConsole = saved;
    return lines.lines;
}

TEST(ShowDebugMessage, PrintsTextsAndTheTextFormOfOtherValues) {
    RValue text = String("Hello");
    EXPECT_EQ(Printed(text), std::vector<std::string>{"Hello\n"});
    RValue_SetUndefined(&text);
    // A number that is not whole prints with two decimals.
    EXPECT_EQ(Printed(Number(1.5)), std::vector<std::string>{"1.50\n"});
    EXPECT_EQ(Printed(Number(-3)), std::vector<std::string>{"-3\n"});

    // Past 1024 bytes the text goes out in pieces of 1023 bytes, the last one ending the line.
    const std::string long_text(2500, 'x');
    RValue value = String(long_text.c_str());
    const std::vector<std::string> pieces = Printed(value);
    RValue_SetUndefined(&value);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], std::string(1023, 'x'));
    EXPECT_EQ(pieces[1], std::string(1023, 'x'));
    EXPECT_EQ(pieces[2], std::string(454, 'x') + "\n");
    const std::string exact(1024, 'y');
    value = String(exact.c_str());
    EXPECT_EQ(Printed(value), std::vector<std::string>{exact + "\n"});
    RValue_SetUndefined(&value);
}

TEST(ShowDebugMessage, RunsFromTheGlobalInitialisationCode) {
    LoadedPackage package("code vtl_GlobalScript_hello {\n push.s \"Hello\"\n conv.s.v\n"
                          " call show_debug_message 1\n popz.v\n exit\n}\n"
                          "glob {\n vtl_GlobalScript_hello\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Fixture().Consoles().Clear();
    package.Prepare();
    EXPECT_EQ(package.Errors(), "Hello\n");
}

// The registered counts are not checked at calls: a call that passes fewer values than a routine
// reads (a damaged package) reads the missing ones as undefined, which the argument readers report
// with the built-in's name, and never reads past the values it was given (they sit in a block of
// exactly their size, so the sanitizer build sees any read beyond it).
TEST(MiscBuiltins, MissingArgumentsReadAsUndefined) {
    const struct {
        const char* name;
        std::vector<double> given;
        const char* error;
    } cases[] = {
        {"variable_global_get", {}, "variable_global_get argument 1 incorrect type (undefined) expecting a String (CVQS)"},
        {"variable_instance_get", {-1},
         "variable_instance_get argument 2 incorrect type (undefined) expecting a String (CVQS)"},
        {"variable_struct_set", {-1},
         "variable_struct_set argument 2 incorrect type (undefined) expecting a String (CVQS)"},
        {"debug_event", {}, "debug_event argument 1 incorrect type (undefined) expecting a String (CVQS)"},
        {"game_set_speed", {60}, "game_set_speed argument 2 incorrect type (undefined) expecting a Number (CVQI32)"},
        {"game_get_speed", {}, "game_get_speed argument 1 incorrect type (undefined) expecting a Number (CVQI32)"},
        {"event_perform_async", {1},
         "event_perform_async argument 2 incorrect type (undefined) expecting a Number (CVQI32)"},
        {"date_inc_day", {0}, "date_inc_day argument 2 incorrect type (undefined) expecting a Number (CVQI32)"},
        {"date_create_datetime", {2020, 1, 1, 0, 0},
         "date_create_datetime argument 6 incorrect type (undefined) expecting a Number (CVQI32)"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> arguments;
        for (double n : c.given) arguments.push_back(Number(n));
        EXPECT_EQ(RaisedMessage([&] {
                      RValue result = CallBuiltin(c.name, arguments);
                      RValue_SetUndefined(&result);
                  }),
                  c.error)
            << c.name;
    }
    // Without its argument show_debug_message prints what it reads: undefined.
    ConsoleCapture consoles;
    RValue result = CallBuiltin("show_debug_message", {});
    EXPECT_EQ(RValue_Kind(&result), KIND_UNDEFINED);
    EXPECT_EQ(consoles.Error(), "undefined\n");
}

// The misc family's places and conditions (the external calls are missing in Steam mode, the gif
// and collector names in older packages) stand in the golden order file with every family's; here
// the gif names answer -1 for a recording that does not exist, in the newer format only.
TEST(RegisterMiscFunctions, GifNamesInTheNewerFormatOnly) {
    const bool newer = RunSettings_NewPackageFormat();
    AtScopeEnd restore([newer] {
        RunSettings_SetNewPackageFormat(newer);
        Function_FreeTable();
    });
    for (const bool newerFormat : {false, true}) {
        SCOPED_TRACE(newerFormat);
        RunSettings_SetNewPackageFormat(newerFormat);
        Function_FreeTable();
        RegisterMiscFunctions();
        int32_t index;
        ASSERT_EQ(Function_Find("gif_save", &index), newerFormat);
        if (!newerFormat) continue;
        EXPECT_EQ(CallBuiltinReal("gif_save_buffer", {Number(5)}), -1);
        RValue name = String("never.gif");
        EXPECT_EQ(CallBuiltinError("gif_save", {Number(5), name}), "");
        RValue_Free(&name);
        EXPECT_EQ(CallBuiltinError("gif_open", {Number(4)}), "gif_open: must specify dimensions for gif");
    }
}

} // namespace
