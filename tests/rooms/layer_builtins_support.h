#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "rooms/rooms_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/vm_fixture.h"

// Calling the rooms' built-ins from tests: the camera and layer families registered when the table
// lacks them, and what one call gave (`Call`; `Value` for the result of a call that raises nothing).

// An argument: a number or a text.
struct Arg {
    Arg(double number) : text(nullptr), number(number) {}
    Arg(int number) : text(nullptr), number(number) {}
    Arg(const char* text) : text(text), number(0) {}
    const char* text;
    double number;
};

// What a call gave: its result shown ("-1", "\"name\"", "[1, 2]", "true", "undefined"...), the
// output console's text and the runtime error it raised ("" for none).
struct Outcome {
    std::string result;
    std::string console;
    std::string error;
};

inline void RegisterRoomBuiltins() {
    int32_t index;
    if (!Function_Find("camera_create", &index)) RegisterCameraFunctions();
    if (!Function_Find("layer_create", &index)) RegisterLayerFunctions();
}

inline Outcome Call(const char* name, std::initializer_list<Arg> arguments) {
    RegisterRoomBuiltins();
    std::vector<RValue> values;
    for (const Arg& a : arguments) {
        RValue v{};
        if (a.text != nullptr)
            RValue_InitString(&v, a.text);
        else
            v = RValue_Number(a.number);
        values.push_back(v);
    }
    Outcome outcome;
    ConsoleCapture consoles;
    RValue result{};
    RValue_InitUndefined(&result);
    try {
        result = CallBuiltin(name, values);
    } catch (const CVVTLException& error) {
        outcome.error = error.Message();
    }
    outcome.result = ShowValue(result);
    outcome.console = consoles.Output();
    RValue_SetUndefined(&result);
    for (RValue& v : values) RValue_SetUndefined(&v);
    return outcome;
}

inline std::string Value(const char* name, std::initializer_list<Arg> arguments) {
    Outcome outcome = Call(name, arguments);
    EXPECT_EQ(outcome.error, "") << name;
    return outcome.result;
}
