#pragma once

#include <cstdint>

// The ACRV chunk's reader: every curve of the package into the curve table, curve i of the chunk in
// slot i, marked as the package's own. False (reported as a damaged package) when an offset, count
// or text would lead outside the chunk or the package.
bool AnimCurve_Load(uint8_t* body, uint32_t length, uint8_t* image);
