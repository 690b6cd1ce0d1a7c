/*
 * Makes textures, puts their pixels on the device and reads them back. A CDeviceTexture describes
 * a texture, and its device objects come and go separately: GR_Texture_Prepare has SetupD3DTexture
 * make them when they are missing or their mip levels are not as asked, and GR_Texture_Flush drops
 * them again. Pixels come from a page decoded on the spot or from the copy in cpuPixels; a texture
 * with neither becomes a render target. One shared state holds the size limit and the two built-in
 * textures, so GR_UpdateMaxTextureSize has to run before sizes above 2048 can be used for rounded
 * textures.
 */
#include "graphics/device/device_textures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/textures/page_image.h"
#include "assets/textures/texture_debug.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/textures/page_decode.h"
#include "platform/gpu/graphics_device_layer.h"
#include "system/window/error_message_box.h"
#include "system/window/main_window.h"

namespace {

// Serves twice: as the cap on the limit the device reports and as the side above which
// SetupD3DTexture refuses a texture.
constexpr int32_t kLargestSide = 16384;
constexpr int32_t kSmallestMaxSide = 2048;
constexpr int32_t kDefaultTextureSide = 16;

// Owns the two built-in textures. A null pointer means not made yet, which is what the create
// functions test, so whoever frees one must also clear its pointer.
struct DeviceTextureState {
    int32_t maxTextureSize = kSmallestMaxSide;
    CDeviceTexture* defaultTexture = nullptr;
    CDeviceTexture* backbufferTexture = nullptr;
};

DeviceTextureState g_textureState;

// The surface variants share the device format of their plain counterparts. Any other value
// becomes Unknown, which GR_FormatBytesPerPixel answers with 0.
GpuFormat GpuFormatOf(int32_t format) {
    switch (format) {
    case kDeviceFormatRGBA8: return GpuFormat::RGBA8;
    case kDeviceFormatR16F:
    case kDeviceFormatSurfaceR16F: return GpuFormat::R16F;
    case kDeviceFormatR32F:
    case kDeviceFormatSurfaceR32F: return GpuFormat::R32F;
    case kDeviceFormatB5G6R5: return GpuFormat::B5G6R5;
    default: return GpuFormat::Unknown;
    }
}

// Counts the full-size level too: 16 gives 16, 8, 4, 2, 1, so 5 levels, and 5 gives 5, 2, 1, so 3.
int32_t FullChain(int32_t side) {
    int32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

// The next mip level from the one before: each pixel the truncated mean of the 2 x 2 block it
// covers, or of the two pixels along the longer side once the other is 1. 32-bit pixels average
// per byte, R32F pixels as floats.
void HalveLevel(const uint32_t* from, int32_t width, int32_t height, uint32_t* to, bool floats) {
    // Halving rounds down but stops at 1, so 5 x 1 becomes 2 x 1 and the fifth column goes into no
    // block.
    const int32_t newWidth = std::max(1, width / 2), newHeight = std::max(1, height / 2);
    for (int32_t y = 0; y < newHeight; ++y) {
        for (int32_t x = 0; x < newWidth; ++x) {
            // The clamp matters for a side of 1, where x * 2 + 1 would point past the only column.
            const int32_t x0 = std::min(x * 2, width - 1), x1 = std::min(x * 2 + 1, width - 1);
            const int32_t y0 = std::min(y * 2, height - 1), y1 = std::min(y * 2 + 1, height - 1);
            uint32_t pixels[4];
            int32_t count = 0;
            // In a strip one of the coordinate pairs is the same twice, so these two corners are
            // the two neighbours along the longer side.
            if (width == 1 || height == 1) {
                pixels[count++] = from[static_cast<size_t>(y0) * width + x0];
                pixels[count++] = from[static_cast<size_t>(y1) * width + x1];
            } else {
                pixels[count++] = from[static_cast<size_t>(y0) * width + x0];
                pixels[count++] = from[static_cast<size_t>(y0) * width + x1];
                pixels[count++] = from[static_cast<size_t>(y1) * width + x0];
                pixels[count++] = from[static_cast<size_t>(y1) * width + x1];
            }
            uint32_t out = 0;
            if (floats) {
                float sum = 0.0f;
                for (int32_t i = 0; i < count; ++i) {
                    float value;
                    // The bits are copied, not converted, since the 32-bit value already holds a
                    // float.
                    std::memcpy(&value, &pixels[i], 4);
                    sum += value;
                }
                sum /= static_cast<float>(count);
                std::memcpy(&out, &sum, 4);
            } else {
                for (int32_t shift = 0; shift < 32; shift += 8) {
                    uint32_t sum = 0;
                    for (int32_t i = 0; i < count; ++i) sum += (pixels[i] >> shift) & 0xFF;
                    // A mean of bytes stays within 255, so no channel spills into the next: 10,
                    // 11, 11, 11 sum to 43 and give 10.
                    out |= (sum / static_cast<uint32_t>(count)) << shift;
                }
            }
            to[static_cast<size_t>(y) * newWidth + x] = out;
        }
    }
}

} // namespace

int32_t GR_GetMaxTextureSize() { return g_textureState.maxTextureSize; }

void GR_UpdateMaxTextureSize() {
    const int32_t side = GraphicsDeviceLayer_Get()->maxTextureSize();
    // A device that reports 32768 is held to 16384, and one that reports less than 2048 still
    // counts as 2048.
    g_textureState.maxTextureSize = std::clamp(side, kSmallestMaxSide, kLargestSide);
}

// The next power of two, cut off at the limit: 300 gives 512, and with a limit of 2048 a size of
// 5000 gives 2048. Sizes of 1 or less give 1.
int32_t GR_RoundTextureSize(int32_t size) {
    int32_t side = 1;
    while (side < size && side < g_textureState.maxTextureSize) side *= 2;
    return std::min(side, g_textureState.maxTextureSize);
}

int32_t GR_FormatBytesPerPixel(int32_t format) {
    switch (GpuFormatOf(format)) {
    case GpuFormat::RGBA8:
    case GpuFormat::R32F: return 4;
    case GpuFormat::R16F:
    case GpuFormat::B5G6R5: return 2;
    default: return 0;
    }
}

CDeviceTexture* GR_Texture_CreateDevice(int32_t width, int32_t height, int32_t mipLevels, uint32_t createFlags,
                                        int32_t format) {
    // An empty size still answers a texture object, without any of the flags; SetupD3DTexture
    // gives a zero-sided texture no device objects.
    if (width <= 0 || height <= 0) return DeviceTexture_CreateTarget(0, 0, format);
    CDeviceTexture* texture;
    if ((createFlags & TEXTURE_CREATE_TARGET) != 0) {
        // A target keeps its exact size, and only a target can ask for depth.
        texture = DeviceTexture_CreateTarget(width, height, format);
        if ((createFlags & TEXTURE_CREATE_DEPTH) != 0) texture->flags |= DEVICE_TEXTURE_WANTS_DEPTH;
    } else {
        // Sides are rounded up separately within the device limit, such as 300 x 100 to 512 x 128.
        texture = DeviceTexture_CreateCpu(GR_RoundTextureSize(width), GR_RoundTextureSize(height), format);
        texture->mipLevels = mipLevels;
    }
    if ((createFlags & TEXTURE_CREATE_MIPS) != 0) texture->flags |= DEVICE_TEXTURE_MIPS_WANTED;
    if ((createFlags & TEXTURE_CREATE_KEPT) != 0) texture->flags |= DEVICE_TEXTURE_KEPT_ON_FLUSH;
    return texture;
}

CDeviceTexture* GR_Texture_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height,
                                            PageImageInfo* info) {
    CDeviceTexture* texture = GR_Texture_CreateDevice(width, height, 0, 0, kDeviceFormatRGBA8);
    texture->UploadPixels(width, height, pixels);
    // Reports the texture's size rather than the picture's, as the two differ after rounding: 100
    // x 60 pixels end up in 128 x 64.
    if (info != nullptr) *info = PageImageInfo{texture->width, texture->height, 32, 0, kDeviceFormatRGBA8};
    return texture;
}

// Makes the device objects of a texture that has none; with objects present it does nothing, so a
// remake has to release them first. A mipSetting of 1 asks for mip levels, 2 leaves it to the
// texture's own flag, and any other value gives one level.
void SetupD3DTexture(CDeviceTexture* texture, int32_t mipSetting) {
    if (texture == nullptr || texture->objects != nullptr) return;
    if (texture->width > kLargestSide || texture->height > kLargestSide) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                      "maximum allowable dimension (%d)\n",
                      texture->width, texture->height, kLargestSide);
        ShowErrorMessageBox(text);
        return;
    }
    if (texture->width == 0 || texture->height == 0) return;
    // A page is decoded now, and its pixels dropped once they are on the device; one that does not
    // decode gets no device objects and draws as the default texture.
    DecodedPage page;
    if (texture->pageData != nullptr) {
        page = PageDecode(texture);
        if (page.pixels == nullptr) return;
    }
    // For a page, size and format are taken from the decoded result, since decoding can apply a
    // scale.
    const bool isPage = texture->pageData != nullptr;
    const GpuFormat format = GpuFormatOf(isPage ? page.format : texture->format);
    const bool hasPixels = isPage || texture->cpuPixels != nullptr;
    const int32_t pixelWidth = isPage ? page.width : texture->width;
    const int32_t pixelHeight = isPage ? page.height : texture->height;
    const uint32_t* pixels = isPage ? page.pixels : texture->cpuPixels;
    // These are the two formats with 32-bit pixels, the only ones HalveLevel can average.
    const bool mipCapable = hasPixels && (format == GpuFormat::RGBA8 || format == GpuFormat::R32F);
    int32_t levels = 1;
    if (mipCapable && (mipSetting == 1 || (mipSetting == 2 && (texture->flags & DEVICE_TEXTURE_MIPS_WANTED) != 0))) {
        levels = FullChain(std::max(texture->width, texture->height));
        // The texture's mipLevels counts the levels below the full-size one, so 3 allows 4 in all,
        // and 0 sets no limit.
        if (texture->mipLevels > 0) levels = std::min(levels, texture->mipLevels + 1);
    }
    GpuTextureSpec spec;
    spec.width = pixelWidth;
    spec.height = pixelHeight;
    spec.mipLevels = levels;
    spec.format = format;
    // Without pixels to upload, the texture can only be filled by drawing into it.
    spec.renderTarget = !hasPixels;
    spec.depth = spec.renderTarget && (texture->flags & DEVICE_TEXTURE_WANTS_DEPTH) != 0;
    const int32_t samples = GR_D3D_GetMultisampleLevel();
    // The level itself is tested as a bit of the support mask, so level 4 needs the bit of value
    // 4. Otherwise the spec keeps its default sample count.
    if (spec.renderTarget && samples >= 1 && (GR_D3D_GetMultisampleSupport() & static_cast<uint32_t>(samples)) != 0)
        spec.samples = samples;
    GpuTexture* gpu = GraphicsDeviceLayer_Get()->createTexture(spec);
    // Called before the null test, so a failed creation passes through the result check as well.
    GR_D3D_CheckResult("GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    if (gpu == nullptr) {
        // Once a page is decoded, each way out has to release it, this one included.
        PageDecode_Release(&page);
        return;
    }
    // Set only after the device texture exists, so a texture with objects also has a device
    // texture behind it.
    texture->objects = new DeviceTextureObjects{gpu, levels, 0};
    TextureDebug_SetUp(texture);
    if (spec.samples > 1) texture->objects->flags |= DEVICE_OBJECTS_MULTISAMPLED;
    if (mipCapable) texture->objects->flags |= DEVICE_OBJECTS_MIP_CAPABLE;
    // No page can be waiting for release here, as a page counts as having pixels.
    if (!hasPixels) return;
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    layer->uploadTexture(gpu, 0, 0, 0, pixelWidth, pixelHeight, pixels);
    if (levels <= 1) {
        PageDecode_Release(&page);
        return;
    }
    int32_t width = pixelWidth, height = pixelHeight;
    // Two buffers take turns so that a level is never written over the one it is made from: level
    // 1 goes to scratch[1], level 2 reads that and goes to scratch[0], level 3 goes back to
    // scratch[1].
    std::vector<uint32_t> scratch[2];
    const uint32_t* from = pixels;
    for (int32_t level = 1; level < levels && (width > 1 || height > 1); ++level) {
        std::vector<uint32_t>& to = scratch[level & 1];
        to.resize(static_cast<size_t>(std::max(1, width / 2)) * std::max(1, height / 2));
        // Takes the size of the level it reads from, so width and height are halved only after
        // this call.
        HalveLevel(from, width, height, to.data(), format == GpuFormat::R32F);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        layer->uploadTexture(gpu, level, 0, 0, width, height, to.data());
        from = to.data();
    }
    // GR_Texture_Prepare compares this flag with the mip setting to decide on a remake.
    texture->objects->flags |= DEVICE_OBJECTS_MIPS_MADE;
    PageDecode_Release(&page);
}

// Brings the device objects in line with the mip setting and, if asked, resolves a multisampled
// target. A setting of -1 leaves existing mip levels as they are.
void GR_Texture_Prepare(CDeviceTexture* texture, bool resolve, int32_t mipSetting) {
    if (texture == nullptr) return;
    DeviceTextureObjects* objects = texture->objects;
    bool remake = objects == nullptr;
    if (!remake) {
        const bool capable = (objects->flags & DEVICE_OBJECTS_MIP_CAPABLE) != 0;
        const bool made = (objects->flags & DEVICE_OBJECTS_MIPS_MADE) != 0;
        const bool wanted = (texture->flags & DEVICE_TEXTURE_MIPS_WANTED) != 0;
        // Only a texture with pixels can take mips: a render target is never remade for them,
        // which would lose what was drawn into it.
        remake = capable && ((mipSetting == 1 && !made) || (mipSetting == 0 && made) || (mipSetting == 2 && made != wanted));
    }
    if (remake) {
        // The release must come first, because SetupD3DTexture returns at once while objects
        // exist.
        GR_Texture_ReleaseObjects(texture);
        SetupD3DTexture(texture, mipSetting);
    }
    // Read again, since a remake replaces the objects, or leaves null when the setup fails.
    objects = texture->objects;
    if (resolve && objects != nullptr && (objects->flags & DEVICE_OBJECTS_MULTISAMPLED) != 0 &&
        (objects->flags & DEVICE_OBJECTS_UNRESOLVED) != 0) {
        GraphicsDeviceLayer_Get()->resolveTexture(objects->gpu);
        // Cleared so that the next call does not resolve again until the flag is set anew.
        objects->flags &= ~DEVICE_OBJECTS_UNRESOLVED;
    }
}

void GR_Texture_Prefetch(CDeviceTexture* texture) {
    // With -1, missing objects are made with a single level; a later call with setting 1 remakes a
    // mip-capable texture with its chain.
    if (texture != nullptr) GR_Texture_Prepare(texture, true, -1);
}

void GR_Texture_Flush(CDeviceTexture* texture) {
    if (texture == nullptr) return;
    // The batch and the render target binding let go of the texture before its objects disappear.
    // The texture itself stays, and the next GR_Texture_Prepare builds new objects from its page
    // or its pixels; a render target comes back without its drawing.
    VertexBatch_ForgetTexture(texture);
    GR_UnbindRenderTarget(texture);
    GR_Texture_ReleaseObjects(texture);
}

bool GR_Texture_UpdateRegion(CDeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (texture == nullptr || texture->cpuPixels == nullptr) return false;
    // Nothing to upload yet: SetupD3DTexture sends the whole of cpuPixels when it makes the
    // objects, the change included.
    if (texture->objects == nullptr) return true;
    // Clips the region to the texture: x -2 with width 5 leaves columns 0 to 2.
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + width, texture->width), y1 = std::min(y + height, texture->height);
    if (x0 >= texture->width || y0 >= texture->height || x + width < 0 || y + height < 0 || x1 <= x0 || y1 <= y0)
        return true;
    // The rows are packed tightly first, because in cpuPixels they lie a full texture width apart.
    std::vector<uint32_t> rows(static_cast<size_t>(x1 - x0) * (y1 - y0));
    for (int32_t row = y0; row < y1; ++row)
        std::memcpy(rows.data() + static_cast<size_t>(row - y0) * (x1 - x0),
                    texture->cpuPixels + static_cast<size_t>(row) * texture->width + x0, (x1 - x0) * 4u);
    GraphicsDeviceLayer_Get()->uploadTexture(texture->objects->gpu, 0, x0, y0, x1 - x0, y1 - y0, rows.data());
    return true;
}

uint32_t* GR_Texture_ReadPixels(CDeviceTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Drawing still waiting in the batch has to reach the texture before it is read.
    GR_FlushBatch();
    // A rectangle larger than any texture can be is refused before its block is made: a script
    // could ask for any size.
    if (texture == nullptr || width <= 0 || height <= 0 || width > GR_GetMaxTextureSize() ||
        height > GR_GetMaxTextureSize())
        return nullptr;
    // Added in 64 bits, as a large x plus the width could overflow 32.
    const int64_t right = static_cast<int64_t>(x) + width, bottom = static_cast<int64_t>(y) + height;
    // Only the overlap is read. For a texture 10 wide, x 8 with width 5 leaves 10 - 8 = 2 columns,
    // and x -2 with width 5 leaves 5 - 2 = 3.
    const int64_t copyWidth64 = right > texture->width ? texture->width - std::max(x, 0) : width + std::min<int64_t>(x, 0);
    const int64_t copyHeight64 =
        bottom > texture->height ? texture->height - std::max(y, 0) : height + std::min<int64_t>(y, 0);
    if (copyWidth64 <= 0 || copyHeight64 <= 0) return nullptr;
    const int32_t copyWidth = static_cast<int32_t>(copyWidth64), copyHeight = static_cast<int32_t>(copyHeight64);
    GR_Texture_Prepare(texture, true, -1);
    if (texture->objects == nullptr) return nullptr;
    std::vector<uint32_t> read(static_cast<size_t>(copyWidth) * copyHeight);
    if (!GraphicsDeviceLayer_Get()->readTexture(texture->objects->gpu, std::max(x, 0), std::max(y, 0), copyWidth,
                                                copyHeight, read.data()))
        return nullptr;
    GR_D3D_CheckResult("GR_D3D_Context->Map", __FILE__, __LINE__);
    // The block has the size asked for, and what lies outside the texture stays 0. It is made only
    // after the read succeeded, and the caller has to free it through the memory manager.
    auto* block = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(width) * height * 4));
    // Shifts the overlap to its place in the block: with x and y at -2, the first pixel read lands
    // in row 2, column 2.
    for (int32_t row = 0; row < copyHeight; ++row)
        std::memcpy(block + static_cast<size_t>(row - std::min(y, 0)) * width - std::min(x, 0),
                    read.data() + static_cast<size_t>(row) * copyWidth, copyWidth * 4u);
    return block;
}

CDeviceTexture* GR_DefaultTexture() { return g_textureState.defaultTexture; }
CDeviceTexture* GR_BackbufferTexture() { return g_textureState.backbufferTexture; }

// A plain white texture; a second call keeps the one already made.
void GR_CreateDefaultTexture() {
    if (g_textureState.defaultTexture != nullptr) return;
    std::vector<uint32_t> white(kDefaultTextureSide * kDefaultTextureSide, 0xFFFFFFFFu);
    g_textureState.defaultTexture = GR_Texture_CreateFromPixels(white.data(), kDefaultTextureSide, kDefaultTextureSide,
                                                                nullptr);
}

void GR_CreateBackbufferTexture() {
    if (g_textureState.backbufferTexture != nullptr) return;
    int32_t width = 0, height = 0;
    Window_GetBackBufferSize(&width, &height);
    // At least 1 x 1, because an empty size would give a texture that never gets device objects.
    g_textureState.backbufferTexture =
        GR_Texture_CreateDevice(std::max(1, width), std::max(1, height), 0,
                                TEXTURE_CREATE_TARGET | TEXTURE_CREATE_DEPTH | TEXTURE_CREATE_KEPT, kDeviceFormatRGBA8);
}

void GR_FreeBuiltinTextures() {
    GR_Texture_Free(g_textureState.defaultTexture);
    // Cleared at once, or the create function would take the freed texture for a live one.
    g_textureState.defaultTexture = nullptr;
    GR_Texture_Free(g_textureState.backbufferTexture);
    g_textureState.backbufferTexture = nullptr;
}

void GR_RecreateBuiltinTextures() {
    // Freeing comes first, since both create functions return early while their texture exists.
    GR_FreeBuiltinTextures();
    GR_CreateDefaultTexture();
    GR_CreateBackbufferTexture();
}

// Replaces only the back buffer texture, so that it takes the window's present back buffer size;
// the default texture stays.
void GR_RecreateBackbufferTexture() {
    GR_Texture_Free(g_textureState.backbufferTexture);
    g_textureState.backbufferTexture = nullptr;
    GR_CreateBackbufferTexture();
}

void DeviceTextures_Reset() {
    // Has to come before the state is overwritten, which would lose both pointers. Afterwards the
    // size limit is 2048 again until GR_UpdateMaxTextureSize runs.
    GR_FreeBuiltinTextures();
    g_textureState = DeviceTextureState{};
}
