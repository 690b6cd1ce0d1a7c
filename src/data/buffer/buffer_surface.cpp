#include <cstring>

#include "data/buffer/buffer.h"
#include "data/data_hooks.h"

// Surface pixels move through the graphics layer's surface table (data_hooks.h); without it, or
// for a surface that does not exist, both transfers leave the buffer as it is.

bool IBuffer::GetSurface(int32_t surface) {
    const SurfacePixelAccess* access = DataHooks_Get().surfacePixels;
    int32_t width = 0;
    int32_t height = 0;
    if (access == nullptr || !access->size(surface, &width, &height)) return false;
    const std::vector<uint32_t> pixels = access->read(surface);
    if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return true;
    // Row by row, so that a full fixed buffer keeps the rows that fit.
    for (int32_t row = 0; row < height; ++row)
        WriteBytes(BUFFER_U8, pixels.data() + static_cast<size_t>(row) * width, width * 4);
    return true;
}

bool IBuffer::SetSurface(int32_t surface, int32_t offset) {
    const SurfacePixelAccess* access = DataHooks_Get().surfacePixels;
    int32_t width = 0;
    int32_t height = 0;
    if (access == nullptr || !access->size(surface, &width, &height)) return false;
    const int64_t bytes = static_cast<int64_t>(width) * height * 4;
    if (offset < 0 || offset + bytes > size || data == nullptr) return true;
    // The buffer's bytes need not be aligned for 32-bit words.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::memcpy(pixels.data(), data + offset, static_cast<size_t>(bytes));
    access->write(surface, pixels.data());
    return true;
}
