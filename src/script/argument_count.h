#pragma once

#include <cstdint>

// The interpreter passes a built-in the count of arguments the call site pushed, which may be fewer
// than the built-in reads. Built-ins that read fixed arguments test the count first: fewer than
// `needed` raises "<name> :: takes <needed> arguments" ("1 argument" for one) and answers false,
// so that nothing past the caller's arguments is ever read.
bool Builtin_HasArguments(const char* name, int32_t argumentCount, int32_t needed);
