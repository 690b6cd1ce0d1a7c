#pragma once

#include <cstdint>

// The call shapes of external functions: one call site per way a native export can take its
// arguments, each a real function-pointer type made at compile time, so that the compiler applies
// the platform's calling convention. Mixed shapes take 0 to 4 arguments, each a double or a text
// pointer; numeric shapes take 5 to 16 doubles; either answers a double or a text pointer.

constexpr int32_t kExternalMostArguments = 16;
constexpr int32_t kExternalMostMixedArguments = 4;
constexpr int32_t kExternalMixedShapes = 62;
constexpr int32_t kExternalNumericShapes = 24;

// What an export answered: the double of a number result, the pointer of a text one.
struct ExternalAnswer {
    double number;
    const char* text;
};

// Calls `entry` with argument a taken from numbers[a] or texts[a], as its shape says.
using ExternalShape = ExternalAnswer (*)(void* entry, const double* numbers, const char* const* texts);

// The signature code of a mixed shape: 1 for a number result or 2 for a text one, plus, for each
// argument a, 10^(a+1) times 1 for a number or 2 for a text (kinds[a] != 0). Two texts then a
// number with a text result give 1222.
int32_t ExternalShape_SignatureCode(int32_t count, const int32_t* kinds, bool textResult);

// The shape of a definition: mixed by its signature code for 0 to 4 arguments, numeric by its
// count and result for 5 to 16 (whose kinds must all be numbers); null for any other definition.
ExternalShape ExternalShape_Select(int32_t count, const int32_t* kinds, bool textResult);
