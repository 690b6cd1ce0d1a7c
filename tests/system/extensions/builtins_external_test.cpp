#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

namespace {

// external_define's arguments: library, function, call type, result type, count, then the types.
std::vector<RValue> Definition(int32_t count, std::vector<double> types) {
    std::vector<RValue> arguments = {String("lib"), String("fn"), Number(0), Number(0), Number(count)};
    for (double type : types) arguments.push_back(Number(type));
    return arguments;
}

std::string Raised(const char* name, std::vector<RValue> arguments) {
    std::string message = RaisedMessage([&] {
        RValue result = CallBuiltin(name, arguments);
        RValue_SetUndefined(&result);
    });
    for (RValue& argument : arguments) RValue_SetUndefined(&argument);
    return message;
}

TEST(ExternalCalls, ArgumentsAreCheckedAndNoLibraryIsEverPretendedLoaded) {
    const std::string notLoadable = "external_define() - no native library can be loaded yet";
    struct Case {
        std::vector<RValue> arguments;
        std::string message;
    };
    Case cases[] = {
        {Definition(1, {1}), notLoadable},
        {Definition(5, {0, 0, 0, 0, 0}), notLoadable},
        {Definition(5, {0, 0, 1, 0, 0}), "DLL functions with more than 4 arguments cannot have string arguments"},
        {Definition(4, {1, 1, 1, 1}), notLoadable},
        {Definition(17, std::vector<double>(17, 0)), "DLL functions can have at most 16 arguments"},
        {Definition(2, {0}), "Wrong number of arguments to external_define()"},
        {Definition(0, {0}), "Wrong number of arguments to external_define()"},
        // Short calls are refused before any missing argument is read.
        {{String("lib"), String("fn")}, "Wrong number of arguments to external_define()"},
        {{}, "Wrong number of arguments to external_define()"},
    };
    for (Case& c : cases) {
        const size_t count = c.arguments.size();
        EXPECT_EQ(Raised("external_define", std::move(c.arguments)), c.message) << count << " arguments";
    }

    EXPECT_EQ(Raised("external_call", {Number(0), Number(5)}), "external_call() - no native library can be loaded yet");
    EXPECT_EQ(Raised("external_free", {String("lib")}), "external_free() - no native library can be loaded yet");
    // A negative id (what a failed definition gives) answers -1 without a call.
    for (std::vector<RValue> arguments : {std::vector<RValue>{Number(-1), Number(5)}, std::vector<RValue>{}}) {
        RValue result = CallBuiltin("external_call", arguments);
        EXPECT_EQ(Describe(result), "number -1");
    }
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
        std::vector<RValue> wrong(static_cast<size_t>(c.wanted) + 1, Number(0));
        EXPECT_EQ(Raised(c.name, wrong), c.message);
        // With the right count an unknown package gives undefined, and nothing is reported.
        std::vector<RValue> right;
        for (int32_t i = 0; i < c.wanted; ++i) right.push_back(String("no package"));
        RValue result = CallBuiltin(c.name, right);
        EXPECT_EQ(Describe(result), "undefined") << c.name;
        for (RValue& argument : right) RValue_SetUndefined(&argument);
    }
}

} // namespace
