#include <gif_lib.h>

#include <cstring>

#include "assets/image_limits.h"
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
    if (w > GR_GetMaxTextureSize() || h > GR_GetMaxTextureSize() || !Image_SizeAllowed(w, h)) return Failed(file);
    // The records are walked up to the first frame only, and its size is checked before its raster
    // is made: a later frame, or a frame far larger than the screen, costs nothing.
    int transparent = -1;
    for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != IMAGE_DESC_RECORD_TYPE;) {
        if (DGifGetRecordType(file, &type) != GIF_OK) return Failed(file);
        if (type == TERMINATE_RECORD_TYPE || type == UNDEFINED_RECORD_TYPE || type == SCREEN_DESC_RECORD_TYPE)
            return Failed(file);
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(file, &code, &block) != GIF_OK) return Failed(file);
        // A graphics-control block: its flags, delay and transparent index, after the length byte.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4) transparent = (block[1] & 1) != 0 ? block[4] : -1;
        while (block != nullptr) {
            if (DGifGetExtensionNext(file, &block) != GIF_OK) return Failed(file);
        }
    }
    if (DGifGetImageDesc(file) != GIF_OK) return Failed(file);
    const GifImageDesc desc = file->Image;
    if (!Image_SizeAllowed(desc.Width, desc.Height)) return Failed(file);
    auto* raster = static_cast<GifByteType*>(MEMORY_ALLOC(static_cast<size_t>(desc.Width) * desc.Height));
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    constexpr int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = desc.Interlace ? kPassStart[pass] : 0, step = desc.Interlace ? kPassStep[pass] : 1;
        for (int y = first; y < desc.Height; y += step) {
            if (DGifGetLine(file, raster + static_cast<size_t>(y) * desc.Width, desc.Width) != GIF_OK) {
                MemoryManager_Free(raster);
                return Failed(file);
            }
        }
    }
    const ColorMapObject* map = file->SColorMap != nullptr ? file->SColorMap : desc.ColorMap;
    auto* pixels = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(w) * h * 4));
    *width = w;
    *height = h;
    if (map != nullptr) {
        for (int y = 0; y < desc.Height; ++y) {
            const int64_t screenY = static_cast<int64_t>(desc.Top) + y;
            if (screenY < 0 || screenY >= h) continue;
            for (int x = 0; x < desc.Width; ++x) {
                const int64_t screenX = static_cast<int64_t>(desc.Left) + x;
                if (screenX < 0 || screenX >= w) continue;
                const int index = raster[static_cast<size_t>(y) * desc.Width + x];
                if (index == transparent || index >= map->ColorCount) continue;
                const GifColorType& colour = map->Colors[index];
                pixels[screenY * w + screenX] =
                    uint32_t{colour.Red} | uint32_t{colour.Green} << 8 | uint32_t{colour.Blue} << 16 | 0xFF000000u;
            }
        }
    }
    MemoryManager_Free(raster);
    DGifCloseFile(file, nullptr);
    return pixels;
}
