/*
 * Turns the bitmap and gradient fills of vector sprites into textures. Sprite_InitTextures walks
 * the sprite table, Sprite_MakeVectorTextures picks out the bitmaps and gradients that have no
 * texture yet, and the two CSprite builders first produce 32-bit pixels in memory and then create
 * the texture from them. A negative textureId means no texture, so repeating the walk does not
 * rebuild finished ones. When no pixels can be produced, the builders leave the existing texture
 * and size as they were.
 */
#include "draw/sprites/vector_fill_images.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "assets/image_limits.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "foundation/files/byte_stream.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/images/image_readers.h"
#include "graphics/textures/page_decode.h"
#include "graphics/textures/texture_create.h"

namespace {

// Blocks from ReadJPEG and ReadGIF go back through the memory manager, so the default delete of
// unique_ptr would not match.
struct FreeFillBlock {
    void operator()(void* block) const { MemoryManager_Free(block); }
};

// The product is taken in 64 bits so that it cannot wrap before it is compared with the pixel
// limit.
bool SizeFits(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= GR_GetMaxTextureSize() && height <= GR_GetMaxTextureSize() &&
           int64_t{width} * height <= kImageMaxPixels;
}

// Copies a decoder's block of width x height words out, or nothing for a null block.
bool TakeDecoded(uint32_t* block, int32_t width, int32_t height, std::vector<uint32_t>* pixels) {
    // Ownership is taken before the checks so that a block with an unusable size is still freed.
    std::unique_ptr<uint32_t, FreeFillBlock> owned(block);
    if (block == nullptr || width <= 0 || height <= 0) return false;
    pixels->assign(block, block + static_cast<size_t>(width) * static_cast<size_t>(height));
    return true;
}

bool DecodeJpeg(const VectorBitmapBytes& bytes, bool withTables, std::vector<uint32_t>* pixels, int32_t* width,
                int32_t* height) {
    uint32_t* block;
    if (!withTables || bytes.tablesSize == 0) {
        block = ReadJPEG(bytes.data, bytes.dataSize, width, height);
    } else {
        // The reader takes one contiguous buffer, and the shared tables must come before the image
        // data that refers to them.
        std::vector<uint8_t> joined(bytes.tables, bytes.tables + bytes.tablesSize);
        joined.insert(joined.end(), bytes.data, bytes.data + bytes.dataSize);
        block = ReadJPEG(joined.data(), static_cast<uint32_t>(joined.size()), width, height);
    }
    return TakeDecoded(block, *width, *height, pixels);
}

// The alpha plane replaces each pixel's alpha byte only when it inflates to a byte a pixel.
void ApplyAlphaPlane(const VectorBitmapBytes& bytes, std::vector<uint32_t>* pixels) {
    // The length goes into the stream as a signed 32-bit value, so a larger size could not be
    // written.
    if (bytes.alphaSize == 0 || bytes.alphaSize > static_cast<uint32_t>(INT32_MAX)) return;
    CStream source(0);
    source.WriteInteger(static_cast<int32_t>(bytes.alphaSize));
    if (source.WriteBytes(bytes.alpha, bytes.alphaSize) != static_cast<int64_t>(bytes.alphaSize)) return;
    // Writing leaves the position at the end, so the stream is rewound for the inflater to find
    // the length first and then the compressed bytes.
    source.Seek(0, 0);
    std::unique_ptr<CStream> plane(ZDecompressStream(&source));
    // A short plane leaves every pixel's alpha as decoded; surplus bytes in a longer one are
    // ignored.
    if (plane == nullptr || plane->Size() < static_cast<int64_t>(pixels->size())) return;
    const uint8_t* alpha = plane->Data();
    for (size_t i = 0; i < pixels->size(); ++i) {
        (*pixels)[i] = ((*pixels)[i] & 0x00FFFFFFu) | (uint32_t{alpha[i]} << 24);
    }
}

bool DecodePalette(int32_t width, int32_t height, const VectorBitmapBytes& bytes, std::vector<uint32_t>* pixels) {
    // Rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8, so three
    // bytes are skipped after each row.
    const uint64_t stride = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    if (bytes.data == nullptr || stride * static_cast<uint64_t>(height) > bytes.dataSize) return false;
    // Only whole four-byte entries count, so 10 bytes give 2. Without a palette there are none,
    // and the image comes out fully transparent but still succeeds.
    const uint32_t entries = bytes.palette == nullptr ? 0 : bytes.paletteSize / 4;
    pixels->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes.data + stride * static_cast<uint64_t>(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t index = row[x];
            // An index past the palette keeps the zero from the assign above, which is transparent
            // black.
            if (index >= entries) continue;
            uint32_t pixel;
            std::memcpy(&pixel, bytes.palette + index * 4, 4); // R, G, B, A: the texture's order
            (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel;
        }
    }
    return true;
}

bool DecodeWords(int32_t width, int32_t height, const VectorBitmapBytes& bytes, std::vector<uint32_t>* pixels) {
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // Dividing the size rounds down, so 7 bytes hold only one pixel and trailing bytes are
    // ignored.
    if (bytes.data == nullptr || count > bytes.dataSize / 4) return false;
    // Stored R, G, B, A: the texture's own byte order.
    pixels->resize(count);
    std::memcpy(pixels->data(), bytes.data, count * 4);
    return true;
}

int32_t MakeTexture(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    return Texture_CreateFromData(width, height, reinterpret_cast<const uint8_t*>(pixels.data()),
                                  static_cast<uint32_t>(pixels.size() * 4));
}

} // namespace

// Kinds 0 to 4 are compressed and report their own size; the width and height arguments matter
// only for kinds 5 to 9. On failure the pixels are left empty and the decoded size is not written.
bool VectorFill_DecodeBitmap(int32_t kind, int32_t width, int32_t height, const VectorBitmapBytes& bytes,
                             std::vector<uint32_t>* pixels, int32_t* decodedWidth, int32_t* decodedHeight) {
    pixels->clear();
    // Starting at -1 makes the size checks fail if a reader returns without setting a size.
    int32_t w = -1, h = -1;
    bool decoded = false;
    switch (kind) {
    case 0:
    case 1:
    case 2:
        decoded = bytes.data != nullptr && bytes.dataSize > 0 && DecodeJpeg(bytes, kind == 0, pixels, &w, &h);
        if (decoded && kind == 2) ApplyAlphaPlane(bytes, pixels);
        break;
    case 3:
        if (bytes.data != nullptr && bytes.dataSize > 0) {
            const uint32_t* png = DecodePNGTexture(bytes.data, bytes.dataSize, &w, &h, false);
            decoded = png != nullptr && w > 0 && h > 0;
            if (decoded) pixels->assign(png, png + static_cast<size_t>(w) * static_cast<size_t>(h));
            // The pixels have to be copied out before this call releases the decoder's cache. It
            // also runs after a failed decode.
            PNGCache_Free();
        }
        break;
    case 4:
        if (bytes.data != nullptr && bytes.dataSize > 0) {
            uint32_t* block = ReadGIF(bytes.data, bytes.dataSize, &w, &h);
            decoded = TakeDecoded(block, w, h, pixels);
        }
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        w = width;
        h = height;
        // The size check must come first, because both decoders cast the sides to unsigned and
        // allocate from them. Kinds 5 and 8 use a palette; 6, 7 and 9 hold direct colours.
        decoded = SizeFits(w, h) &&
                  (kind == 5 || kind == 8 ? DecodePalette(w, h, bytes, pixels) : DecodeWords(w, h, bytes, pixels));
        break;
    default:
        break;
    }
    if (!decoded) {
        pixels->clear();
        return false;
    }
    *decodedWidth = w;
    *decodedHeight = h;
    return true;
}

bool VectorFill_GradientImage(int32_t kind, const std::vector<VectorGradientStop>& stops,
                              std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
    pixels->clear();
    if (kind == VECTOR_GRADIENT_LINEAR) {
        *width = 256;
        *height = 1;
        for (int32_t i = 0; i < 256; ++i) pixels->push_back(Vector_GradientColourAt(stops, i));
        return true;
    }
    if (kind == VECTOR_GRADIENT_RADIAL) {
        *width = 64;
        *height = 64;
        // The range -31 to 32 gives 64 texels, with the gradient's centre at index 31 on both
        // axes.
        for (int32_t row = -31; row <= 32; ++row) {
            for (int32_t column = -31; column <= 32; ++column) {
                const float distance = std::sqrt(static_cast<float>(row * row + column * column));
                // A distance of 31 maps to position 255, and 15 gives 123 after truncation. The
                // corner at 32, 32 is about 45.25 away and gives 372, so the lookup is also asked
                // for positions beyond 255.
                pixels->push_back(Vector_GradientColourAt(stops, static_cast<int32_t>(distance / 31.0f * 255.0f)));
            }
        }
        return true;
    }
    return false;
}

void CSprite::DecodeVectorBitmapFill(VectorCharacter* bitmap, int32_t kind, int32_t width, int32_t height,
                                     const VectorBitmapBytes& bytes) {
    if (bitmap == nullptr) return;
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!VectorFill_DecodeBitmap(kind, width, height, bytes, &pixels, &w, &h)) return;
    // The old texture is freed only once the new pixels exist. The character then takes the
    // decoded size, which can differ from the one passed in.
    if (bitmap->textureId >= 0) Texture_Free(bitmap->textureId);
    bitmap->textureId = MakeTexture(pixels, w, h);
    bitmap->width = w;
    bitmap->height = h;
}

void CSprite::BuildGradientTexture(VectorFillStyle* gradient) {
    if (gradient == nullptr) return;
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!VectorFill_GradientImage(gradient->gradientKind, gradient->stops, &pixels, &w, &h)) return;
    if (gradient->textureId >= 0) Texture_Free(gradient->textureId);
    gradient->textureId = MakeTexture(pixels, w, h);
}

void Sprite_MakeVectorTextures(CSprite* sprite) {
    if (sprite == nullptr || sprite->m_vectorData == nullptr) return;
    VectorData* vector = sprite->m_vectorData;
    for (VectorCharacter& character : vector->characters) {
        if (character.type == VECTOR_CHARACTER_BITMAP && character.textureId < 0 && !character.data.empty()) {
            // This only borrows pointers into the character's and the sprite's vectors, which must
            // stay unchanged until the decode returns.
            VectorBitmapBytes bytes;
            bytes.data = character.data.data();
            bytes.dataSize = static_cast<uint32_t>(character.data.size());
            bytes.alpha = character.alpha.empty() ? nullptr : character.alpha.data();
            bytes.alphaSize = static_cast<uint32_t>(character.alpha.size());
            bytes.palette = character.palette.empty() ? nullptr : character.palette.data();
            bytes.paletteSize = static_cast<uint32_t>(character.palette.size());
            bytes.tables = vector->jpegTables.empty() ? nullptr : vector->jpegTables.data();
            bytes.tablesSize = static_cast<uint32_t>(vector->jpegTables.size());
            CSprite::DecodeVectorBitmapFill(&character, character.bitmapKind, character.width, character.height, bytes);
        }
        // Fill groups are searched whatever the character's type.
        for (VectorStyleGroup& group : character.groups) {
            for (VectorFillStyle& fill : group.fills) {
                if (fill.type == VECTOR_FILL_GRADIENT && fill.textureId < 0) CSprite::BuildGradientTexture(&fill);
            }
        }
    }
}

// Null entries are passed over by the callee. The graphics device must be ready, since its size
// limit is queried and textures are created here.
void Sprite_InitTextures() {
    for (int32_t index = 0; index < Sprite_Count(); ++index) Sprite_MakeVectorTextures(Sprite_Data(index));
}
