/*
 * Lets a test call a built-in by name and look at its result or its error. Call registers the file
 * built-ins if needed, runs one and returns a FileCall that owns the result; CallReal and CallText
 * go through it and also expect that no error was raised.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"

// What one call of a file built-in gave: its result (number or text) and the runtime error it
// raised, if any.
struct FileCall {
    RValue value{};
    std::string error;
    FileCall() { RValue_InitUndefined(&value); }
    ~FileCall() { RValue_SetUndefined(&value); }
    // Takes over the value and leaves the other one undefined, so that it is released once.
    FileCall(FileCall&& other) noexcept : value(other.value), error(std::move(other.error)) {
        RValue_InitUndefined(&other.value);
    }
    FileCall(const FileCall&) = delete;
    FileCall& operator=(const FileCall&) = delete;

    // Reads the number field whatever the kind is.
    double Real() const { return value.real; }
    std::string Text() const {
        const char* text = RValue_GetText(&value);
        return text != nullptr ? text : "";
    }
    bool Undefined() const { return RValue_Kind(&value) == KIND_UNDEFINED; }
};

inline void EnsureFileBuiltins() {
    int32_t index = -1;
    // One name stands for the whole set: if it is found, the others count as registered.
    if (!Function_Find("file_bin_open", &index)) RegisterFileFunctions();
}

// Calls the built-in with the arguments (released afterwards).
inline FileCall Call(const char* name, std::vector<RValue> arguments = {}) {
    EnsureFileBuiltins();
    FileCall call;
    try {
        call.value = CallBuiltin(name, arguments);
    } catch (const CVVTLException& error) {
        call.error = error.Message();
    }
    // Reached after an error too, since the catch above ends it.
    for (RValue& argument : arguments) RValue_SetUndefined(&argument);
    return call;
}

inline double CallReal(const char* name, std::vector<RValue> arguments = {}) {
    FileCall call = Call(name, std::move(arguments));
    EXPECT_EQ(call.error, "") << name;
    return call.Real();
}

inline std::string CallText(const char* name, std::vector<RValue> arguments = {}) {
    FileCall call = Call(name, std::move(arguments));
    EXPECT_EQ(call.error, "") << name;
    return call.Text();
}
