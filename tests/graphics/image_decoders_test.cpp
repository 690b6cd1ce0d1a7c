#include <gtest/gtest.h>

#include <bzlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/png_reader.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/images/image_readers.h"
#include "graphics/textures/page_decode.h"
#include "graphics/textures/qoif_decode.h"
#include "packbuilder/qoif_page.h"
#include "platform/gpu/graphics_device_layer.h"
#include "support/console_capture.h"
#include "support/image_bombs.h"
#include "support/package_fixture.h"

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(SourcePath("tests/graphics/images/" + name), std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decoded pixels in a vector; the block freed.
struct Decoded {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    bool ok = false;
};

Decoded FromBlock(uint32_t* block, int32_t width, int32_t height) {
    Decoded decoded;
    decoded.ok = block != nullptr;
    if (block != nullptr) {
        decoded.pixels.assign(block, block + static_cast<size_t>(width) * height);
        decoded.width = width;
        decoded.height = height;
        MemoryManager_Free(block);
    }
    return decoded;
}

Decoded DecodePng(const std::vector<uint8_t>& data) {
    PNGReadState state;
    state.data = data.data();
    state.size = static_cast<uint32_t>(data.size());
    Decoded decoded;
    decoded.ok = ReadPNG(&state);
    if (decoded.ok) {
        decoded.pixels.assign(state.pixels, state.pixels + static_cast<size_t>(state.width) * state.height);
        decoded.width = state.width;
        decoded.height = state.height;
    }
    PNGReadState_Free(&state);
    return decoded;
}

Decoded DecodeJpeg(const std::vector<uint8_t>& data) {
    int32_t w, h;
    uint32_t* block = ReadJPEG(data.data(), static_cast<uint32_t>(data.size()), &w, &h);
    return FromBlock(block, w, h);
}

Decoded DecodeGif(const std::vector<uint8_t>& data) {
    int32_t w, h;
    uint32_t* block = ReadGIF(data.data(), static_cast<uint32_t>(data.size()), &w, &h);
    return FromBlock(block, w, h);
}

Decoded DecodeQoif(const std::vector<uint8_t>& data) {
    int32_t w, h;
    uint32_t* block = DecodeQOIFTexture(data.data(), static_cast<uint32_t>(data.size()), &w, &h);
    return FromBlock(block, w, h);
}

// ImageMagick's pixels as words: from its 8-bit output, or the high bytes of its 16-bit output
// (its own 8-bit reduction rounds, which is not the high byte).
std::vector<uint32_t> Expected(const std::string& name, bool sixteen) {
    const std::vector<uint8_t> bytes = Fixture(name + (sixteen ? ".rgba16" : ".rgba"));
    const size_t stride = sixteen ? 8 : 4;
    std::vector<uint32_t> words(bytes.size() / stride);
    for (size_t i = 0; i < words.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            // 16-bit samples come in the machine's order, low byte first.
            const uint8_t byte = sixteen ? bytes[i * stride + c * 2 + 1] : bytes[i * stride + c];
            words[i] |= uint32_t{byte} << (8 * c);
        }
    }
    return words;
}

// Pixel by pixel; pixels whose alpha is 0 compare by alpha alone; each channel within `tolerance`.
void ExpectPixels(const Decoded& decoded, const std::vector<uint32_t>& expected, int tolerance,
                  const std::string& name) {
    ASSERT_TRUE(decoded.ok) << name;
    ASSERT_EQ(decoded.pixels.size(), expected.size()) << name;
    int32_t wrong = 0;
    for (size_t i = 0; i < expected.size() && wrong < 5; ++i) {
        const uint32_t want = expected[i], got = decoded.pixels[i];
        bool same = true;
        const int channels = (want >> 24) == 0 ? 1 : 4;
        for (int c = 4 - channels; c < 4; ++c) {
            const int a = static_cast<int>((want >> (8 * c)) & 0xFF), b = static_cast<int>((got >> (8 * c)) & 0xFF);
            same = same && std::abs(a - b) <= tolerance;
        }
        if (!same) {
            ++wrong;
            ADD_FAILURE() << name << " pixel " << i << ": " << std::hex << got << ", wanted " << want;
        }
    }
}

// Every PNG colour type at every depth it allows, interlaced and not, with tRNS chunks and one
// pixel; 16-bit channels give their high bytes. The gAMA file gives the pixels of the image without
// the chunk: no gamma is applied.
TEST(ImageDecoders, PngFixturesGiveImageMagicksPixels) {
    const struct {
        const char* name;
        bool sixteen;
    } cases[] = {
        {"grey1", false},     {"grey2", false},      {"grey4", false},       {"grey8", false},
        {"grey16", true},     {"palette1", false},   {"palette2", false},    {"palette4", false},
        {"palette8", false},  {"rgb8", false},       {"rgb16", true},        {"greyalpha8", false},
        {"greyalpha16", true}, {"rgba8", false},     {"rgba16", true},
    };
    for (const auto& c : cases) {
        for (const char* form : {"", "_interlaced"}) {
            const std::string name = std::string(c.name) + form + ".png";
            const Decoded decoded = DecodePng(Fixture(name));
            EXPECT_EQ(decoded.width, 37) << name;
            EXPECT_EQ(decoded.height, 23) << name;
            ExpectPixels(decoded, Expected(name, c.sixteen), 0, name);
        }
    }
    for (const char* name : {"palette_trns.png", "grey_trns.png", "rgb_trns.png", "gamma1.png", "one.png"})
        ExpectPixels(DecodePng(Fixture(name)), Expected(name, false), 0, name);
}

// A palette without tRNS is opaque; with it, each entry keeps its alpha.
TEST(ImageDecoders, PaletteAlphaComesFromTheTrnsChunkAlone) {
    for (const char* name : {"palette4.png", "palette8.png"}) {
        for (uint32_t pixel : DecodePng(Fixture(name)).pixels) ASSERT_EQ(pixel >> 24, 0xFFu) << name;
    }
    const Decoded trns = DecodePng(Fixture("palette_trns.png"));
    ASSERT_TRUE(trns.ok);
    EXPECT_EQ(trns.pixels[1] >> 24, 0x80u);
    EXPECT_EQ(trns.pixels[3] >> 24, 0x40u);
}

// What is not a PNG, a PNG cut short and one whose image data fails its CRC give nothing; only a
// wrong signature says so first.
TEST(ImageDecoders, DamagedPngsGiveNothing) {
    const struct {
        std::vector<uint8_t> data;
        const char* console;
    } cases[] = {
        {{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n'}, "Not a PNG\nReadPNG :: a PNG error occured\n"},
        {Fixture("truncated.png"), "ReadPNG :: a PNG error occured\n"},
        {Fixture("bad_crc.png"), "ReadPNG :: a PNG error occured\n"},
        {{}, "Not a PNG\nReadPNG :: a PNG error occured\n"},
    };
    for (const auto& c : cases) {
        ConsoleCapture console;
        PNGReadState state;
        state.data = c.data.data();
        state.size = static_cast<uint32_t>(c.data.size());
        EXPECT_FALSE(ReadPNG(&state));
        EXPECT_TRUE(state.error);
        EXPECT_EQ(state.pixels, nullptr);
        EXPECT_EQ(console.Output(), c.console);
        PNGReadState_Free(&state);
    }
}

// An image wider or taller than the limit is refused before its pixels are made.
TEST(ImageDecoders, ImagesPastTheLargestSideAreRefused) {
    PNGReadState state;
    const std::vector<uint8_t> data = Fixture("scale1024x512.png");
    state.data = data.data();
    state.size = static_cast<uint32_t>(data.size());
    state.largestSide = 512;
    EXPECT_FALSE(ReadPNG(&state));
    EXPECT_EQ(state.pixels, nullptr);
    PNGReadState_Free(&state);
    state = PNGReadState{};
    state.data = data.data();
    state.size = static_cast<uint32_t>(data.size());
    state.largestSide = 1024;
    EXPECT_TRUE(ReadPNG(&state));
    PNGReadState_Free(&state);
}

// A device whose largest texture side is 16384, for as long as the object lives: each side of a
// 16384 x 16384 image then passes the side checks, and only the pixel count can refuse it.
class LargestTextureSide {
public:
    LargestTextureSide() : m_saved(GraphicsDeviceLayer_Get()), m_layer(*m_saved) {
        m_layer.maxTextureSize = [] { return int32_t{16384}; };
        GraphicsDeviceLayer_Install(&m_layer);
        GR_UpdateMaxTextureSize();
    }
    ~LargestTextureSide() {
        GraphicsDeviceLayer_Install(m_saved);
        GR_UpdateMaxTextureSize();
    }
    LargestTextureSide(const LargestTextureSide&) = delete;
    LargestTextureSide& operator=(const LargestTextureSide&) = delete;

private:
    const GraphicsDeviceLayer* m_saved;
    GraphicsDeviceLayer m_layer;
};

// The fixture with its first SOF frame's height and width (big-endian, after the marker, the
// segment length and the precision) replaced.
std::vector<uint8_t> JpegClaiming(const std::string& name, uint16_t width, uint16_t height) {
    std::vector<uint8_t> data = Fixture(name);
    for (size_t i = 0; i + 8 < data.size(); ++i) {
        if (data[i] != 0xFF || (data[i + 1] != 0xC0 && data[i + 1] != 0xC2)) continue;
        data[i + 5] = static_cast<uint8_t>(height >> 8);
        data[i + 6] = static_cast<uint8_t>(height);
        data[i + 7] = static_cast<uint8_t>(width >> 8);
        data[i + 8] = static_cast<uint8_t>(width);
        break;
    }
    return data;
}

// The fixture with its logical screen's size (bytes 6 to 9) or its first image descriptor's size
// (after the 0x2C that follows the extensions) replaced, little-endian.
std::vector<uint8_t> GifClaiming(const std::string& name, bool screen, uint16_t width, uint16_t height) {
    std::vector<uint8_t> data = Fixture(name);
    size_t at = 6;
    if (!screen) {
        // Past the header, the screen descriptor and its global colour table.
        at = 13 + ((data[10] & 0x80) != 0 ? 3u << ((data[10] & 7) + 1) : 0u);
        while (at < data.size() && data[at] == 0x21) { // extensions: label, then sub-blocks to a 0
            at += 2;
            while (at < data.size() && data[at] != 0) at += data[at] + 1u;
            ++at;
        }
        EXPECT_EQ(data[at], 0x2C) << name;
        at += 5;
    }
    data[at] = static_cast<uint8_t>(width);
    data[at + 1] = static_cast<uint8_t>(width >> 8);
    data[at + 2] = static_cast<uint8_t>(height);
    data[at + 3] = static_cast<uint8_t>(height >> 8);
    return data;
}

// Small files that claim 2^28 pixels and sides the device takes: every decoder refuses them from
// the size in their header, before a pixel is made, so that each costs next to nothing.
TEST(ImageDecoders, ImagesPastThePixelCapAreRefusedFromTheirHeaders) {
    LargestTextureSide device;
    ASSERT_EQ(GR_GetMaxTextureSize(), 16384);
    const std::string bomb = PngBomb(16384);
    std::vector<uint8_t> qoif = {'f', 'i', 'o', 'q', 0x00, 0x40, 0x00, 0x40, 0, 0, 0, 0, 0xFF, 1, 2, 3, 4};
    std::vector<uint8_t> bz2(600);
    {
        const std::vector<uint8_t> inner(qoif);
        unsigned int size = static_cast<unsigned int>(bz2.size() - 12);
        ASSERT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(bz2.data() + 12), &size,
                                           const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                                           static_cast<unsigned int>(inner.size()), 9, 0, 0),
                  BZ_OK);
        const uint8_t header[12] = {'2', 'z', 'o', 'q', 0x00, 0x40, 0x00, 0x40, 0, 0, 0, 0};
        std::memcpy(bz2.data(), header, 12);
        bz2.resize(12 + size);
    }
    const struct {
        const char* name;
        std::function<Decoded()> decode;
    } cases[] = {
        {"PNG", [&] {
             PNGReadState state;
             state.data = reinterpret_cast<const uint8_t*>(bomb.data());
             state.size = static_cast<uint32_t>(bomb.size());
             state.largestSide = 16384;
             Decoded decoded;
             decoded.ok = ReadPNG(&state);
             PNGReadState_Free(&state);
             return decoded;
         }},
        {"JPEG", [] { return DecodeJpeg(JpegClaiming("baseline.jpg", 16384, 16384)); }},
        {"progressive JPEG", [] { return DecodeJpeg(JpegClaiming("progressive.jpg", 16384, 16384)); }},
        {"GIF screen", [] { return DecodeGif(GifClaiming("transparent.gif", true, 16384, 16384)); }},
        {"GIF frame", [] { return DecodeGif(GifClaiming("offset.gif", false, 65535, 65535)); }},
        {"fioq", [&] { return DecodeQoif(qoif); }},
        {"2zoq", [&] { return DecodeQoif(bz2); }},
    };
    ConsoleCapture console;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t peak = PeakResidentKilobytes();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(c.decode().ok);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_LT(PeakResidentKilobytes() - peak, 16 * 1024);
    }
    // The same file at a side of 1024 is a valid image: what refused the large one was its size.
    const std::string small = PngBomb(1024);
    const Decoded decoded = DecodePng(std::vector<uint8_t>(small.begin(), small.end()));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 1024);
    EXPECT_EQ(decoded.pixels, std::vector<uint32_t>(size_t{1024} * 1024, 0xFF000000u));
}

// JPEG within 2 a channel of ImageMagick's pixels (the same library may take another IDCT); a flat
// grey of 0x80 is exactly 0xFF808080.
TEST(ImageDecoders, JpegFixturesGiveImageMagicksPixels) {
    for (const char* name : {"baseline.jpg", "progressive.jpg", "grey.jpg"})
        ExpectPixels(DecodeJpeg(Fixture(name)), Expected(name, false), 2, name);
    const Decoded grey = DecodeJpeg(Fixture("grey80.jpg"));
    ASSERT_TRUE(grey.ok);
    for (uint32_t pixel : grey.pixels) ASSERT_EQ(pixel, 0xFF808080u);
    EXPECT_FALSE(DecodeJpeg({0xFF, 0xD8, 0xFF, 0x00}).ok);
    EXPECT_FALSE(DecodeJpeg({'n', 'o'}).ok);
}

// GIF: the first frame, its transparent index giving alpha 0.
TEST(ImageDecoders, GifFixturesGiveImageMagicksFirstFrame) {
    for (const char* name : {"transparent.gif", "interlaced.gif", "frames.gif"})
        ExpectPixels(DecodeGif(Fixture(name)), Expected(name, false), 0, name);
    const Decoded transparent = DecodeGif(Fixture("transparent.gif"));
    ASSERT_TRUE(transparent.ok);
    EXPECT_EQ(transparent.pixels[4 * 37 + 5] >> 24, 0u) << "inside the transparent rectangle";
    ConsoleCapture console;
    EXPECT_FALSE(DecodeGif({'G', 'I', 'F', '8', '9', 'a'}).ok);
    EXPECT_EQ(console.Output(), "ReadGIF :: a GIF error occured\n");
}

constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

// A frame smaller than the screen lands at its place, the rest 0; a raster index past the colour
// map reads as transparent.
TEST(ImageDecoders, GifFramesArePlacedAndIndexesChecked) {
    const uint32_t map[4] = {Rgba(10, 20, 30), Rgba(200, 100, 50), Rgba(0, 255, 0), Rgba(255, 255, 255)};
    const int raster[2][3] = {{0, 1, 2}, {2, 1, 3}};
    std::vector<uint32_t> screen(8 * 6, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) screen[(1 + y) * 8 + 2 + x] = map[raster[y][x]];
    const Decoded offset = DecodeGif(Fixture("offset.gif"));
    ASSERT_TRUE(offset.ok);
    EXPECT_EQ(offset.width, 8);
    EXPECT_EQ(offset.pixels, screen);

    const Decoded outside = DecodeGif(Fixture("outside.gif"));
    ASSERT_TRUE(outside.ok);
    const std::vector<uint32_t> expected = {map[0], map[1], 0, 0, map[1], map[0]};
    EXPECT_EQ(outside.pixels, expected);
}

// Every prefix of every fixture gives pixels or nothing, and never reads past its end (the
// sanitizer build sees each prefix in a block of its own size).
TEST(ImageDecoders, EveryPrefixGivesPixelsOrNothing) {
    const char* names[] = {"rgb8.png", "palette_trns.png", "grey4_interlaced.png", "rgba16_interlaced.png",
                           "baseline.jpg", "progressive.jpg", "grey.jpg", "transparent.gif", "interlaced.gif",
                           "frames.gif", "offset.gif", "outside.gif"};
    ConsoleCapture console;
    for (const char* name : names) {
        const std::vector<uint8_t> whole = Fixture(name);
        for (size_t length = 0; length < whole.size(); ++length) {
            const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            const std::string kind = name;
            Decoded decoded = kind.ends_with(".png") ? DecodePng(prefix)
                              : kind.ends_with(".jpg") ? DecodeJpeg(prefix)
                                                       : DecodeGif(prefix);
            if (decoded.ok) {
                ASSERT_EQ(decoded.pixels.size(), static_cast<size_t>(decoded.width) * decoded.height);
            }
        }
    }
}

// "fioq" vectors: each op's effect on the current pixel, runs, the index and its unset slots.
TEST(ImageDecoders, QoifOpsGiveTheirPixels) {
    auto page = [](uint16_t width, uint16_t height, std::vector<uint8_t> ops) {
        std::vector<uint8_t> data = {'f', 'i', 'o', 'q', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                                     static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 0, 0, 0, 0};
        data.insert(data.end(), ops.begin(), ops.end());
        return data;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> data;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"five ops", page(5, 1, {0xF8, 0x10, 0x85, 0xC0, 0x1F, 0xE0, 0x00, 0x21, 0x00}),
         {Rgba(16, 0, 0), Rgba(16, 1, 1), Rgba(16, 2, 0), Rgba(16, 2, 1, 0), 0}},
        {"a set and a run", page(2, 1, {0xFF, 10, 20, 30, 0xFF, 0x40}), {Rgba(10, 20, 30), Rgba(10, 20, 30)}},
        {"one pixel, one op", page(1, 1, {0xFF, 1, 2, 3, 4, 0xFF, 9, 9, 9, 9}), {Rgba(1, 2, 3, 4)}},
        {"a run to the last pixel ends it", page(3, 1, {0xF8, 5, 0x41, 0xF8, 7}), {Rgba(5, 0, 0), Rgba(5, 0, 0), Rgba(5, 0, 0)}},
        {"a run past it stops there", page(2, 1, {0x5F}), {Rgba(0, 0, 0), Rgba(0, 0, 0)}},
        // The starting pixel is in no slot until 0xF0 stores it in slot 255 & 63.
        {"0xF0 writes and stores", page(2, 1, {0xF0, 0x3F}), {Rgba(0, 0, 0), Rgba(0, 0, 0)}},
        {"an unset slot", page(2, 1, {0x3F, 0x3F}), {0, 0}},
        {"a long run", page(40, 1, {0xF4, 9, 0x60, 6}), std::vector<uint32_t>(40, Rgba(0, 9, 0))},
        {"data ending early leaves 0", page(3, 1, {0xF8, 1, 0xFF, 2}), {Rgba(1, 0, 0), 0, 0}},
    };
    for (const auto& c : cases) {
        const Decoded decoded = DecodeQoif(c.data);
        ASSERT_TRUE(decoded.ok) << c.name;
        EXPECT_EQ(decoded.pixels, c.pixels) << c.name;
    }
}

// "2zoq" is a "fioq" image in a bzip2 stream; an inner image of another size, a stream that does
// not unpack, an empty image or another tag give nothing.
TEST(ImageDecoders, QoifPagesInBzip2) {
    auto fioq = [](uint16_t width, std::vector<uint8_t> ops) {
        std::vector<uint8_t> data = {'f', 'i', 'o', 'q', static_cast<uint8_t>(width), 0, 1, 0, 0, 0, 0, 0};
        data.insert(data.end(), ops.begin(), ops.end());
        return data;
    };
    auto packed = [](uint16_t width, const std::vector<uint8_t>& inner) {
        std::vector<uint8_t> out(inner.size() * 2 + 600);
        unsigned int size = static_cast<unsigned int>(out.size() - 12);
        EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 12), &size,
                                           const_cast<char*>(reinterpret_cast<const char*>(inner.data())),
                                           static_cast<unsigned int>(inner.size()), 9, 0, 0),
                  BZ_OK);
        const uint8_t header[12] = {'2', 'z', 'o', 'q', static_cast<uint8_t>(width), 0, 1, 0, 0, 0, 0, 0};
        std::memcpy(out.data(), header, 12);
        out.resize(12 + size);
        return out;
    };
    const std::vector<uint8_t> inner = fioq(4, {0xFF, 1, 2, 3, 4, 0x42});
    const Decoded decoded = DecodeQoif(packed(4, inner));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.pixels, std::vector<uint32_t>(4, Rgba(1, 2, 3, 4)));
    EXPECT_EQ(decoded.pixels, DecodeQoif(inner).pixels);
    // Pages unpack into the same block one after another: a shorter stream after a longer one
    // decodes its own ops alone, the pixels it does not reach 0, not the last page's.
    const Decoded shorter = DecodeQoif(packed(4, fioq(4, {0xFF, 9, 8, 7, 6})));
    ASSERT_TRUE(shorter.ok);
    EXPECT_EQ(shorter.pixels, (std::vector<uint32_t>{Rgba(9, 8, 7, 6), 0, 0, 0}));

    std::vector<uint8_t> damaged = packed(4, inner);
    damaged[20] ^= 0x55;
    std::vector<uint8_t> wrongTag = inner;
    wrongTag[0] = 'x';
    const std::vector<uint8_t> refused[] = {packed(5, inner), damaged, fioq(0, {0xFF, 1, 2, 3, 4}), wrongTag,
                                            std::vector<uint8_t>(inner.begin(), inner.begin() + 11)};
    for (const std::vector<uint8_t>& page : refused) EXPECT_FALSE(DecodeQoif(page).ok);
}

// Scalable PNG pages are halved while the texture scale allows and both sides reach 2; the cache
// answers its image until it is freed.
TEST(ImageDecoders, TextureScaleHalvesScalablePngs) {
    PageDecode_Reset();
    ASSERT_FALSE(Texture_SetGlobalScale(3));
    ASSERT_FALSE(Texture_SetGlobalScale(0));
    ASSERT_TRUE(Texture_SetGlobalScale(4));
    const struct {
        const char* name;
        bool scalable;
        int32_t width, height;
    } cases[] = {{"scale1024x512.png", true, 256, 128}, {"scale1024x512.png", false, 1024, 512}, {"scale3x1.png", true, 3, 1}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> data = Fixture(c.name);
        int32_t w, h;
        const uint32_t* pixels = DecodePNGTexture(data.data(), static_cast<uint32_t>(data.size()), &w, &h, c.scalable);
        ASSERT_NE(pixels, nullptr) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        EXPECT_EQ(pixels[0], Rgba(0x33, 0x66, 0x99)) << c.name;
        const std::vector<uint8_t> other = Fixture("one.png");
        int32_t w2, h2;
        EXPECT_EQ(DecodePNGTexture(other.data(), static_cast<uint32_t>(other.size()), &w2, &h2, false), pixels)
            << "the cache answers its own image";
        PNGCache_Free();
    }
    PageDecode_Reset();
    EXPECT_EQ(Texture_GetGlobalScale(), 1);
}

// Every PNG fixture's pixels, written by the package builder as "fioq" and as "2zoq", decode to
// the same pixels.
TEST(ImageDecoders, BuilderQoifPagesDecodeToLibpngsPixels) {
    const char* names[] = {"grey1.png", "grey16_interlaced.png", "palette4.png", "palette8.png", "rgb8.png",
                           "rgb16.png", "greyalpha8.png", "greyalpha16_interlaced.png", "rgba8.png", "rgba16.png",
                           "palette_trns.png", "grey_trns.png", "rgb_trns.png", "gamma1.png", "one.png",
                           "scale1024x512.png"};
    for (const char* name : names) {
        const Decoded png = DecodePng(Fixture(name));
        ASSERT_TRUE(png.ok) << name;
        const auto width = static_cast<uint32_t>(png.width), height = static_cast<uint32_t>(png.height);
        const Decoded fioq = DecodeQoif(packbuilder::EncodeQoifPage(width, height, png.pixels));
        EXPECT_EQ(fioq.pixels, png.pixels) << name << " as fioq";
        std::vector<uint8_t> bzip;
        std::string error;
        ASSERT_TRUE(packbuilder::EncodeBzipQoifPage(width, height, png.pixels, &bzip, &error)) << error;
        EXPECT_EQ(DecodeQoif(bzip).pixels, png.pixels) << name << " as 2zoq";
    }
}

// The box filter: each pixel the truncated mean of its 2 x 2 block, per channel.
TEST(ImageDecoders, HalvingAveragesBlocks) {
    std::vector<uint32_t> pixels = {Rgba(0, 0, 0, 0), Rgba(3, 4, 255, 1), Rgba(8, 9, 10, 11), Rgba(1, 1, 1, 1),
                                    Rgba(1, 1, 1, 1), Rgba(2, 2, 2, 2),   Rgba(9, 9, 9, 9),    Rgba(255, 255, 255, 255)};
    HalfTextureRGBA(2, 1, pixels.data(), 4, 2, pixels.data());
    EXPECT_EQ(pixels[0], Rgba(1, 1, 64, 1));
    EXPECT_EQ(pixels[1], Rgba(68, 68, 68, 69));
}

} // namespace
