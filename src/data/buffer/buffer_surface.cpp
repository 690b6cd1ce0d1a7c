#include "data/buffer/buffer.h"

// Surface pixels move through the graphics layer's surface table. No surface exists until the
// graphics device does, so both transfers find none and leave the buffer as it is; the script
// forms that reach them report that they are not available.

bool IBuffer::GetSurface(int32_t /*surface*/) { return false; }

bool IBuffer::SetSurface(int32_t /*surface*/, int32_t /*offset*/) { return false; }
