#pragma once

#include <cstdint>

class CVObjectBase;
class RefDynamicArrayOfRValue;

// The last out-of-range element access, for the caller's message.
struct ArrayIndexErrorRecord {
    uint8_t set;
    int32_t index;
    int32_t length; // 0 when the container was not an array
};

// What the code around a variable or element access reads and writes, in one record beside the
// interpreter's (`g_VM`): it runs on the main thread only. `AccessState_Reset` puts it back when
// the package goes (nothing runs then); the game's options set copy-on-write again as the next
// package loads.
struct AccessState {
    // The self of the running code: the owner that copy-on-write compares, set on every call and
    // restored on every return. Arrays reached without an owner take it.
    intptr_t CurrentArrayOwner = 0;
    // The game option that switches copy-on-write on (off until the options say otherwise).
    bool ArrayCopyOnWrite = false;
    // What the last read left for its caller's message: an element out of range, a name not found.
    ArrayIndexErrorRecord ArrayIndexError{};
    uint8_t VariableNotFound = 0;
    // The object whose member the current variable access works on; an element access that makes
    // an array inside that member runs the write barrier with it (or the global object when null).
    CVObjectBase* VariableAccessObject = nullptr;
    // The array holding the element slot that the last read for writing returned.
    RefDynamicArrayOfRValue* ElementSlotArray = nullptr;
};
extern AccessState g_Access;
void AccessState_Reset();

// A read that found its value clears what a failed read leaves for the caller's message.
[[gnu::always_inline]] inline void AccessState_ReadFound() {
    g_Access.ArrayIndexError.set = 0;
    g_Access.VariableNotFound = 0;
}
