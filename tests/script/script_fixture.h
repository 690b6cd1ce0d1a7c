#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/memory/memory_manager.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_container.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "support/gc_checks.h"

// Small helpers shared by the script runtime's tests.

// The global root container, made on first use with the global object that holds it, as the
// package loader makes them.
inline GCObjectContainer* TestGlobalRoots() { return TestGameRoots(); }

// Blocks the memory manager holds for callers: pool elements in use plus large blocks. Sanitizer
// builds have no pools, so every block is a large one there.
inline int64_t LiveHeapBlocks() {
    int64_t count = MemoryManager_GetTotals().largeCount;
    for (uint32_t size : {8u, 16u, 32u, 64u, 128u, 256u, 512u, 16384u}) count += MemoryManager_GetPoolCounts(size).inUse;
    return count;
}

inline RValue Number(double value) { return RValue_Number(value); }

inline RValue String(const char* text) {
    RValue v{};
    RValue_InitString(&v, text);
    return v;
}

inline RValue ObjectValue(CVObjectBase* object) {
    RValue v{};
    v.obj = object;
    v.flags = 0;
    v.kind = KIND_OBJECT;
    return v;
}

// A value of any kind with its 8 payload bytes as given.
inline RValue RawValue(uint32_t kind, int64_t bits) {
    RValue v{};
    v.i64 = bits;
    v.flags = 0;
    v.kind = kind;
    return v;
}

// A bool value holding that double.
inline RValue BoolValue(double stored) {
    RValue v = Number(stored);
    v.kind = KIND_BOOL;
    return v;
}

// A value a test holds, released when the holder goes: a fresh value given to it is taken over, a
// copy of a holder takes a reference of its own.
struct TestValue {
    TestValue() { RValue_InitUndefined(&value); }
    TestValue(const RValue& fresh) : value(fresh) {}
    TestValue(const char* text) : value(String(text)) {}
    TestValue(const std::string& text) : value(String(text.c_str())) {}
    TestValue(double number) : value(Number(number)) {}
    TestValue(int number) : value(Number(number)) {}
    TestValue(bool truth) : value(BoolValue(truth ? 1.0 : 0.0)) {}
    TestValue(const TestValue& other) {
        RValue_InitUndefined(&value);
        RValue_Assign(&value, &other.value);
    }
    TestValue& operator=(const TestValue&) = delete;
    ~TestValue() { RValue_SetUndefined(&value); }
    RValue value{};
};

// Arrays nested `depth` deep, `depth` arrays in all: [ [ ... [ last ] ... ] ]. The caller owns
// the outermost (RValue_SetUndefined lets the whole chain go).
inline RValue NestedArrays(int32_t depth, double last = 1.0) {
    RValue value{};
    CreateArrayOfReals(&value, 1, last);
    for (int32_t level = 1; level < depth; ++level) {
        RValue outer{};
        CreateArrayOfReals(&outer, 0);
        ArrayPushValue(&outer, &value);
        RValue_SetUndefined(&value);
        value = outer;
    }
    return value;
}

// The text of the runtime error the call raises, or "(no error)".
inline std::string RaisedMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const CVVTLException& error) {
        return error.Message();
    }
    return "(no error)";
}

// The runtime error that a reference error nobody catches becomes when it is thrown outside any
// script code (no call stack): the error object shown by its kind and message.
inline std::string UncaughtReferenceError(const std::string& message) {
    return "Unable to find a handler for exception ReferenceError: " + message + "\n\n";
}
