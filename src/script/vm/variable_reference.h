#pragma once

#include <cstdint>

#include "script/calls/instance_selector.h"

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
inline constexpr int32_t VARREF_INSTANCE_ID_BASE = SELECTOR_FIRST_INSTANCE_ID;
