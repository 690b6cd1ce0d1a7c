/*
 * Checks that a texture page stored as raw pixels, PNG, "fioq" or "2zoq" is decoded only when its
 * pixels are first needed. The helpers build one small picture in several encodings, and the tests
 * pass the bytes to Texture_CreateFromImageData, look up the device texture by id and read it back
 * with Pixels, which is what sets off the decode. The last test sends its pages through the
 * package builder and loader instead. The device has to be made before a texture is created or a
 * package loaded.
 */
#include <gtest/gtest.h>

#include <bzlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/png_reader.h"
#include "assets/textures/device_texture.h"
#include "assets/textures/page_image.h"
#include "assets/textures/texture_pages.h"
#include "assets/textures/texture_table.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/textures/texture_create.h"
#include "packbuilder/source.h"
#include "support/console_capture.h"
#include "support/gl_device_fixture.h"
#include "support/package_fixture.h"

namespace {

using PageTextures = GlDeviceTest;

// A file that cannot be opened fails the expectation but still returns an empty vector, so the
// calling test carries on.
std::vector<uint8_t> ImageFixture(const std::string& name) {
    std::ifstream in(SourcePath("tests/graphics/images/" + name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first: 0x01020304 is appended as 04 03 02 01.
void PutU32(std::vector<uint8_t>* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 2 x 2 image in each page form: its "RAW " pixels, and the "fioq" ops that give them.
const std::vector<uint32_t> kQuad = {Rgba(10, 20, 30), Rgba(10, 20, 30), Rgba(11, 21, 31), Rgba(200, 0, 0, 128)};

// Four header words, then one word for each pixel: 16 + 4 * 4 = 32 bytes.
std::vector<uint8_t> RawQuad() {
    std::vector<uint8_t> page;
    PutU32(&page, PAGE_IMAGE_RAW);
    PutU32(&page, 2);
    PutU32(&page, 2);
    PutU32(&page, 0);
    for (uint32_t pixel : kQuad) PutU32(&page, pixel);
    return page;
}

std::vector<uint8_t> FioqQuad() {
    // Width and height take two bytes each here, low byte first. In the ops below, 0x95 is binary
    // 10 01 01 01: a step of 1 for each of R, G and B, taking 10, 20, 30 to 11, 21, 31. Alpha is
    // not given until the last op, so the first three pixels rely on the decoder's starting value.
    std::vector<uint8_t> page = {'f', 'i', 'o', 'q', 2, 0, 2, 0, 0, 0, 0, 0};
    // Set R, G, B; run once; add 1 to each; set all four.
    const uint8_t ops[] = {0xFE, 10, 20, 30, 0x40, 0x95, 0xFF, 200, 0, 0, 128};
    page.insert(page.end(), std::begin(ops), std::end(ops));
    return page;
}

// The bzip2 stream starts at byte 12 and holds the whole "fioq" page, its header included.
std::vector<uint8_t> BzipOf(const std::vector<uint8_t>& fioq) {
    std::vector<uint8_t> out(fioq.size() + 600);
    // Goes in as the room after the header and comes back as the compressed length, which the
    // final resize needs.
    unsigned int size = static_cast<unsigned int>(out.size() - 12);
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 12), &size,
                                       const_cast<char*>(reinterpret_cast<const char*>(fioq.data())),
                                       static_cast<unsigned int>(fioq.size()), 9, 0, 0),
              BZ_OK);
    // The header is copied before the tag is overwritten; the other way round would put "fioq"
    // back.
    std::memcpy(out.data(), fioq.data(), 12);
    std::memcpy(out.data(), "2zoq", 4);
    out.resize(12 + size);
    return out;
}

// The expected pixels come from the same PNG reader, so the PNG case checks the path through the
// device rather than the reader itself.
std::vector<uint32_t> PngPixels(const std::vector<uint8_t>& data) {
    PNGReadState state;
    state.data = data.data();
    state.size = static_cast<uint32_t>(data.size());
    EXPECT_TRUE(ReadPNG(&state));
    // Copied out before the state that owns the pixels is freed.
    std::vector<uint32_t> pixels(state.pixels, state.pixels + static_cast<size_t>(state.width) * state.height);
    PNGReadState_Free(&state);
    return pixels;
}

// Each page form decodes the first time the device needs it and reads back as its image; nothing
// of the decode stays on the CPU side.
TEST_F(PageTextures, EachFormDecodesOnFirstUse) {
    MakeDevice(4, 4, kStartShowOnce);
    const std::vector<uint8_t> png = ImageFixture("rgba8.png");
    const struct {
        const char* name;
        std::vector<uint8_t> page;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"RAW", RawQuad(), kQuad},
        {"fioq", FioqQuad(), kQuad},
        {"2zoq", BzipOf(FioqQuad()), kQuad},
        {"PNG", png, PngPixels(png)},
    };
    for (const auto& c : cases) {
        const int32_t id = Texture_CreateFromImageData(c.page.data(), static_cast<uint32_t>(c.page.size()));
        ASSERT_GE(id, 0) << c.name;
        CDeviceTexture* device = Texture_GetDevice(id);
        EXPECT_EQ(device->objects, nullptr) << c.name << ": nothing decoded at creation";
        std::vector<uint32_t> read = Pixels(device);
        EXPECT_NE(device->objects, nullptr) << c.name;
        EXPECT_EQ(device->cpuPixels, nullptr) << c.name;
        EXPECT_EQ(read, c.pixels) << c.name;
        // Flushed and needed again: decoded again.
        GR_Texture_Flush(device);
        // This passes only if the encoded page outlives the first decode, as no CPU pixels were
        // kept to upload again.
        EXPECT_EQ(Pixels(device), c.pixels) << c.name << " after a flush";
        Texture_Free(id);
    }
}

// A page that does not decode gets no device objects and says so once; it never reaches the
// device.
TEST_F(PageTextures, APageThatDoesNotDecodeDrawsNothing) {
    MakeDevice(4, 4, kStartShowOnce);
    const std::vector<uint8_t> broken = ImageFixture("bad_crc.png");
    const int32_t id = Texture_CreateFromImageData(broken.data(), static_cast<uint32_t>(broken.size()));
    ASSERT_GE(id, 0);
    CDeviceTexture* device = Texture_GetDevice(id);
    EXPECT_EQ(device->width, 37) << "the header reads";
    // Capturing starts after creation, so the exact comparison below covers just what the read
    // prints.
    ConsoleCapture console;
    EXPECT_TRUE(Pixels(device).empty());
    EXPECT_EQ(device->objects, nullptr);
    EXPECT_EQ(console.Output(),
              "ReadPNG :: a PNG error occured\nA texture page could not be decoded (texture " + std::to_string(id) + ")\n");
}

} // namespace

namespace {

// The package's four pages, one of each form, read back from the device as the image the package
// source lists (RRGGBBAA there, words here).
TEST_F(PageTextures, ThePackagesPagesInEachFormReadBackAsTheirImage) {
    MakeDevice(4, 4, kStartShowOnce);
    packbuilder::BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/pages.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    // Two rows of three. The first pixel is FF000080 in the source and the word 0x800000FF here,
    // red in the low byte.
    const std::vector<uint32_t> image = {Rgba(255, 0, 0, 128), Rgba(255, 0, 0, 128), Rgba(10, 20, 30),
                                         0,                    Rgba(10, 20, 30),     Rgba(255, 255, 255)};
    ASSERT_EQ(TexturePages_Count(), 4);
    // Labels for failure messages, in the order of the package's pages.
    const char* forms[] = {"RAW ", "PNG", "fioq", "2zoq"};
    for (int32_t page = 0; page < 4; ++page) {
        CDeviceTexture* device = Texture_GetDevice(TexturePages_Id(page));
        ASSERT_NE(device, nullptr) << forms[page];
        EXPECT_EQ(device->width, 3) << forms[page];
        std::vector<uint32_t> read = Pixels(device);
        EXPECT_EQ(read, image) << forms[page];
    }
}

} // namespace
