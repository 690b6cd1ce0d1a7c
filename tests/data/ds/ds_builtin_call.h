#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/ds/ds_kind.h"
#include "data/ds/register_ds_functions.h"
#include "ds_fixture.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/scratch_arena.h"

// Calls data-structure built-ins the way the interpreter does: looked up by name in the built-in
// table, with the result preset to undefined and the built-in's name current for the readers.

// Registers the family unless the table has it (it goes with the package after every test).
inline void EnsureDsBuiltins() {
    int32_t index;
    if (!Function_Find("ds_map_create", &index)) RegisterDataStructureFunctions();
}

// What a call gave: its result (owned, released with the outcome) and the message of the runtime
// error it raised, "" when none. After an error the result is what the built-in had set before
// the report, which is what it returns with when errors are only recorded. An object or array
// result stays alive while the outcome holds it, as a script variable would keep it.
struct Outcome {
    RValue value{};
    std::string error;

    Outcome() { RValue_InitUndefined(&value); }
    Outcome(Outcome&& other) noexcept : value(other.value), error(std::move(other.error)) {
        RValue_InitUndefined(&other.value);
    }
    Outcome& operator=(Outcome&& other) noexcept {
        if (this != &other) {
            Drop();
            value = other.value;
            RValue_InitUndefined(&other.value);
            error = std::move(other.error);
        }
        return *this;
    }
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;
    ~Outcome() { Drop(); }

    void Hold() { TestHoldValue(&value); }
    void Drop() {
        TestReleaseValue(&value);
        RValue_SetUndefined(&value);
    }

    uint32_t Kind() const { return RValue_Kind(&value); }
    bool Undefined() const { return Kind() == KIND_UNDEFINED; }
    // The number a real result holds; NaN for any other kind, so that a wrong kind fails a test.
    double Real() const { return value.kind == KIND_NUMBER ? value.real : NAN; }
    std::string Text() const { return TextOf(&value); }
};

// Calls the named built-in with the arguments, which it takes over and releases afterwards.
inline Outcome Call(const char* name, std::vector<RValue> args = {}) {
    EnsureDsBuiltins();
    Outcome outcome;
    int32_t index = -1;
    const char* recordName = nullptr;
    BuiltinFn routine = nullptr;
    int32_t count = 0;
    if (!Function_Find(name, &index)) {
        outcome.error = std::string("no built-in named ") + name;
    } else {
        Function_GetInfo(index, &recordName, &routine, &count);
        CurrentBuiltinScope running(recordName);
        try {
            routine(&outcome.value, nullptr, nullptr, static_cast<int32_t>(args.size()),
                    args.empty() ? nullptr : args.data());
        } catch (const CVVTLException& error) {
            outcome.error = error.Message();
        }
        Scratch_Reset();
    }
    for (RValue& arg : args) RValue_SetUndefined(&arg);
    outcome.Hold();
    // Where a game could end its frame: what the structures hold must survive a collection.
    TortureStep();
    return outcome;
}

// The real result of a call that must not raise.
inline double CallReal(const char* name, std::vector<RValue> args = {}) {
    Outcome outcome = Call(name, std::move(args));
    EXPECT_EQ(outcome.error, "") << name;
    return outcome.Real();
}

inline int32_t CallIndex(const char* name, std::vector<RValue> args = {}) {
    return static_cast<int32_t>(CallReal(name, std::move(args)));
}

constexpr const char* kBadIndex = "Data structure with index does not exist.";
