// Any bytes given to every image decoder (PNG, JPEG, GIF, "fioq" and "2zoq" pages) give either
// nothing or a block of width x height pixels within the largest texture side; no decoder reads
// outside the bytes or writes outside its block, and none loops. The fixtures of the decoder tests
// and a page of each "fioq" form are the seeds.
#include <cstdint>
#include <cstdlib>

#include "assets/png_reader.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/images/image_readers.h"
#include "graphics/textures/qoif_decode.h"

namespace {

// Every pixel read, so that a block shorter than its size shows.
uint32_t Touch(const uint32_t* pixels, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > GR_GetMaxTextureSize() || height > GR_GetMaxTextureSize()) std::abort();
    uint32_t sum = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(width) * height; ++i) sum += pixels[i];
    return sum;
}

void Check(uint32_t* pixels, int32_t width, int32_t height) {
    if (pixels == nullptr) return;
    volatile uint32_t sum = Touch(pixels, width, height);
    (void)sum;
    MemoryManager_Free(pixels);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const auto bytes = static_cast<uint32_t>(size);
    PNGReadState png;
    png.data = data;
    png.size = bytes;
    png.largestSide = GR_GetMaxTextureSize();
    if (ReadPNG(&png)) {
        volatile uint32_t sum = Touch(png.pixels, png.width, png.height);
        (void)sum;
    }
    PNGReadState_Free(&png);
    int32_t width = 0, height = 0;
    uint32_t* pixels = ReadJPEG(data, bytes, &width, &height);
    Check(pixels, width, height);
    pixels = ReadGIF(data, bytes, &width, &height);
    Check(pixels, width, height);
    pixels = DecodeQOIFTexture(data, bytes, &width, &height);
    Check(pixels, width, height);
    return 0;
}
