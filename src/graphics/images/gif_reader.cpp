#include <gif_lib.h>

#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "graphics/device/device_textures.h"
#include "graphics/images/image_readers.h"

namespace {

// The read position and the end of the data, in the handle's user data, so that reads never pass
// the end and the reader needs no global.
struct GifSource {
    const uint8_t* at;
    const uint8_t* end;
};

int ReadFromMemory(GifFileType* file, GifByteType* out, int count) {
    auto* source = static_cast<GifSource*>(file->UserData);
    if (count < 0 || count > source->end - source->at) return 0;
    std::memcpy(out, source->at, static_cast<size_t>(count));
    source->at += count;
    return count;
}

// The transparent index of a graphics-control block among the frame's extension blocks, or -1.
int TransparentIndex(const SavedImage& frame) {
    for (int i = 0; i < frame.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = frame.ExtensionBlocks[i];
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4 && (block.Bytes[0] & 1) != 0)
            return block.Bytes[3];
    }
    return -1;
}

uint32_t* Failed(GifFileType* file) {
    if (file != nullptr) DGifCloseFile(file, nullptr);
    OutputConsole->Output("ReadGIF :: a GIF error occured\n");
    return nullptr;
}

} // namespace

uint32_t* ReadGIF(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (data == nullptr) return Failed(nullptr);
    GifSource source{data, data + size};
    int error = 0;
    GifFileType* file = DGifOpen(&source, ReadFromMemory, &error);
    if (file == nullptr) return Failed(nullptr);
    const int32_t w = file->SWidth, h = file->SHeight;
    // The screen's size is known before any frame is read: one too large is refused first.
    if (w <= 0 || h <= 0 || w > GR_GetMaxTextureSize() || h > GR_GetMaxTextureSize()) return Failed(file);
    if (DGifSlurp(file) != GIF_OK || file->ImageCount < 1) return Failed(file);
    const SavedImage& frame = file->SavedImages[0];
    const ColorMapObject* map = file->SColorMap != nullptr ? file->SColorMap : frame.ImageDesc.ColorMap;
    auto* pixels = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(w) * h * 4));
    *width = w;
    *height = h;
    if (map != nullptr && frame.RasterBits != nullptr) {
        const int transparent = TransparentIndex(frame);
        const GifImageDesc& desc = frame.ImageDesc;
        for (int y = 0; y < desc.Height; ++y) {
            const int64_t screenY = static_cast<int64_t>(desc.Top) + y;
            if (screenY < 0 || screenY >= h) continue;
            for (int x = 0; x < desc.Width; ++x) {
                const int64_t screenX = static_cast<int64_t>(desc.Left) + x;
                if (screenX < 0 || screenX >= w) continue;
                const int index = frame.RasterBits[static_cast<size_t>(y) * desc.Width + x];
                if (index == transparent || index >= map->ColorCount) continue;
                const GifColorType& colour = map->Colors[index];
                pixels[screenY * w + screenX] =
                    uint32_t{colour.Red} | uint32_t{colour.Green} << 8 | uint32_t{colour.Blue} << 16 | 0xFF000000u;
            }
        }
    }
    DGifCloseFile(file, nullptr);
    return pixels;
}
