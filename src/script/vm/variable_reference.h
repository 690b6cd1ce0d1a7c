#pragma once

#include <cstdint>

// The operand of a variable push or pop names the variable and how its instance is found:
//
//   bits 26-0  variable id
//   bit 28     read for writing (a push that starts a nested element write)
//   bit 29     the instance selector is the instruction's bits 15-0; clear: popped from the stack
//   bit 30     100000 is added to the selector (an instance id given as id - 100000)
//   bit 31     no array index; clear: an int32 index is popped (also popped with bits 31 and 28)
inline constexpr uint32_t VARREF_ID_MASK = 0x07FFFFFFu;
inline constexpr uint32_t VARREF_FOR_WRITE = 1u << 28;
inline constexpr uint32_t VARREF_SELECTOR_IN_WORD = 1u << 29;
inline constexpr uint32_t VARREF_INSTANCE_ID = 1u << 30;
inline constexpr uint32_t VARREF_NO_INDEX = 1u << 31;
inline constexpr int32_t VARREF_INSTANCE_ID_BASE = 100000;

// Instance selectors of a variable access or a target: 0 to 99999 an object index, 100000 and
// above an instance id, and these.
enum InstanceSelector : int32_t {
    SELECTOR_SELF = -1,
    SELECTOR_OTHER = -2,
    SELECTOR_ALL = -3,
    SELECTOR_NOONE = -4,
    SELECTOR_GLOBAL = -5,
    SELECTOR_BUILTIN = -6,
    SELECTOR_LOCAL = -7,
    SELECTOR_LOCAL_THEN_SELF = -8,
    SELECTOR_STACK_TARGET = -9,
    SELECTOR_STACK_MEMBER = -10,
    SELECTOR_GLOBAL_SCOPE = -11,
    SELECTOR_LOCAL_SCOPE = -12,
    SELECTOR_ARGUMENT_SCOPE = -13,
    SELECTOR_UNSET = -14,
    SELECTOR_ARGUMENT = -15,
    SELECTOR_STATIC = -16,
};
