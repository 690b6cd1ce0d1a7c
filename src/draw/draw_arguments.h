#pragma once

#include <cstdint>

#include "script/builtins/argument_readers.h"

// The short readers the drawing built-ins read their many arguments with: coordinates, sizes,
// scales, angles and alphas as floats, colours as 0xBBGGRR words, flags as bools.
namespace draw_arguments {

inline float F(const RValue* args, int32_t i) { return ArgGetFloat(args, i); }
inline uint32_t C(const RValue* args, int32_t i) { return static_cast<uint32_t>(ArgGetInt32(args, i)); }
inline bool B(const RValue* args, int32_t i) { return ArgGetBool(args, i); }

} // namespace draw_arguments
