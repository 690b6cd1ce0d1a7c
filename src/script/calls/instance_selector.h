#pragma once

#include <cstdint>

// Instance selectors of a variable access or a target: 0 to 99999 an object index, from
// SELECTOR_FIRST_INSTANCE_ID on an instance id, and the negative ones.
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
    SELECTOR_FIRST_INSTANCE_ID = 100000,
};
