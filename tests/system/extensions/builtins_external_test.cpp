/*
 * Drives the external_define, external_call, external_free and extension_get_option built-ins by
 * name and compares their outcome as text. One helper reduces a call to its error message, the
 * other to a description of its result, and both release the argument values they are given. The
 * library tests install a test library under the name tools.dll first, then rely on definitions
 * being numbered from 0 in the order they succeed. The option test needs no library and checks
 * only argument counts and an unknown package.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/console_capture.h"
#include "support/vm_fixture.h"
#include "system/extensions/external_fixture.h"
#include "system/extensions/external_functions.h"

namespace {

// external_define's arguments: library, function, call type, result type, count, then the types.
std::vector<RValue> Definition(int32_t count, std::vector<double> types, const char* function = "shape_11",
                               double resultType = 0) {
    // The declared count is passed separately from the types so that a case can make them
    // disagree: a count of 2 with one type gives six arguments where seven are needed.
    std::vector<RValue> arguments = {String("tools.dll"), String(function), Number(0), Number(resultType), Number(count)};
    for (double type : types) arguments.push_back(Number(type));
    return arguments;
}

// Takes over the arguments and releases them after the call, whether or not it raised, so callers
// must not release them again. The result is released inside the lambda, which gets that far only
// when the call returns normally.
std::string Raised(const char* name, std::vector<RValue> arguments) {
    std::string message = RaisedMessage([&] {
        RValue result = CallBuiltin(name, arguments);
        RValue_SetUndefined(&result);
    });
    for (RValue& argument : arguments) RValue_SetUndefined(&argument);
    return message;
}

// The answer of a built-in call that raises nothing.
std::string Answer(const char* name, std::vector<RValue> arguments) {
    // Stays empty if the call raises, and the expectation below then fails without ending the
    // test. The description has to be taken before the result is released.
    std::string answer;
    EXPECT_EQ(RaisedMessage([&] {
                  RValue result = CallBuiltin(name, arguments);
                  answer = Describe(result);
                  RValue_SetUndefined(&result);
              }),
              "(no error)")
        << name;
    for (RValue& argument : arguments) RValue_SetUndefined(&argument);
    return answer;
}

using ExternalBuiltins = ExternalFixture;

TEST_F(ExternalBuiltins, DefinitionsAreCheckedBeforeTheLibraryIsLoaded) {
    Install("tools.dll");
    struct Case {
        std::vector<RValue> arguments;
        std::string message; // "(no error)" for a definition that succeeds
    };
    // The first four definitions succeed and the rest are refused, which the count and index
    // checked after the loop depend on. A new succeeding case changes both.
    Case cases[] = {
        {Definition(1, {1}, "shape_21"), "(no error)"},
        {Definition(5, {0, 0, 0, 0, 0}, "numeric_5_1"), "(no error)"},
        {Definition(4, {1, 1, 1, 1}, "shape_22221"), "(no error)"},
        // Any type but 1 is a number.
        {Definition(2, {7, -1}, "shape_111"), "(no error)"},
        {Definition(5, {0, 0, 1, 0, 0}), "DLL functions with more than 4 arguments cannot have string arguments"},
        {Definition(17, std::vector<double>(17, 0)), "DLL functions can have at most 16 arguments"},
        {Definition(2, {0}), "Wrong number of arguments to external_define()"},
        {Definition(0, {0}), "Wrong number of arguments to external_define()"},
        // Short calls are refused before any missing argument is read.
        {{String("lib"), String("fn")}, "Wrong number of arguments to external_define()"},
        {{}, "Wrong number of arguments to external_define()"},
        {Definition(0, {}, "no_such_export"), "Error defining an external function."},
    };
    for (Case& c : cases) {
        // Read before the arguments are moved away, so the failure text can still give their
        // number.
        const size_t count = c.arguments.size();
        EXPECT_EQ(Raised("external_define", std::move(c.arguments)), c.message) << count << " arguments";
    }
    EXPECT_EQ(DLL_Count(), 4);
    // Index 3 is the fourth success, declared with types 7 and -1; its first type was stored as
    // kind 0, a number.
    EXPECT_EQ(DLL_GetFunction(3)->m_argumentKinds[0], 0);
    // The error for a missing library is the same as for a missing export, so the captured console
    // text is what shows that loading was tried and failed.
    ConsoleCapture consoles;
    EXPECT_EQ(Raised("external_define", {String("missing.dll"), String("f"), Number(0), Number(0), Number(0)}),
              "Error defining an external function.");
    EXPECT_NE(consoles.Error().find("LoadLibraryW "), std::string::npos);
    EXPECT_EQ(DLL_Count(), 4);
}

TEST_F(ExternalBuiltins, DefineCallAndFreeTheTestLibrary) {
    Install("tools.dll");
    // Two numbers and two strings returning a number: 1.5 + 2 plus the lengths of "abc" and "de",
    // 3 and 2, gives the 8.5 expected below.
    const std::string add = Answer("external_define", {String("tools.dll"), String("add_lengths"), Number(0), Number(0),
                                                       Number(4), Number(0), Number(0), Number(1), Number(1)});
    const std::string text = Answer("external_define", Definition(1, {0}, "shape_12", 1));
    // The calls below use ids 0 and 1 literally, so the test stops here if either definition got
    // another number.
    ASSERT_EQ(add, "number 0");
    ASSERT_EQ(text, "number 1");
    EXPECT_EQ(Answer("external_call", {Number(0), Number(1.5), Number(2), String("abc"), String("de")}), "number 8.5");
    EXPECT_EQ(Answer("external_call", {Number(1), Number(7)}), "string 7");
    EXPECT_EQ(Answer("external_call", {Number(0), Number(1)}), "number 0") << "a wrong count calls nothing";
    // A negative id (what a failed definition gives) answers -1 without a call.
    EXPECT_EQ(Answer("external_call", {Number(-1), Number(5)}), "number -1");
    EXPECT_EQ(Answer("external_call", {}), "number -1");
    EXPECT_EQ(Answer("external_call", {Number(9)}), "number 0") << "an id without a definition";
    // An index that is no finite number calls nothing, not the first definition it would read as.
    for (double id : {std::nan(""), double{INFINITY}, -double{INFINITY}}) {
        EXPECT_EQ(Raised("external_call", {Number(id), Number(1.5), Number(2), String("abc"), String("de")}),
                  "external_call: the function index " + std::string(std::isnan(id) ? "nan" : id > 0 ? "inf" : "-inf") +
                      " is not a finite number")
            << id;
    }

    // Freeing answers undefined whether or not a library matched, so the call after each free is
    // what shows its effect.
    EXPECT_EQ(Answer("external_free", {String("tools.dll")}), "undefined");
    EXPECT_EQ(Answer("external_call", {Number(1), Number(7)}), "string 7") << "the short name freed nothing";
    // Freeing matches the full path under the game folder. No separator is added here, so the
    // folder string must end with its own.
    const std::string path = std::string(GameSettings_GameFolder()) + "tools.dll";
    EXPECT_EQ(Answer("external_free", {String(path.c_str())}), "undefined");
    EXPECT_EQ(Answer("external_call", {Number(1), Number(7)}), "number 0");
}

TEST(ExtensionOptions, TheArgumentCountIsCheckedFirst) {
    struct Case {
        const char* name;
        int32_t wanted;
        const char* message;
    };
    const Case cases[] = {
        {"extension_get_options", 1, "extension_get_options() - requires one argument to be passed in"},
        {"extension_get_option_count", 1, "extension_get_option_count() - requires one argument to be passed in"},
        {"extension_get_option_names", 1, "extension_get_option_names() - requires one argument to be passed in"},
        {"extension_get_option_value", 2, "extension_get_option_value() - requires two arguments to be passed in"},
    };
    for (const Case& c : cases) {
        // One argument too many, and numbers where the calls below pass strings: getting the count
        // message shows that the count is checked before the types matter.
        std::vector<RValue> wrong(static_cast<size_t>(c.wanted) + 1, Number(0));
        EXPECT_EQ(Raised(c.name, wrong), c.message);
        // With the right count an unknown package gives undefined, and nothing is reported.
        std::vector<RValue> right;
        for (int32_t i = 0; i < c.wanted; ++i) right.push_back(String("no package"));
        // Called directly rather than through a helper, so the string arguments are released by
        // hand below.
        RValue result = CallBuiltin(c.name, right);
        EXPECT_EQ(Describe(result), "undefined") << c.name;
        for (RValue& argument : right) RValue_SetUndefined(&argument);
    }
}

} // namespace
