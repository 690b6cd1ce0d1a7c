/*
 * Checks how sprite bitmaps and gradients become 32-bit pixels, and how a vector sprite turns
 * those pixels into textures and later gives them up. Helpers build the inputs in memory: JPEG
 * files through libjpeg, alpha planes through zlib, and byte views over vectors that the test
 * keeps alive. Most tests call the decoder with a kind number, a size and such a view, then
 * compare pixels with a reference or with values worked out by hand. Failure is tested as closely
 * as success, down to which outputs change. The last test runs the whole path: write a block, read
 * it into a sprite, make textures, clear.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/vector_sprite.h"
#include "assets/textures/texture_table.h"
#include "draw/sprites/vector_fill_images.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/images/image_readers.h"
#include "packbuilder/vector_sprite_writer.h"

namespace {

constexpr uint32_t kFillRed = 0xFF0000FFu;  // 0xAABBGGRR
constexpr uint32_t kFillBlue = 0xFFFF0000u;

// An 8 x 8 colour image coded by libjpeg: the whole file, and the same image split into a
// tables-only datastream and an abbreviated image (the shared-tables form).
struct JpegFiles {
    std::vector<uint8_t> whole, tables, image;
};

// Takes ownership of a buffer that jpeg_mem_dest allocated with malloc: the bytes are copied out,
// then the buffer is freed. The caller's pointer dangles afterwards and must be reset before it is
// used again.
std::vector<uint8_t> Take(unsigned char* buffer, unsigned long size) {
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// Leaves the compressor ready for either jpeg_start_compress or jpeg_write_tables. libjpeg keeps
// the addresses passed here and stores the final buffer and size through them when the output
// ends, so errors, buffer and size must live as long as info.
void StartCompress(jpeg_compress_struct* info, jpeg_error_mgr* errors, unsigned char** buffer, unsigned long* size) {
    // The error manager has to be in place before jpeg_create_compress, which reports its own
    // failures through it.
    info->err = jpeg_std_error(errors);
    jpeg_create_compress(info);
    jpeg_mem_dest(info, buffer, size);
    info->image_width = 8;
    info->image_height = 8;
    info->input_components = 3;
    // jpeg_set_defaults derives its settings from the input colour space, so this must be set
    // before that call.
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, 90, TRUE);
}

// Feeds eight rows whose red grows with x, green with y, and blue falls with x, so swapped
// channels or axes would change the decoded image. The values stay within a byte: x * 32 ends at
// 224 and 200 - x * 10 at 130. The finishing call flushes the stream, and only after it are the
// caller's buffer and size final.
void WriteRows(jpeg_compress_struct* info) {
    for (int y = 0; y < 8; ++y) {
        uint8_t row[8 * 3];
        for (int x = 0; x < 8; ++x) {
            row[x * 3] = static_cast<uint8_t>(x * 32);
            row[x * 3 + 1] = static_cast<uint8_t>(y * 32);
            row[x * 3 + 2] = static_cast<uint8_t>(200 - x * 10);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(info, rows, 1);
    }
    jpeg_finish_compress(info);
}

// Encodes the same pixels with the same settings twice, so the split pair must decode to exactly
// what the whole file gives.
JpegFiles MakeJpegs() {
    JpegFiles files;
    {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        StartCompress(&info, &errors, &buffer, &size);
        // TRUE marks every table as unsent, so the file carries its own quantisation and Huffman
        // tables.
        jpeg_start_compress(&info, TRUE);
        WriteRows(&info);
        // Destroying the compressor does not release the memory destination's buffer, which is why
        // Take can still read it on the next line.
        jpeg_destroy_compress(&info);
        files.whole = Take(buffer, size);
    }
    {
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        StartCompress(&info, &errors, &buffer, &size);
        // Writes a datastream holding just the tables and marks them as sent. The later start with
        // FALSE then leaves them out of the image, so this order is what makes the image
        // abbreviated.
        jpeg_write_tables(&info);
        files.tables = Take(buffer, size);
        // Take has freed the first buffer. With a null pointer and zero size jpeg_mem_dest
        // allocates a new one; the old values would make it write into freed memory.
        buffer = nullptr;
        size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        jpeg_start_compress(&info, FALSE);
        WriteRows(&info);
        jpeg_destroy_compress(&info);
        files.image = Take(buffer, size);
    }
    return files;
}

// Gives the reference pixels from the plain JPEG reader. A failed read yields an empty vector,
// which the first test catches by asserting 64 pixels.
std::vector<uint32_t> ReadWhole(const std::vector<uint8_t>& file) {
    int32_t width = 0, height = 0;
    uint32_t* pixels = ReadJPEG(file.data(), static_cast<uint32_t>(file.size()), &width, &height);
    std::vector<uint32_t> result;
    if (pixels != nullptr) result.assign(pixels, pixels + width * height);
    MemoryManager_Free(pixels);
    return result;
}

// Packs bytes as a zlib stream. compressBound gives the worst-case size, compress overwrites it
// with the real one, and the final resize drops the unused tail.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<uint8_t> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, plain.data(), static_cast<uLong>(plain.size())), Z_OK);
    packed.resize(size);
    return packed;
}

// Borrows the vector's memory without copying it, so the vector must outlive the result and must
// not be resized meanwhile. Empty input becomes a null pointer with size 0.
VectorBitmapBytes Bytes(const std::vector<uint8_t>& data) {
    VectorBitmapBytes bytes;
    bytes.data = data.empty() ? nullptr : data.data();
    bytes.dataSize = static_cast<uint32_t>(data.size());
    return bytes;
}

} // namespace

TEST(VectorFillImages, JpegKindsDecodeAsTheWholeFile) {
    const JpegFiles files = MakeJpegs();
    const std::vector<uint32_t> reference = ReadWhole(files.whole);
    ASSERT_EQ(reference.size(), 64u);
    ASSERT_NE(files.image.size(), files.whole.size()); // the split file really lacks its tables

    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    VectorBitmapBytes whole = Bytes(files.whole);
    // The size arguments are 0 because a JPEG carries its own; the decoder reports 8 x 8 from the
    // file.
    ASSERT_TRUE(VectorFill_DecodeBitmap(1, 0, 0, whole, &pixels, &width, &height));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(pixels, reference);

    VectorBitmapBytes split = Bytes(files.image);
    split.tables = files.tables.data();
    split.tablesSize = static_cast<uint32_t>(files.tables.size());
    ASSERT_TRUE(VectorFill_DecodeBitmap(0, 0, 0, split, &pixels, &width, &height));
    EXPECT_EQ(pixels, reference);
    // Without its tables the abbreviated image cannot decode; kind 1 never takes them.
    EXPECT_FALSE(VectorFill_DecodeBitmap(1, 0, 0, split, &pixels, &width, &height));
    // The vector still held the 64 pixels of the previous decode, so this shows that a failure
    // clears old contents.
    EXPECT_TRUE(pixels.empty());
    // A whole file after the tables decodes as itself.
    VectorBitmapBytes wholeAfterTables = whole;
    wholeAfterTables.tables = split.tables;
    wholeAfterTables.tablesSize = split.tablesSize;
    ASSERT_TRUE(VectorFill_DecodeBitmap(0, 0, 0, wholeAfterTables, &pixels, &width, &height));
    EXPECT_EQ(pixels, reference);
}

TEST(VectorFillImages, AlphaPlaneSetsEachPixelsAlpha) {
    const JpegFiles files = MakeJpegs();
    const std::vector<uint32_t> reference = ReadWhole(files.whole);
    std::vector<uint8_t> plane(64);
    // Gives each pixel its own alpha, from 0 up to 63 * 4 = 252, so a shifted or transposed plane
    // would be noticed.
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 4);
    const std::vector<uint8_t> packed = Deflate(plane);
    // A valid stream that inflates to 10 bytes where the 8 x 8 image needs 64.
    const std::vector<uint8_t> shortPlane = Deflate(std::vector<uint8_t>(10, 7));
    std::vector<uint8_t> cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    std::vector<uint8_t> garbage(packed.size(), 0x5A);

    struct Case {
        const char* name;
        const std::vector<uint8_t>* alpha;
        bool planeApplies;
    };
    const Case cases[] = {
        {"a plane of a byte a pixel", &packed, true},
        {"a plane shorter than the pixels", &shortPlane, false},
        {"a plane cut short", &cut, false},
        {"bytes that are not zlib", &garbage, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        VectorBitmapBytes bytes = Bytes(files.whole);
        bytes.alpha = test.alpha->data();
        bytes.alphaSize = static_cast<uint32_t>(test.alpha->size());
        std::vector<uint32_t> pixels;
        int32_t width = 0, height = 0;
        // The decode succeeds in all four cases: a bad plane costs the image its alpha, not its
        // colours.
        ASSERT_TRUE(VectorFill_DecodeBitmap(2, 0, 0, bytes, &pixels, &width, &height));
        ASSERT_EQ(pixels.size(), reference.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Colours must match the reference even where alpha is 0, so they are not multiplied
            // by alpha.
            EXPECT_EQ(pixels[i] & 0x00FFFFFFu, reference[i] & 0x00FFFFFFu) << i;
            // An unusable plane is dropped as a whole, leaving the alpha from the plain decode;
            // even the 10 good bytes of the short plane are not applied.
            const uint32_t alpha = test.planeApplies ? plane[i] : (reference[i] >> 24);
            EXPECT_EQ(pixels[i] >> 24, alpha) << i;
        }
    }
}

TEST(VectorFillImages, PaletteRowsArePaddedToFourBytes) {
    // Three pixels a row, two rows: each row takes 4 bytes; index 3 lies past the palette.
    const std::vector<uint8_t> rows = {0, 1, 2, 0xEE, 2, 3, 0, 0xEE};
    const std::vector<uint8_t> palette = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0};
    for (int32_t kind : {5, 8}) {
        SCOPED_TRACE(kind);
        VectorBitmapBytes bytes = Bytes(rows);
        bytes.palette = palette.data();
        bytes.paletteSize = static_cast<uint32_t>(palette.size());
        std::vector<uint32_t> pixels;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(VectorFill_DecodeBitmap(kind, 3, 2, bytes, &pixels, &width, &height));
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        // Palette entries are red, green, blue, alpha bytes: 10, 20, 30, 255 becomes 0xFF1E140A.
        // The entry with alpha 0 keeps its colour, 0x005A5046, while the index past the palette
        // gives 0.
        const std::vector<uint32_t> expected = {0xFF1E140Au, 0x803C3228u, 0x005A5046u,
                                                0x005A5046u, 0x00000000u, 0xFF1E140Au};
        EXPECT_EQ(pixels, expected);
    }
}

TEST(VectorFillImages, WordPixelsKeepTheirBytes) {
    // Bytes 0..3 are red, green, blue, alpha; extra bytes past width x height words are ignored.
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 99};
    for (int32_t kind : {6, 7, 9}) {
        SCOPED_TRACE(kind);
        std::vector<uint32_t> pixels;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(VectorFill_DecodeBitmap(kind, 2, 2, Bytes(data), &pixels, &width, &height));
        const std::vector<uint32_t> expected = {0x04030201u, 0x08070605u, 0x0C0B0A09u, 0x100F0E0Du};
        EXPECT_EQ(pixels, expected);
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 2);
    }
}

TEST(VectorFillImages, DamagedBitmapsDecodeToNothing) {
    const JpegFiles files = MakeJpegs();
    // These 20 bytes hold the start marker and the JFIF segment that libjpeg writes first, so the
    // cut comes before any table or frame size.
    const std::vector<uint8_t> cutJpeg(files.whole.begin(), files.whole.begin() + 20);
    const std::vector<uint8_t> rows(8, 0); // 3 x 2 palette rows
    const std::vector<uint8_t> rowsShort(11, 0); // 3 x 3 palette rows need 12
    const std::vector<uint8_t> words(16, 1);
    const std::vector<uint8_t> notAnImage = {'n', 'o', 'p', 'e', 0, 1, 2, 3};
    const std::vector<uint8_t> empty;
    const std::vector<uint8_t> palette = {1, 2, 3, 4};
    struct Case {
        const char* name;
        int32_t kind, width, height;
        const std::vector<uint8_t>* data;
    };
    // Two sizes aim at careless arithmetic. 2^20 x 2^20 pixels of 4 bytes is 2^42, which truncates
    // to 0 in 32 bits and would seem to fit. And -2 x -2 is 4 pixels, exactly the 16 bytes
    // supplied, so each side has to be checked, not just the product.
    const Case cases[] = {
        {"a kind above 9", 10, 2, 2, &words},
        {"a negative kind", -1, 2, 2, &words},
        {"JPEG headers only", 1, 0, 0, &cutJpeg},
        {"JPEG bytes that are not an image", 1, 0, 0, &notAnImage},
        {"no JPEG bytes", 1, 0, 0, &empty},
        {"an alpha image without bytes", 2, 0, 0, &empty},
        {"PNG bytes that are not an image", 3, 0, 0, &notAnImage},
        {"GIF bytes that are not an image", 4, 0, 0, &notAnImage},
        {"palette rows one byte short", 5, 3, 3, &rowsShort},
        {"palette rows for a wider image", 8, 5, 2, &rows}, // rows of 8
        {"a palette image without width", 5, 0, 2, &rows},
        {"a palette image of negative height", 5, 3, -2, &rows},
        {"a palette image without rows", 5, 3, 2, &empty},
        {"word pixels one short", 6, 2, 3, &words},
        {"word pixels of a huge image", 9, 1 << 20, 1 << 20, &words},
        {"word pixels of negative width", 7, -2, -2, &words},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        VectorBitmapBytes bytes = Bytes(*test.data);
        bytes.palette = palette.data();
        bytes.paletteSize = static_cast<uint32_t>(palette.size());
        // Starting values that a decode would replace: on failure the pixels must be emptied,
        // while width and height must keep their 77.
        std::vector<uint32_t> pixels = {1, 2};
        int32_t width = 77, height = 77;
        EXPECT_FALSE(VectorFill_DecodeBitmap(test.kind, test.width, test.height, bytes, &pixels, &width, &height));
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(width, 77);
        EXPECT_EQ(height, 77);
        // The character keeps no texture and its given size.
        VectorCharacter bitmap;
        bitmap.type = VECTOR_CHARACTER_BITMAP;
        bitmap.width = 3;
        bitmap.height = 4;
        // Runs the same bad input through the sprite's own entry point, where failure shows as a
        // textureId of -1 and an unchanged 3 x 4 size.
        CSprite::DecodeVectorBitmapFill(&bitmap, test.kind, test.width, test.height, bytes);
        EXPECT_EQ(bitmap.textureId, -1);
        EXPECT_EQ(bitmap.width, 3);
        EXPECT_EQ(bitmap.height, 4);
    }
}

TEST(VectorFillImages, GradientImagesFollowTheStops) {
    const std::vector<VectorGradientStop> stops = {{0, kFillRed}, {255, kFillBlue}};
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;

    ASSERT_TRUE(VectorFill_GradientImage(VECTOR_GRADIENT_LINEAR, stops, &pixels, &width, &height));
    ASSERT_EQ(width, 256);
    ASSERT_EQ(height, 1);
    ASSERT_EQ(pixels.size(), 256u);
    // The linear image is one row with a texel for each ratio from 0 to 255.
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(pixels[i], CSprite::GradientColourAt(stops, i)) << i;
    // Pins the rounding of the blend. Exact mixing at 128 of 255 would give red 127, blue 128 and
    // alpha 255; the expected value has 127, 127 and 254.
    EXPECT_EQ(pixels[128], 0xFE7F007Fu);

    ASSERT_TRUE(VectorFill_GradientImage(VECTOR_GRADIENT_RADIAL, stops, &pixels, &width, &height));
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 64);
    ASSERT_EQ(pixels.size(), 64u * 64u);
    struct Texel {
        int32_t row, column; // counted from -31
        int32_t ratio;
    };
    // The ratio is the distance from the centre over 31, times 255, cut to a whole number and
    // capped at 255. For 3, 4 the distance is 5, giving 41.
    const Texel texels[] = {
        {0, 0, 0},     // the centre
        {31, 31, 255}, // 360 clamped
        {-31, 0, 255}, // a distance of 31
        {0, 1, 8},     // 1 / 31 x 255 = 8.2
        {3, 4, 41},    // 5 / 31 x 255 = 41.1
        {32, 32, 255},
    };
    for (const Texel& texel : texels) {
        SCOPED_TRACE(testing::Message() << texel.row << ", " << texel.column);
        // Offset -31 maps to index 0 and 32 to index 63, so the centre is texel 31, 31, at 31 * 64
        // + 31 = 2015. The image reaches one texel further on the positive side.
        const size_t at = static_cast<size_t>(texel.row + 31) * 64 + static_cast<size_t>(texel.column + 31);
        EXPECT_EQ(pixels[at], CSprite::GradientColourAt(stops, texel.ratio));
    }

    // Other kinds have no image, and the fill keeps no texture.
    EXPECT_FALSE(VectorFill_GradientImage(2, stops, &pixels, &width, &height));
    EXPECT_TRUE(pixels.empty());
    VectorFillStyle fill;
    fill.type = VECTOR_FILL_GRADIENT;
    fill.gradientKind = -1;
    fill.stops = stops;
    CSprite::BuildGradientTexture(&fill);
    EXPECT_EQ(fill.textureId, -1);
}

// A vector sprite's records get their images once the device is there: each inline bitmap and
// each gradient with an image has a texture of its size; the sprite frees them with its records.
TEST(VectorFillImages, VectorSpritesMakeTheirTextures) {
    packbuilder::VectorSpriteSource source;
    source.version = 6;
    source.bounds[1] = 20.0f;
    source.bounds[3] = 20.0f;
    source.frames.emplace_back();
    packbuilder::VectorCharacterSource bitmap;
    bitmap.type = VECTOR_CHARACTER_BITMAP;
    bitmap.id = 1;
    bitmap.bitmapKind = 5;
    bitmap.width = 3;
    bitmap.height = 2;
    // Two rows of three indices, each padded to 4 bytes: 0, 1, 0 and 1, 0, 1. The palette below
    // has two colours.
    bitmap.data = {0, 1, 0, 0, 1, 0, 1, 0};
    bitmap.palette = {255, 0, 0, 255, 0, 0, 255, 255};
    packbuilder::VectorCharacterSource broken = bitmap;
    broken.id = 2;
    // Two padded rows need 8 bytes, so 7 cannot decode. The block must still be written and read
    // without error; only this character ends up without a texture.
    broken.data.resize(7); // a row short
    packbuilder::VectorCharacterSource shape;
    shape.id = 3;
    shape.groups.emplace_back();
    // Kinds 0 and 1 get the 256 x 1 and 64 x 64 images; 7 has no image, so its fill must stay at
    // -1.
    for (int32_t kind : {0, 1, 7}) {
        packbuilder::VectorFillSource fill;
        fill.type = VECTOR_FILL_GRADIENT;
        fill.gradientKind = kind;
        fill.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
        shape.groups[0].fills.push_back(fill);
    }
    source.characters = {bitmap, broken, shape};
    packbuilder::ByteBuffer block;
    std::string error;
    ASSERT_TRUE(packbuilder::WriteVectorBlock(source, &block, &error)) << error;

    CSprite sprite;
    ASSERT_TRUE(sprite.ReadVectorData(block.Data().data(), block.Size(), 0, 0, &error)) << error;
    Sprite_MakeVectorTextures(&sprite);
    // Refers to data the sprite owns, so it is not used after Clear below.
    const VectorData& vector = *sprite.m_vectorData;
    ASSERT_EQ(vector.characters.size(), 3u);
    struct Expected {
        int32_t textureId; // -1 for none, else any
        int32_t width, height; // the device's size, 0 where it may round up
    };
    // The ids are copied here, after the first pass, which lets the later checks compare against
    // them.
    const std::vector<std::pair<int32_t, Expected>> textures = {
        {vector.characters[0].textureId, {0, 0, 0}},
        {vector.characters[1].textureId, {-1, 0, 0}},
        {vector.characters[2].groups[0].fills[0].textureId, {0, 256, 1}},
        {vector.characters[2].groups[0].fills[1].textureId, {0, 64, 64}},
        {vector.characters[2].groups[0].fills[2].textureId, {-1, 0, 0}},
    };
    std::vector<int32_t> made;
    for (size_t i = 0; i < textures.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& [id, expected] = textures[i];
        if (expected.textureId < 0) {
            EXPECT_EQ(id, -1);
            continue;
        }
        ASSERT_GE(id, 0);
        ASSERT_TRUE(Texture_Exists(id));
        // Ids are kept in table order, so made[0] belongs to the first bitmap character; the
        // second-pass check relies on that.
        made.push_back(id);
        if (expected.width == 0) continue;
        int32_t width = 0, height = 0;
        ASSERT_TRUE(Texture_GetSize(id, &width, &height));
        EXPECT_EQ(width, expected.width);
        EXPECT_EQ(height, expected.height);
    }
    EXPECT_EQ(vector.characters[0].width, 3);
    EXPECT_EQ(vector.characters[0].height, 2);
    // A second pass keeps the textures it has.
    Sprite_MakeVectorTextures(&sprite);
    EXPECT_EQ(vector.characters[0].textureId, made[0]);
    sprite.Clear();
    // Works from the copied ids, since the records that held them are gone once the sprite is
    // cleared.
    for (int32_t id : made) EXPECT_FALSE(Texture_Exists(id)) << id;
}
