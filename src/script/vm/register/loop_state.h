#pragma once

// The register loop's one record, apart so that the loop's helpers that read its stamp and counts
// can live beside it. (Included by register_loop.cpp alone: what it defines is that unit's own.)

#include <cstdint>

#include "script/vm/register/register_loop.h"

namespace {

// The switch and the forms' stamp, which moves on whenever breakpoints change any bytecode's words
// (never reset: a program built under an older stamp is built again).
struct RegisterFormState {
    int8_t on = -1; // -1: the environment not read yet
    uint32_t stamp = 1;
    RegisterLoopCounts counts;
};
RegisterFormState g_registerForm;

} // namespace
