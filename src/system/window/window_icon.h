#pragma once

#include <cstdint>

// The program's own icon, which the main window carries: 32 by 32 pixels 0xAARRGGBB, row by row.
constexpr int32_t kWindowIconSize = 32;
const uint32_t* WindowIcon_Pixels();
