/*
 * Tests the script built-ins that add, replace, copy, merge, save, mask, flush and describe
 * sprites while a game runs. The RuntimeSprites fixture gives a test an empty sprite table, a
 * freshly filled function table and a file tree with a bundle and a save area. A typical test
 * ships an image made by an outside tool, calls built-ins by name, and then looks at the CSprite
 * behind the returned index, the textures, the console text or the files written. References come
 * from the outside tools' own decoders, so the engine's image code is not compared with itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/bitmap32.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_hooks.h"
#include "draw/draw_registrars.h"
#include "draw/sprites/runtime_sprite.h"
#include "draw/sprites/runtime_sprite_table.h"
#include "foundation/run/run_settings.h"
#include "game/registrars/game_registrars.h"
#include "objects/collision/bounding_box.h"
#include "objects/instances/instance.h"
#include "packbuilder/vector_sprite_writer.h"
#include "script/builtins/builtin_functions.h"
#include "script/gc/object_base.h"
#include "script/gc/script_pointers.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"
#include "support/image_bombs.h"
#include "support/instance_fixture.h"
#include "support/saved_floor_hooks.h"
#include "objects/skeleton/skeleton_fixture.h"

namespace runtime_sprites_test {

RValue N(double value) { return RValue_Number(value); }
// The texts the tests pass, let go of when each test ends (a call does not take its arguments).
std::vector<RValue>& Texts() {
    static std::vector<RValue> texts;
    return texts;
}

RValue S(const std::string& text) {
    RValue value{};
    RValue_SetString(&value, text.c_str());
    // TearDown frees what is listed here, so a test passes the returned value on and does not free
    // it itself.
    Texts().push_back(value);
    return value;
}

// An array of those numbers (possibly none).
RValue List(const std::vector<double>& items) {
    RValue array{};
    // Writing slot 0 of an undefined value turns it into an array, and the resize then takes that
    // element out again. This way an empty item list still gives a real array of length 0, which
    // the prefetch test needs, and not an undefined value.
    RValue_InitUndefined(&array);
    *RValue_GetElementSlot(&array, 0) = N(0);
    RefDynamicArray_Resize(array.arr, 0);
    for (double item : items) {
        const RValue number = N(item);
        ArrayPushValue(&array, &number);
    }
    return array;
}

// An image as words in the engine's byte order (R, G, B, A in memory).
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    // Rows follow one another without padding. There is no range check, so x and y must lie inside
    // the image.
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Every pixel different, all opaque.
Image Pattern(int32_t width, int32_t height) {
    // Red is 2x + 1 and green is 10y modulo 256, so two pixels can't share a colour while both
    // sides stay at 128 or less. Pixel (3, 2) has red 7, green 20 and blue 3 * 7 + 2 * 3 = 27,
    // which makes the word 0xFF1B1407. A frame cut from a wrong column or row therefore shows up
    // as a wrong colour.
    Image image{width, height, {}};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.pixels.push_back(0xFF000000u | static_cast<uint32_t>((x * 7 + y * 3) & 255) << 16 |
                                   static_cast<uint32_t>((y * 10) & 255) << 8 | static_cast<uint32_t>((x * 2 + 1) & 255));
    return image;
}

std::string Bytes(const Image& image) {
    return std::string(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size() * 4);
}

Image FromBytes(const std::string& bytes, int32_t width, int32_t height) {
    // The number of pixels follows the bytes received, not width * height, so the caller must name
    // the size the tool really wrote, or At reads the wrong place.
    Image image{width, height, std::vector<uint32_t>(bytes.size() / 4)};
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(image.pixels.size() * 4),
              reinterpret_cast<char*>(image.pixels.data()));
    return image;
}

// Debian's ImageMagick (never a stand-in earlier on PATH) reading any image as R, G, B, A bytes.
Image ReadWithImageMagick(const std::string& path, int32_t width, int32_t height) {
    return FromBytes(RunTool("/usr/bin/convert '" + path + "' -depth 8 rgba:-"), width, height);
}

// The image written by Debian's tools as `format` ("png", "gif" or "jpg") at `path`.
void WriteImage(const ScratchDir& scratch, const Image& image, const std::string& format, const std::string& path) {
    // JPEG takes a path of its own through a PPM file, which cjpeg reads. PPM has three bytes a
    // pixel, so the image's alpha is dropped here.
    if (format == "jpg") {
        std::string ppm = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
        for (uint32_t pixel : image.pixels)
            ppm += {static_cast<char>(pixel & 255), static_cast<char>(pixel >> 8 & 255), static_cast<char>(pixel >> 16 & 255)};
        RunTool("/usr/bin/cjpeg -quality 95 '" + scratch.Write("in.ppm", ppm) + "' > '" + path + "'");
        return;
    }
    const std::string raw = scratch.Write("in.rgba", Bytes(image));
    // The format is written before the output path, which makes ImageMagick go by it and not by
    // the file's extension. Tests rely on that to put PNG data into files named .json.
    RunTool("/usr/bin/convert -size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
            " -depth 8 'rgba:" + raw + "' '" + format + ":" + path + "'");
}

// The JPEG as Debian's decoder gives it.
Image ReadJpegReference(const std::string& path, int32_t width, int32_t height) {
    const std::string ppm = RunTool("/usr/bin/djpeg -pnm '" + path + "'");
    // The length of the PPM header depends on the digits of the size, so the pixels are found from
    // the end: a 64 x 16 image takes the last 3072 bytes.
    const size_t start = ppm.size() - static_cast<size_t>(width) * height * 3;
    Image image{width, height, {}};
    for (size_t i = start; i < ppm.size(); i += 3)
        image.pixels.push_back(0xFF000000u | static_cast<uint8_t>(ppm[i]) | static_cast<uint8_t>(ppm[i + 1]) << 8 |
                               static_cast<uint32_t>(static_cast<uint8_t>(ppm[i + 2])) << 16);
    return image;
}

// The largest difference in any one byte, alpha included: 0xFF102030 against 0xFF112033 gives 3. A
// tolerance of 1 thus limits each channel by itself, and small differences don't add up.
int ChannelDistance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)));
    return most;
}

// The sprite built-ins of the resource and graphics registrars in a player's file tree, each test
// with an empty sprite table.
class RuntimeSprites : public ::testing::Test {
protected:
    // The function table is emptied before the two registrars run, so the built-ins found by name
    // are the ones registered here, whatever ran earlier. The package format setting belongs to
    // the whole process, so its old value is kept in m_newer before it is switched on, and
    // TearDown puts it back.
    void SetUp() override {
        Sprite_Init();
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        Function_FreeTable();
        RegisterResourceFunctions();
        RegisterGraphicsFunctions();
    }
    void TearDown() override {
        // The list outlives the test because it is a static, so it must be cleared as well as
        // freed. Otherwise the next TearDown would free the same strings a second time.
        for (RValue& text : Texts()) RValue_Free(&text);
        Texts().clear();
        Sprite_Free();
        Function_FreeTable();
        RunSettings_SetNewPackageFormat(m_newer);
    }
    // The image written into the game folder (the bundle area) under `name`.
    void Ship(const Image& image, const std::string& format, const std::string& name) {
        // Writes an empty file under the name through the tree first. WriteImage then fills it by
        // its full path, since the outside tool knows nothing of the tree.
        m_files.Write("game/" + name, "");
        WriteImage(m_scratch, image, format, m_files.Game() + "/" + name);
    }
    // A skeleton in the bundle: skel/arm.json, its atlas and its 32 x 32 page.
    void ShipSkeleton() {
        m_files.Write("game/skel/arm.json", kArmSkeleton);
        m_files.Write("game/skel/arm.atlas", kArmAtlas);
        // The page's name and its 32 x 32 size must agree with what the atlas text says; another
        // test expects "arm.png, size: 32, 32" on the console.
        Ship(Pattern(32, 32), "png", "skel/arm.png");
    }
    double Add(const std::string& name, int32_t frames, bool removeBack = false) {
        // The last two arguments are the origin, here 0, 0. The result is the new sprite's index,
        // or -1 if nothing was loaded.
        return CallBuiltinReal("sprite_add", {S(name), N(frames), N(removeBack ? 1 : 0), N(0), N(0), N(0)});
    }
    // A sprite whose frames lie on pages it does not own, as a package's do.
    int32_t AddPackageLike() {
        const int32_t index = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Data(index);
        // The entry is a member of the fixture, so it must not be freed with the sprite. TearDown
        // drops the sprite table before the fixture's members are destroyed, so the pointer stays
        // good as long as the sprite lives. No bitmaps or textures are set, and it is by this lack
        // that the built-ins for run-time images turn the sprite away.
        sprite->m_frames = new TPageEntry*[1]{&m_pageEntry};
        sprite->m_frameCount = 1;
        sprite->m_width = sprite->m_height = 16;
        return index;
    }

    FileAreaTree m_files;
    ScratchDir m_scratch;
    ConsoleCapture m_consoles;
    TPageEntry m_pageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0};
    bool m_newer = false;
};

// Strips of every format Debian's tools write, cut into frames: each frame holds the columns of
// its place in the strip, as the tools' own decoders read them.
TEST_F(RuntimeSprites, StripsAreCutIntoFramesOfTheirColumns) {
    struct Case {
        const char* what;
        const char* format;
        // Here frames is the count passed to sprite_add, while frameWidth and count below are what
        // should come of it.
        int32_t width, height, frames;
        int32_t frameWidth, count;
        int tolerance;
    };
    // The frame width is the strip's width divided by the count, rounded down: 100 / 3 gives 33,
    // so the frames cover columns 0 to 98 and column 99 belongs to none. Counts of 0 and -3 act as
    // 1. A count of 5000 on 12 columns is cut to 12, which leaves frames one column wide, not
    // zero.
    const Case cases[] = {
        {"4 frames of a 100 x 20 PNG", "png", 100, 20, 4, 25, 4, 0},
        {"3 frames start at 0, 33 and 66", "png", 100, 20, 3, 33, 3, 0},
        {"no frame count is one frame", "png", 40, 8, 0, 40, 1, 0},
        {"a negative count is one frame", "png", 40, 8, -3, 40, 1, 0},
        {"a count above the columns stops at the width", "png", 12, 4, 5000, 1, 12, 0},
        {"a GIF", "gif", 30, 10, 2, 15, 2, 0},
        {"a JPEG", "jpg", 64, 16, 4, 16, 4, 1},
    };
    for (const Case& c : cases) {
        const Image source = Pattern(c.width, c.height);
        // Cases of the same format share a file name, so shipping one replaces the file of the
        // case before it.
        const std::string name = std::string("strip.") + c.format;
        Ship(source, c.format, name);
        const std::string path = m_files.Game() + "/" + name;
        // The reference is the file read back, not the source pixels, because writing may change
        // them. JPEG is lossy, and this GIF has 30 * 10 = 300 different colours where a GIF
        // palette holds at most 256.
        const Image reference = std::string(c.format) == "jpg" ? ReadJpegReference(path, c.width, c.height)
                                                              : ReadWithImageMagick(path, c.width, c.height);
        const double index = Add(name, c.frames);
        ASSERT_GE(index, 0) << c.what;
        const CSprite* sprite = Sprite_Data(static_cast<int32_t>(index));
        EXPECT_EQ(sprite->m_width, c.frameWidth) << c.what;
        EXPECT_EQ(sprite->m_height, c.height) << c.what;
        // Both counts are asserted before the loops, which index m_bitmaps up to c.count and would
        // otherwise run past its end after a wrong cut.
        ASSERT_EQ(sprite->m_frameCount, c.count) << c.what;
        ASSERT_EQ(sprite->m_bitmaps.size(), static_cast<size_t>(c.count)) << c.what;
        // Keeps the worst difference of the whole strip, so a bad case fails once and not once for
        // each pixel. Column x of frame f is strip column f * frameWidth + x: with 33 columns a
        // frame, frame 2 starts at 66.
        int worst = 0;
        for (int32_t f = 0; f < c.count; ++f)
            for (int32_t y = 0; y < c.height; ++y)
                for (int32_t x = 0; x < c.frameWidth; ++x)
                    worst = std::max(worst, ChannelDistance(sprite->m_bitmaps[f]->Pixel(x, y),
                                                            reference.At(f * c.frameWidth + x, y)));
        EXPECT_LE(worst, c.tolerance) << c.what;
        EXPECT_EQ(Sprite_Name(static_cast<int32_t>(index)), "__newsprite" + std::to_string(static_cast<int>(index)))
            << c.what << ": the slot keeps its name through the load";
        EXPECT_EQ(sprite->m_index, index) << c.what;
        // Gives the sprite back before the next case adds its own.
        CallBuiltin("sprite_delete", {N(index)});
    }
    EXPECT_EQ(m_consoles.Take(), "");
}

// What a file that gives no sprite does to the table: the slot is given back, so the next
// addition takes the same index.
TEST_F(RuntimeSprites, AFileThatGivesNoSpriteLeavesNoSlot) {
    m_files.Write("game/notes.png", "these are no pixels");
    m_files.Write("game/empty.png", "");
    Ship(Pattern(8, 8), "png", "good.png");
    // The count is taken before any load. With nothing deleted it is also the index of the next
    // new slot, which is why the last check can compare an index with it.
    const int32_t before = Sprite_Count();
    // The names cover different ways to fail: a file that isn't there, text under an image's name,
    // a file of no bytes, and a path that climbs out of the folder. They must all end in -1 with
    // the count unchanged.
    for (const char* name : {"missing.png", "notes.png", "empty.png", "", "../outside.png"}) {
        EXPECT_EQ(Add(name, 1), -1) << name;
        EXPECT_EQ(Sprite_Count(), before) << name;
    }
    EXPECT_EQ(Add("good.png", 1), before) << "the next addition takes the index that was given back";
    m_consoles.Clear();
}

// A 33 KB PNG of 16384 x 16384 (a gigabyte as 32-bit pixels) is refused from its header: within
// a second and a few megabytes, with the PNG reader's failure, and no slot is kept.
TEST_F(RuntimeSprites, APngBombIsRefusedFromItsHeader) {
    m_files.Write("game/bomb.png", PngBomb(16384));
    const int32_t before = Sprite_Count();
    // Empties the capture so that the message found below can come from this load alone.
    m_consoles.Clear();
    // The peak is a high-water mark that does not go down again, so it is read before the call and
    // the difference is what the load added. Decoding the image would need 16384 * 16384 * 4
    // bytes, a gigabyte, far beyond the 16 MB allowed below.
    const int64_t peak = PeakResidentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Add("bomb.png", 1), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_LT(PeakResidentKilobytes() - peak, 16 * 1024);
    EXPECT_EQ(Sprite_Count(), before);
    EXPECT_NE(m_consoles.Output().find("ReadPNG :: a PNG error occured\n"), std::string::npos) << m_consoles.Output();
    m_consoles.Clear();
}

// The same name is put in both places with different sizes, 8 x 8 in the bundle and 4 x 2 in the
// save area, so the width alone tells which copy was read. The second half loads PNG data under a
// .json name with no atlas beside it, which must give an ordinary bitmap sprite.
TEST_F(RuntimeSprites, TheSaveAreaComesBeforeTheBundleAndJsonIsReadAsAnImage) {
    Ship(Pattern(8, 8), "png", "both.png");
    // The empty file goes in under the tree's own path for the save area, and the tool then
    // overwrites it through Save().
    m_files.Write("data/Game/both.png", "");
    WriteImage(m_scratch, Pattern(4, 2), "png", m_files.Save() + "/both.png");
    Ship(Pattern(6, 3), "png", "skeleton.json");
    const double both = Add("both.png", 1);
    ASSERT_GE(both, 0);
    EXPECT_EQ(Sprite_Data(static_cast<int32_t>(both))->m_width, 4) << "the save area's copy";
    const double json = Add("skeleton.json", 1);
    ASSERT_GE(json, 0);
    EXPECT_EQ(Sprite_Data(static_cast<int32_t>(json))->m_width, 6);
    EXPECT_EQ(Sprite_Data(static_cast<int32_t>(json))->m_kind, SPRITE_KIND_BITMAP);
}

// Loads this engine cannot make are refused with an error, taking no slot: URLs in a program
// where no floor above installed their loader (net does; here it is taken out).
TEST_F(RuntimeSprites, UrlsWithoutALoaderAreNotAvailable) {
    SavedFloorHooks saved;
    DrawHooks_Reset();
    const int32_t before = Sprite_Count();
    struct Case {
        const char* builtin;
        std::vector<RValue> arguments;
        const char* error;
    };
    // sprite_replace needs a sprite that exists, or it could fail for another reason than the URL.
    // The slot is made after the count was taken, hence the before + 1 below.
    const int32_t existing = Sprite_AddEmpty();
    const Case cases[] = {
        {"sprite_add", {S("http://127.0.0.1/a.png"), N(1), N(0), N(0), N(0), N(0)},
         "sprite_add: loading sprites from URLs is not available yet"},
        {"sprite_add", {S("https://127.0.0.1/a.png"), N(1), N(0), N(0), N(0), N(0)},
         "sprite_add: loading sprites from URLs is not available yet"},
        {"sprite_replace", {N(existing), S("https://127.0.0.1/a.png"), N(1), N(0), N(0), N(0), N(0)},
         "sprite_replace: loading sprites from URLs is not available yet"},
    };
    for (const Case& c : cases) EXPECT_EQ(CallBuiltinError(c.builtin, c.arguments), c.error) << c.error;
    EXPECT_EQ(Sprite_Count(), before + 1) << "no slot beyond the one the test made";
    // The scheme is compared with its case, so capitals make the text a file name. The result is
    // the plain -1 of a missing file and not a script error.
    EXPECT_EQ(Add("HTTP://127.0.0.1/a.png", 1), -1) << "only the exact scheme is a URL: this is a missing file";
}

// A vector file (".cvs" in any case) is a vector data block: the sprite's frames, size and box
// follow it. A damaged file, like an image that does not decode, takes no slot.
TEST_F(RuntimeSprites, VectorFilesAddVectorSprites) {
    packbuilder::VectorSpriteSource source;
    source.version = 6;
    // Bounds are in twentieths of a pixel and in the order left, right, top, bottom: 600 / 20 =
    // 30. The sprite's size is expected to be the right and bottom edges themselves, 30 x 20, and
    // not the distances between the edges, 29 x 18.
    source.bounds[0] = 20.0f;   // left 1
    source.bounds[1] = 600.0f;  // right 30
    source.bounds[2] = 40.0f;   // top 2
    source.bounds[3] = 400.0f;  // bottom 20
    source.frames.resize(3);
    packbuilder::ByteBuffer block;
    std::string error;
    ASSERT_TRUE(packbuilder::WriteVectorBlock(source, &block, &error)) << error;
    const std::string bytes(block.Data().begin(), block.Data().end());
    m_files.Write("game/shape.cvs", bytes);
    m_files.Write("game/upper.CVS", bytes);
    // Cuts off the last four bytes, so the block ends before its data does.
    m_files.Write("game/short.cvs", bytes.substr(0, bytes.size() - 4));
    for (const char* name : {"shape.cvs", "upper.CVS"}) {
        SCOPED_TRACE(name);
        // Asks for one frame, yet three are expected below, because the count comes from the file.
        // The origin of 4, 5 does come from the call.
        const double index = CallBuiltinReal("sprite_add", {S(name), N(1), N(0), N(0), N(4), N(5)});
        ASSERT_GE(index, 0);
        const CSprite* sprite = Sprite_Data(static_cast<int32_t>(index));
        EXPECT_EQ(sprite->m_kind, SPRITE_KIND_VECTOR);
        EXPECT_EQ(sprite->m_frameCount, 3);
        EXPECT_EQ(sprite->m_width, 30);
        EXPECT_EQ(sprite->m_height, 20);
        EXPECT_FALSE(sprite->m_precise) << "a file without masks";
        EXPECT_FLOAT_EQ(sprite->m_bbox.left, 1.0f);
        EXPECT_FLOAT_EQ(sprite->m_bbox.top, 2.0f);
        EXPECT_FLOAT_EQ(sprite->m_bbox.right, 30.0f);
        EXPECT_FLOAT_EQ(sprite->m_bbox.bottom, 20.0f);
        EXPECT_EQ(sprite->m_originX, 4);
        EXPECT_EQ(sprite->m_originY, 5);
    }
    const int32_t before = Sprite_Count();
    EXPECT_EQ(Add("short.cvs", 1), -1);
    EXPECT_EQ(Add("missing.cvs", 1), -1);
    EXPECT_EQ(Sprite_Count(), before) << "a failed load takes no slot";
}

// A vector file whose timeline declares `count` masks of width x height, each with the run list
// `runs` (the file's masks are written here: a whole list of runs is too long to draw as rows).
std::string MaskedVectorFile(uint32_t count, int32_t width, int32_t height, const std::string& runs) {
    packbuilder::VectorSpriteSource source;
    source.version = 6;
    source.frames.resize(1);
    source.masks.push_back({{"."}, {}}); // its four-byte count and one padded word end the block
    // These entries override the numbers the writer puts into the block, so the file declares a
    // count and size that its single small mask does not have.
    source.damage["masks"] = count;
    source.damage["mask_width"] = width;
    source.damage["mask_height"] = height;
    packbuilder::ByteBuffer block;
    std::string error;
    // A fatal ASSERT can't be used in a function that returns a value, so a failure is recorded
    // here and the function goes on.
    EXPECT_TRUE(packbuilder::WriteVectorBlock(source, &block, &error)) << error;
    // Cuts off the eight bytes of the placeholder mask, four of run count and four of padded runs,
    // so that the masks appended below follow the declared count and size directly.
    std::string bytes(block.Data().begin(), block.Data().end() - 8);
    // The length is the one before padding, while the runs themselves are filled up to a multiple
    // of four: 8191 bytes are announced as 8191 and take 8192 in the file.
    const uint32_t length = static_cast<uint32_t>(runs.size());
    std::string padded = runs;
    padded.resize((runs.size() + 3) / 4 * 4, '\0');
    for (uint32_t m = 0; m < count; ++m) bytes.append(reinterpret_cast<const char*>(&length), 4).append(padded);
    return bytes;
}

// Collision masks cost what their runs can describe, and a sprite's masks together at most 256
// MiB: a small file that declares more is refused at once, with its name, before any mask is made.
// (A 0x7F run is 128 clear pixels.)
TEST_F(RuntimeSprites, VectorMaskBombsAreRefusedBeforeAnyMaskIsMade) {
    struct Case {
        const char* name;
        uint32_t count;
        int32_t side;
        size_t runBytes;
        const char* why;
    };
    // The first case has no runs at all, and the second has 8191 runs of 128 pixels, 128 short of
    // 1024 * 1024. The third covers its masks exactly, 524288 * 128 = 8192 * 8192, so just the
    // total can refuse it: four such masks make 268435456 and a fifth goes over. The first case
    // would break the total as well, but must be refused for its runs, so the coverage of mask 0
    // is judged before the total.
    const Case cases[] = {
        {"empty.cvs", 100, 8192, 0, "the mask's runs of mask 0, which do not cover the mask"},
        {"short.cvs", 3, 1024, 1024 * 1024 / 128 - 1, "the mask's runs of mask 0, which do not cover the mask"},
        {"many.cvs", 5, 8192, 8192 * 8192 / 128,
         "the masks: 5 of 8192 x 8192 pixels are more than the 268435456 a sprite may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_files.Write(std::string("game/") + c.name, MaskedVectorFile(c.count, c.side, c.side, std::string(c.runBytes, '\x7F')));
        const int32_t before = Sprite_Count();
        m_consoles.Clear();
        // As with the PNG bomb, the growth of the peak shows whether masks were allocated. One
        // mask of 8192 x 8192 at a byte a pixel would already take 64 MB against the 16 MB
        // allowed.
        const int64_t peak = PeakResidentKilobytes();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Add(c.name, 1), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_LT(PeakResidentKilobytes() - peak, 16 * 1024);
        EXPECT_EQ(Sprite_Count(), before);
        EXPECT_EQ(m_consoles.Error(), std::string("Vector sprite file ") + c.name + " refused: " + c.why + "\n");
    }
    // Masks their runs cover, within the limit, are made.
    m_files.Write("game/covered.cvs", MaskedVectorFile(2, 64, 64, std::string(32, '\x7F')));
    // Its 32 runs of 128 pixels make 4096, exactly 64 x 64. No bounds were set in the source, and
    // the sprite is still expected to be as wide as its masks.
    const double index = Add("covered.cvs", 1);
    ASSERT_GE(index, 0);
    const CSprite* sprite = Sprite_Data(static_cast<int32_t>(index));
    EXPECT_EQ(sprite->m_maskCount, 2);
    EXPECT_EQ(sprite->m_width, 64);
    m_consoles.Clear();
}

// Run-time sprites as the queries see them: the box of their pixels, their own textures and
// page entries, and the speeds of a sprite without a sequence.
TEST_F(RuntimeSprites, AddedSpritesAnswerTheQueries) {
    Image opaque = Pattern(32, 32);
    Ship(opaque, "png", "opaque.png");
    // Clears the alpha of columns 0 to 4 and rows 21 to 31, which leaves pixels in columns 5 to 31
    // and rows 0 to 20. These are the edges the queries must give: left 5, right 31, bottom 20.
    // The colour bits stay, so the box can come from nothing but the alpha.
    Image holed(Pattern(32, 32));
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            if (x < 5 || y > 20) holed.pixels[static_cast<size_t>(y) * 32 + x] &= 0x00FFFFFFu;
    Ship(holed, "png", "holed.png");
    const double solid = Add("opaque.png", 1);
    const double cut = Add("holed.png", 1);
    struct Case {
        const char* name;
        double sprite;
        double expected;
    };
    const Case cases[] = {
        {"sprite_get_bbox_right", solid, 31}, {"sprite_get_bbox_bottom", solid, 31}, {"sprite_get_bbox_left", cut, 5},
        {"sprite_get_bbox_bottom", cut, 20},  {"sprite_get_bbox_right", cut, 31},    {"sprite_get_number", solid, 1},
        {"sprite_get_speed", solid, 30},      {"sprite_get_bbox_mode", solid, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CallBuiltinReal(c.name, {N(c.sprite)}), c.expected) << c.name;
    // The frame fills its own texture, so its coordinates run from 0 to 1 and nothing is trimmed.
    // The numbers are copied out first, as freeing the value lets go of the array.
    RValue uvs = CallBuiltin("sprite_get_uvs", {N(solid), N(0)});
    ASSERT_EQ(RValue_Kind(&uvs), KIND_ARRAY);
    std::vector<double> numbers;
    for (int32_t i = 0; i < uvs.arr->m_length; ++i) numbers.push_back(uvs.arr->m_items[i].real);
    EXPECT_EQ(numbers, (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
    RValue_Free(&uvs);

    const CSprite* sprite = Sprite_Data(static_cast<int32_t>(cut));
    // Here the sprite owns its page entries, unlike one from AddPackageLike, and each frame has a
    // texture of exactly its own size.
    ASSERT_TRUE(sprite->OwnsPageEntries());
    ASSERT_EQ(sprite->m_textures.size(), 1u);
    EXPECT_EQ(sprite->m_frames[0]->texture, sprite->m_textures[0]);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(Texture_GetSize(sprite->m_textures[0], &width, &height));
    EXPECT_EQ(width, 32);
    // Masks come from the alpha only for a precise sprite whose background is taken out (the long
    // form): the bottom-left pixel's colour, which this pattern has nowhere else.
    const double precise =
        CallBuiltinReal("sprite_add", {S("opaque.png"), N(1), N(1), N(1), N(0), N(0), N(0), N(0)});
    const CSprite* masked = Sprite_Data(static_cast<int32_t>(precise));
    ASSERT_NE(masked->MaskForFrame(0), nullptr);
    // Masks hold one byte a pixel, row after row, so 31 * 32 is the first pixel of the bottom row,
    // the one whose colour is taken as background.
    EXPECT_EQ(masked->MaskForFrame(0)[31 * 32], 0) << "the background";
    EXPECT_EQ(masked->MaskForFrame(0)[31 * 32 + 1], 1) << "beside it";
    EXPECT_EQ(Sprite_Data(static_cast<int32_t>(cut))->MaskForFrame(0), nullptr) << "not precise, no masks";
    EXPECT_EQ(m_consoles.Take(), "");
}

// A sprite's textures go with it, whether deleted or dropped with the table.
TEST_F(RuntimeSprites, TexturesGoWithTheirSprite) {
    Ship(Pattern(20, 5), "png", "four.png");
    const double deleted = Add("four.png", 4);
    const double kept = Add("four.png", 2);
    // The ids are copied out of the sprites, because they are needed after the sprites are gone.
    // There is one texture for each frame, so four for the first sprite and two for the second.
    const std::vector<int32_t> deletedIds = Sprite_Data(static_cast<int32_t>(deleted))->m_textures;
    const std::vector<int32_t> keptIds = Sprite_Data(static_cast<int32_t>(kept))->m_textures;
    ASSERT_EQ(deletedIds.size(), 4u);
    EXPECT_EQ(CallBuiltinReal("sprite_delete", {N(deleted)}), 1);
    EXPECT_EQ(CallBuiltinReal("sprite_delete", {N(deleted)}), -1) << "a second delete finds nothing";
    EXPECT_EQ(CallBuiltinReal("sprite_delete", {N(-1)}), -1);
    for (int32_t id : deletedIds) EXPECT_FALSE(Texture_Exists(id)) << id;
    for (int32_t id : keptIds) EXPECT_TRUE(Texture_Exists(id)) << id;
    // Drops the whole table while one sprite is still in it. TearDown calls this again on the
    // table that is then already empty.
    Sprite_Free();
    for (int32_t id : keptIds) EXPECT_FALSE(Texture_Exists(id)) << id;
}

// Copies hold images of their own, which outlive the sprite they came from.
TEST_F(RuntimeSprites, DuplicatesAndAssignmentsCopyTheImages) {
    const Image source = Pattern(24, 6);
    Ship(source, "png", "three.png");
    const double original = Add("three.png", 3);
    CallBuiltin("sprite_set_offset", {N(original), N(5), N(2)});
    const double copy = CallBuiltinReal("sprite_duplicate", {N(original)});
    ASSERT_GE(copy, 0);
    EXPECT_NE(copy, original);
    // Starts with one frame and origin 0, so the three frames and the origin of 5 seen later can
    // have come only from the assignment.
    const double assigned = Add("three.png", 1);
    CallBuiltin("sprite_assign", {N(assigned), N(original)});
    // The original goes before the copies are looked at. Were an image still shared with it, the
    // checks below would read freed data.
    CallBuiltin("sprite_delete", {N(original)});
    for (double index : {copy, assigned}) {
        const CSprite* sprite = Sprite_Data(static_cast<int32_t>(index));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->m_frameCount, 3);
        EXPECT_EQ(sprite->m_originX, 5);
        // What is copied is the content, not the identity: both sprites keep an index and a name
        // that match their own slot.
        EXPECT_EQ(sprite->m_index, index);
        EXPECT_TRUE(sprite->OwnsPageEntries());
        ASSERT_EQ(sprite->m_bitmaps.size(), 3u);
        // Each frame is 24 / 3 = 8 columns wide, so column 7 of frame 2 is strip column 2 * 8 + 7
        // = 23.
        EXPECT_EQ(sprite->m_bitmaps[2]->Pixel(7, 5), source.At(23, 5)) << index;
        EXPECT_EQ(Sprite_Name(static_cast<int32_t>(index)), "__newsprite" + std::to_string(static_cast<int>(index)));
    }
    EXPECT_EQ(CallBuiltinReal("sprite_duplicate", {N(original)}), -1) << "a deleted sprite";
    EXPECT_EQ(CallBuiltinReal("sprite_duplicate", {N(-4)}), -1);
}

// A sprite replaced, assigned over or deleted leaves each user's box as a user placed afresh gets
// it, whether the sprite is the user's sprite or only its mask (a deleted one leaves a point).
TEST_F(RuntimeSprites, ReplacedAssignedOrDeletedSpritesRenewTheirUsersBoxes) {
    Ship(Pattern(8, 8), "png", "small.png");
    Ship(Pattern(24, 6), "png", "wide.png");
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_user");
    const auto other = static_cast<int32_t>(Add("small.png", 1));
    const auto wide = static_cast<int32_t>(Add("wide.png", 1));
    struct Case {
        const char* name;
        std::vector<RValue> after; // the arguments after the sprite
    };
    const Case cases[] = {
        {"sprite_replace", {S("wide.png"), N(1), N(0), N(0), N(3), N(1)}},
        {"sprite_assign", {N(wide)}},
        {"sprite_delete", {}},
    };
    // The three ways to use the sprite under test: as the instance's own sprite, as the mask of an
    // instance that shows another sprite, and as the mask of an instance with no sprite (-1).
    enum class Use { kSprite, kMaskBesideAnother, kMaskAlone };
    // Counts on through all cases, so no two instances get the same id.
    int32_t id = 100001;
    for (const Case& c : cases)
        for (Use use : {Use::kSprite, Use::kMaskBesideAnother, Use::kMaskAlone}) {
            // A new sprite for each combination, since the built-in under test changes or deletes
            // it.
            const auto shape = static_cast<int32_t>(Add("small.png", 1));
            // Places an instance with the same position and scale whenever it is called. Two
            // instances placed this way can differ in their boxes only through what the sprite was
            // at the time.
            auto place = [&] {
                CInstance* instance = world.AddInstance(object, id++);
                instance->SetSpriteIndex(use == Use::kSprite ? shape : use == Use::kMaskBesideAnother ? other : -1);
                if (use != Use::kSprite) instance->SetMaskIndex(shape);
                instance->SetPosition(40, 30);
                instance->SetImageXScale(2.0f);
                return instance;
            };
            auto box = [](CInstance* instance) {
                Instance_UpdateBoundingBox(instance);
                return std::vector<float>{instance->i_bbox[0], instance->i_bbox[1], instance->i_bbox[2],
                                          instance->i_bbox[3]};
            };
            CInstance* user = place();
            // Reading the box now makes the user compute it with the old sprite. If the built-in
            // did not mark its users, this stale box would still be there at the end.
            const std::vector<float> before = box(user);
            // The sprite is the first argument of all three built-ins, and the rest comes from the
            // case.
            std::vector<RValue> arguments{N(shape)};
            arguments.insert(arguments.end(), c.after.begin(), c.after.end());
            CallBuiltin(c.name, arguments);
            // Placed after the change, so it has no older box to hold on to and serves as the
            // reference.
            CInstance* fresh = place();
            // Guards the test itself: if the change left the box where it was, a user that had not
            // been renewed would match as well.
            ASSERT_NE(box(fresh), before) << c.name << " moves the box";
            EXPECT_EQ(box(user), box(fresh)) << c.name << ", use " << static_cast<int>(use);
        }
    EXPECT_EQ(m_consoles.Take(), "");
}

// The two-sprite built-ins refuse what they cannot do, in their order of checks.
TEST_F(RuntimeSprites, TwoSpriteBuiltinsRefuseWithTheirMessages) {
    Ship(Pattern(8, 8), "png", "small.png");
    const auto runtime = static_cast<int32_t>(Add("small.png", 1));
    const int32_t package = AddPackageLike();
    // Kind is set by hand on an empty sprite. That is enough, because the built-ins refuse by kind
    // before they need any vector or skeleton data.
    const int32_t vector = Sprite_AddEmpty();
    Sprite_Data(vector)->m_kind = SPRITE_KIND_VECTOR;
    const int32_t skeleton = Sprite_AddEmpty();
    Sprite_Data(skeleton)->m_kind = SPRITE_KIND_SKELETON;
    const int32_t missing = 999;
    struct Case {
        const char* builtin;
        int32_t destination, source;
        const char* error;
    };
    // The cases pin down the order of the checks. Existence comes first. Then both sprites are
    // checked for being vectors before either is checked for being a skeleton: with a skeleton as
    // destination and a vector as source, the message is about the vector source. Package sprites
    // are turned away because their frames are not their own. With a missing destination,
    // sprite_set_alpha_from_sprite raises no error at all.
    const Case cases[] = {
        {"sprite_assign", missing, runtime, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", runtime, missing, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", vector, skeleton, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign", skeleton, vector, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign", skeleton, runtime,
         "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign", runtime, skeleton,
         "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", missing, runtime, "Cannot merge to or from non-existing sprite"},
        {"sprite_merge", vector, runtime, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge", runtime, skeleton,
         "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", package, runtime, "sprite_merge() requires the destination sprite to have been duplicated"},
        {"sprite_merge", runtime, package, "sprite_merge() requires the source sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", vector, runtime,
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite", runtime, skeleton,
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
         "vector sprite"},
        {"sprite_set_alpha_from_sprite", package, runtime,
         "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", runtime, package,
         "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite", missing, runtime, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallBuiltinError(c.builtin, {N(c.destination), N(c.source)}), c.error)
            << c.builtin << "(" << c.destination << ", " << c.source << ")";
    // A merge or assignment that went ahead in spite of its error could have changed the frame
    // count.
    EXPECT_EQ(Sprite_Data(static_cast<int32_t>(runtime))->m_frameCount, 1) << "nothing refused was carried out";
}

// Merged frames are scaled to the destination's size, nearest neighbour.
TEST_F(RuntimeSprites, MergedFramesTakeTheDestinationsSize) {
    Image big = Pattern(64, 64);
    Image small = Pattern(32, 32);
    Ship(big, "png", "big.png");
    Ship(small, "png", "small.png");
    const double destination = Add("big.png", 1);
    const double source = Add("small.png", 1);
    CallBuiltin("sprite_merge", {N(destination), N(source)});
    // This pointer is used again after the second merge, so the merge is expected to change the
    // sprite in place.
    const CSprite* sprite = Sprite_Data(static_cast<int32_t>(destination));
    ASSERT_EQ(sprite->m_frameCount, 2);
    ASSERT_EQ(sprite->m_textures.size(), 2u);
    EXPECT_EQ(sprite->m_bitmaps[1]->GetWidth(), 64);
    // The source is half the size, so each of its pixels fills a 2 x 2 block: (10, 41) comes from
    // (5, 20).
    for (auto [x, y] : {std::pair{0, 0}, {63, 63}, {10, 41}})
        EXPECT_EQ(sprite->m_bitmaps[1]->Pixel(x, y), small.At(x / 2, y / 2)) << x << ", " << y;
    EXPECT_EQ(sprite->m_bitmaps[0]->Pixel(63, 63), big.At(63, 63));
    // Source and destination are the same object here, so its frame list grows while it is being
    // read. The result must be 2 + 2 = 4 frames, which means the frames appended on the way are
    // not merged again.
    CallBuiltin("sprite_merge", {N(destination), N(destination)});
    EXPECT_EQ(sprite->m_frameCount, 4) << "a sprite merged with itself doubles its frames";
}

// Saved frames are read back by ImageMagick with the sprite's pixels.
TEST_F(RuntimeSprites, SavedFramesAndStripsHoldTheSpritesPixels) {
    Image source = Pattern(30, 7);
    // Takes away the alpha at (3, 0), in the first frame, and keeps the colour. The strip is
    // compared by whole words, so the colour under the clear pixel must come back as well.
    source.pixels[3] &= 0x00FFFFFFu; // one transparent pixel survives the round trip
    Ship(source, "png", "strip.png");
    const double index = Add("strip.png", 3);
    CallBuiltin("sprite_save", {N(index), N(1), S("frame.png")});
    CallBuiltin("sprite_save_strip", {N(index), S("saved/strip.png")});
    const Image frame = ReadWithImageMagick(m_files.Save() + "/frame.png", 10, 7);
    const Image strip = ReadWithImageMagick(m_files.Save() + "/saved/strip.png", 30, 7);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 30; ++x) {
            EXPECT_EQ(strip.At(x, y), source.At(x, y)) << x << ", " << y;
            // The saved frame is number 1 of three, 10 columns wide, so its column x is column 10
            // + x of the source.
            if (x < 10) {
                EXPECT_EQ(frame.At(x, y), source.At(10 + x, y)) << x << ", " << y;
            }
        }
    EXPECT_EQ(m_consoles.Take(), "");

    const int32_t package = AddPackageLike();
    struct Case {
        const char* builtin;
        std::vector<RValue> arguments;
        const char* line;
    };
    // The sprite has frames 0 to 2, so 3 and -1 are both out of range and must be reported, not
    // wrapped round as sprite_get_texture does. A sprite that does not exist is passed over
    // without a word.
    const Case cases[] = {
        {"sprite_save", {N(package), N(0), S("p.png")}, "sprite_save() failed - no bitmap data available\n"},
        {"sprite_save", {N(index), N(3), S("p.png")}, "sprite_save() failed - no bitmap data available\n"},
        {"sprite_save", {N(index), N(-1), S("p.png")}, "sprite_save() failed - no bitmap data available\n"},
        {"sprite_save", {N(999), N(0), S("p.png")}, ""},
        {"sprite_save_strip", {N(package), S("p.png")}, "sprite_save_strip() failed - Missing bitmap data\n"},
        {"sprite_save_strip", {N(index), S("")}, ""},
    };
    for (const Case& c : cases) {
        CallBuiltin(c.builtin, c.arguments);
        EXPECT_EQ(m_consoles.Take(), c.line) << c.builtin;
    }
    // No call of the table may leave a file behind, whether it printed a line or not.
    EXPECT_FALSE(m_files.Exists("data/Game/p.png"));
}

// An id that isn't found prints a line but still answers 0, while a vector or an empty skeleton
// sprite answers -1. The list forms go on past an unknown id and stop at a sprite they can't
// handle.
TEST_F(RuntimeSprites, PrefetchAndFlushAnswerAndSayWhatTheyPassOver) {
    Ship(Pattern(8, 8), "png", "small.png");
    const double runtime = Add("small.png", 2);
    const int32_t vector = Sprite_AddEmpty();
    Sprite_Data(vector)->m_kind = SPRITE_KIND_VECTOR;
    const int32_t skeleton = Sprite_AddEmpty();
    Sprite_Data(skeleton)->m_kind = SPRITE_KIND_SKELETON;
    struct Case {
        const char* builtin;
        RValue argument;
        double result;
        std::string line;
    };
    const std::string v = std::to_string(vector), k = std::to_string(skeleton);
    const Case cases[] = {
        {"sprite_flush", N(runtime), 0, ""},
        {"sprite_prefetch", N(runtime), 0, ""},
        {"sprite_flush", N(77), 0, "sprite_flush: Sprite id 77 not found\n"},
        {"sprite_prefetch", N(77), 0, "sprite_prefetch: Sprite id 77 not found\n"},
        {"sprite_flush", N(vector), -1, "sprite_flush: not supported for vector sprites (sprite id " + v + ")\n"},
        {"sprite_prefetch", N(skeleton), -1, "sprite_prefetch: spine sprite does not have skeleton (sprite id " + k + ")\n"},
        {"sprite_flush_multi", N(runtime), -1, "sprite_flush_multi: parameter should be array of sprite indices\n"},
        {"sprite_prefetch_multi", List({}), -1, "sprite_prefetch_multi: array parameter invalid\n"},
        {"sprite_flush_multi", List({runtime, 77, runtime}), 0, "sprite_flush_multi: Sprite id 77 not found\n"},
        {"sprite_prefetch_multi", List({runtime, static_cast<double>(vector), 77}), -1,
         "sprite_prefetch_multi: not supported for vector sprites (sprite id " + v + ")\n"},
        {"sprite_flush_multi", List({static_cast<double>(skeleton)}), -1,
         "sprite_flush_multi: spine sprite does not have skeleton (sprite id " + k + ")\n"},
    };
    // In the list with a vector sprite before id 77, the expected text has no line for 77, which
    // shows that the walk ended at the vector sprite.
    for (const Case& c : cases) {
        EXPECT_EQ(CallBuiltinReal(c.builtin, {c.argument}), c.result) << c.builtin << " " << c.line;
        EXPECT_EQ(m_consoles.Take(), c.line) << c.builtin;
    }
}

// The alpha of an 8 x 8 image: a solid 4 x 4 block at (2, 2), one half-transparent pixel at
// (6, 6), the rest clear.
Image Blocked() {
    Image image = Pattern(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            uint32_t& pixel = image.pixels[static_cast<size_t>(y) * 8 + x];
            // Columns and rows 2 to 5, both ends included.
            const bool solid = x >= 2 && x <= 5 && y >= 2 && y <= 5;
            pixel = (pixel & 0x00FFFFFFu) | (solid ? 0xFF000000u : x == 6 && y == 6 ? 0x80000000u : 0u);
        }
    return image;
}

// Masks of a chosen form: the box each mode gives, the bytes each shape sets, and the frame's own
// page entry trimmed to its pixels in mode 0.
TEST_F(RuntimeSprites, CollisionMasksTakeTheirBoxAndShape) {
    Ship(Blocked(), "png", "blocked.png");
    struct Case {
        const char* what;
        int32_t mode;
        std::vector<double> rectangle;
        int32_t shape, tolerance;
        SpriteBox box;
        // Pixels of the mask that must be 1 and pixels that must be 0.
        std::vector<std::pair<int32_t, int32_t>> set, clear;
    };
    // The faint pixel has alpha 128. With tolerance 0 it counts and stretches the box to 6, and
    // with tolerance 200 it doesn't, so the box ends at 5. In mode 2 the rectangle -3, 1, 99, 4 is
    // held inside the 8 x 8 frame and becomes 0, 1, 7, 4. The ellipse and the diamond fill the
    // same box and differ at the middle of the left edge: (0, 3) is inside the ellipse, while the
    // diamond begins at (1, 3).
    const Case cases[] = {
        {"pixels with any alpha", 0, {0, 0, 0, 0}, 0, 0, {2, 2, 6, 6}, {{2, 2}, {5, 5}, {6, 6}}, {{1, 1}, {6, 5}}},
        {"the tolerance passes over the faint pixel", 0, {0, 0, 0, 0}, 0, 200, {2, 2, 5, 5}, {{3, 3}}, {{6, 6}}},
        {"the whole frame as a rectangle", 1, {0, 0, 0, 0}, 1, 0, {0, 0, 7, 7}, {{0, 0}, {7, 7}}, {}},
        {"a rectangle held inside the frame", 2, {-3, 1, 99, 4}, 1, 0, {0, 1, 7, 4}, {{0, 1}, {7, 4}}, {{0, 0}, {7, 5}}},
        {"an ellipse", 1, {0, 0, 0, 0}, 2, 0, {0, 0, 7, 7}, {{3, 3}, {0, 3}}, {{0, 0}, {7, 7}}},
        {"a diamond", 1, {0, 0, 0, 0}, 3, 0, {0, 0, 7, 7}, {{1, 3}, {4, 4}}, {{0, 3}, {0, 0}}},
        {"an unknown shape sets nothing", 1, {0, 0, 0, 0}, 9, 0, {0, 0, 7, 7}, {}, {{3, 3}}},
    };
    for (const Case& c : cases) {
        const double index = Add("blocked.png", 1);
        // The built-in takes nine arguments: the sprite, whether masks are separate, the box mode,
        // the four sides, the shape and the tolerance.
        std::vector<RValue> arguments{N(index), N(1), N(c.mode)};
        for (double side : c.rectangle) arguments.push_back(N(side));
        arguments.push_back(N(c.shape));
        arguments.push_back(N(c.tolerance));
        CallBuiltin("sprite_collision_mask", arguments);
        const CSprite* sprite = Sprite_Data(static_cast<int32_t>(index));
        EXPECT_TRUE(sprite->m_precise) << c.what;
        EXPECT_EQ(sprite->m_bboxMode, c.mode) << c.what;
        EXPECT_EQ(std::vector<float>({sprite->m_bbox.left, sprite->m_bbox.top, sprite->m_bbox.right, sprite->m_bbox.bottom}),
                  std::vector<float>({c.box.left, c.box.top, c.box.right, c.box.bottom}))
            << c.what;
        const uint8_t* mask = sprite->MaskForFrame(0);
        ASSERT_NE(mask, nullptr) << c.what;
        for (auto [x, y] : c.set) EXPECT_EQ(mask[y * 8 + x], 1) << c.what << " at " << x << ", " << y;
        for (auto [x, y] : c.clear) EXPECT_EQ(mask[y * 8 + x], 0) << c.what << " at " << x << ", " << y;
    }
    // Mode 0 trims the frame's own entry to its pixels, the same each time it is built.
    const double trimmed = Add("blocked.png", 1);
    // The second pass starts from an entry that is already trimmed. Were the trim worked out from
    // the entry and not from the whole image, the offsets would move again. The pixels span 2 to
    // 6, so the size is 6 - 2 + 1 = 5.
    for (int pass = 0; pass < 2; ++pass) {
        CallBuiltin("sprite_collision_mask", {N(trimmed), N(1), N(0), N(0), N(0), N(0), N(0), N(0), N(0)});
        const TPageEntry& entry = *Sprite_Data(static_cast<int32_t>(trimmed))->m_frames[0];
        EXPECT_EQ(std::vector<int>({entry.sourceX, entry.sourceY, entry.sourceWidth, entry.sourceHeight, entry.targetX,
                                    entry.targetY, entry.targetWidth, entry.targetHeight}),
                  std::vector<int>({2, 2, 5, 5, 2, 2, 5, 5}))
            << "pass " << pass;
    }
    const int32_t package = AddPackageLike();
    CallBuiltin("sprite_collision_mask", {N(package), N(1), N(1), N(0), N(0), N(0), N(0), N(1), N(0)});
    EXPECT_EQ(Sprite_Data(package)->MaskForFrame(0), nullptr) << "a package sprite keeps what its package gave";
    // The same sprite is turned into a vector to show that the kind raises an error, where a plain
    // package sprite was passed over in silence.
    Sprite_Data(package)->m_kind = SPRITE_KIND_VECTOR;
    EXPECT_EQ(CallBuiltinError("sprite_collision_mask", {N(package), N(1), N(1), N(0), N(0), N(0), N(0), N(1), N(0)}),
              "sprite_collision_mask: not supported for vector sprites");
    EXPECT_EQ(CallBuiltinError("sprite_collision_mask", {N(999), N(1), N(1), N(0), N(0), N(0), N(0), N(1), N(0)}), "");
}

// Masks that are not separate each hold the first frame's shape too.
TEST_F(RuntimeSprites, SharedMasksHoldTheFirstFrame) {
    // Leaves two columns opaque, 1 and 6. Cut into two frames of four columns, these are column 1
    // of the first frame and column 2 of the second.
    Image strip = Pattern(8, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x)
            if (x != 1 && x != 6) strip.pixels[static_cast<size_t>(y) * 8 + x] &= 0x00FFFFFFu;
    Ship(strip, "png", "columns.png");
    for (int separate = 0; separate < 2; ++separate) {
        const double index = Add("columns.png", 2);
        CallBuiltin("sprite_collision_mask", {N(index), N(separate), N(1), N(0), N(0), N(0), N(0), N(0), N(0)});
        const CSprite* sprite = Sprite_Data(static_cast<int32_t>(index));
        // Indexes below 4 are the top row of the mask, so [2] and [1] are columns 2 and 1. With
        // shared masks the second frame holds both columns, but the first does not gain the
        // second's: the shape is passed on in one direction.
        EXPECT_EQ(sprite->MaskForFrame(1)[2], 1) << "the second frame's own column";
        EXPECT_EQ(sprite->MaskForFrame(1)[1], separate ? 0 : 1) << "the first frame's column";
        EXPECT_EQ(sprite->MaskForFrame(0)[2], 0);
    }
}

// Frame handles name the frame's own page entry while it lives.
TEST_F(RuntimeSprites, TexturesAreHandedOutAsFrameHandles) {
    Ship(Pattern(12, 4), "png", "three.png");
    const double index = Add("three.png", 3);
    const CSprite* sprite = Sprite_Data(static_cast<int32_t>(index));
    std::vector<const void*> handles;
    // Frame numbers wrap round the three frames in both directions: 4 becomes 4 - 3 = 1, and -2
    // becomes -2 + 3 = 1.
    for (int32_t frame : {0, 1, 2, 4, -2}) {
        RValue handle = CallBuiltin("sprite_get_texture", {N(index), N(frame)});
        ASSERT_EQ(RValue_Kind(&handle), KIND_PTR) << frame;
        handles.push_back(handle.ptr);
    }
    EXPECT_EQ(handles, (std::vector<const void*>{sprite->m_frames[0], sprite->m_frames[1], sprite->m_frames[2],
                                                 sprite->m_frames[1], sprite->m_frames[1]}));
    EXPECT_TRUE(ScriptRecords_Has(handles[0], ScriptRecordKind::FrameHandle));
    CallBuiltin("sprite_delete", {N(index)});
    // The address is only looked up in the records here and not followed, as the entry behind it
    // is gone.
    EXPECT_FALSE(ScriptRecords_Has(handles[0], ScriptRecordKind::FrameHandle)) << "its entry went with the sprite";

    const int32_t empty = Sprite_AddEmpty();
    RValue none = CallBuiltin("sprite_get_texture", {N(empty), N(0)});
    // With no frame to point to, the handle is the pointer value -1 and not null.
    EXPECT_EQ(reinterpret_cast<intptr_t>(none.ptr), -1) << "no frames";
    const int32_t vector = Sprite_AddEmpty();
    Sprite_Data(vector)->m_kind = SPRITE_KIND_VECTOR;
    const int32_t skeleton = Sprite_AddEmpty();
    Sprite_Data(skeleton)->m_kind = SPRITE_KIND_SKELETON;
    EXPECT_EQ(CallBuiltinError("sprite_get_texture", {N(vector), N(0)}), "sprite_get_texture: not supported for vector sprites");
    EXPECT_EQ(CallBuiltinError("sprite_get_texture", {N(skeleton), N(0)}),
              "sprite_get_texture: not supported for skeleton based sprites");
    EXPECT_EQ(CallBuiltinError("sprite_get_texture", {N(999), N(0)}), "Trying to get texture from non-existing sprite.");
}

// A missing member is reported by name, and the result is then -999, a number no case expects, so
// the caller's comparison fails as well and no slot is read that isn't there. The kind of the
// value is not checked.
double MemberNumber(CVObjectBase* object, const char* name) {
    if (!object->HasMember(name)) {
        ADD_FAILURE() << "no member " << name;
        return -999;
    }
    const RValue* slot = object->GetMemberByName(name);
    return slot->real;
}

TEST_F(RuntimeSprites, InfoDescribesTheSpriteAndEachFramesPlace) {
    Ship(Blocked(), "png", "blocked.png");
    Ship(Pattern(16, 8), "png", "two.png");
    const double index = Add("two.png", 2);
    // Sets an origin other than zero, so xoffset and yoffset can't match by default.
    CallBuiltin("sprite_set_offset", {N(index), N(3), N(4)});
    RValue info = CallBuiltin("sprite_get_info", {N(index)});
    ASSERT_EQ(RValue_Kind(&info), KIND_OBJECT);
    CVObjectBase* object = info.obj;
    struct Case {
        const char* name;
        double value;
    };
    // The 16 x 8 strip is cut in two, hence width 8. Both frame_speed and frame_type are -1 for
    // this sprite, although sprite_get_speed answers 30 for an added sprite.
    const Case cases[] = {
        {"width", 8},        {"height", 8},      {"xoffset", 3},       {"yoffset", 4},       {"type", 0},
        {"bbox_left", 0},    {"bbox_right", 7},  {"num_subimages", 2}, {"frame_speed", -1},  {"frame_type", -1},
        {"num_masks", 0},    {"transparent", 0}, {"preload", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(MemberNumber(object, c.name), c.value) << c.name;
    const RValue* name = object->GetMemberByName("name");
    EXPECT_STREQ(RValue_GetText(name), Sprite_Name(static_cast<int32_t>(index)));
    EXPECT_EQ(RValue_Kind(object->GetMemberByName("nineslice")), KIND_UNDEFINED);
    const RValue* frames = object->GetMemberByName("frames");
    ASSERT_EQ(RValue_Kind(frames), KIND_ARRAY);
    ASSERT_EQ(frames->arr->m_length, 2);
    CVObjectBase* second = frames->arr->m_items[1].obj;
    const int32_t texture = Sprite_Data(static_cast<int32_t>(index))->m_textures[1];
    // The second frame's x is 0 and not 8, because each frame lies on a texture of its own and not
    // beside the first one in the strip.
    const Case frameCases[] = {{"x", 0}, {"w", 8}, {"crop_width", 8}, {"original_height", 8}, {"texture", static_cast<double>(texture)}};
    for (const Case& c : frameCases) EXPECT_EQ(MemberNumber(second, c.name), c.value) << c.name;
    // object, frames and second all point into info, so it is freed after the last of them is
    // used.
    RValue_Free(&info);

    EXPECT_EQ(RValue_Kind(&(info = CallBuiltin("sprite_get_info", {N(999)}))), KIND_UNDEFINED) << "no sprite, no struct";
}

// A ".json" file with its ".atlas" and page beside it in the bundle is a skeleton sprite; without
// its atlas the file is read as an image.
TEST_F(RuntimeSprites, AJsonFileWithItsAtlasAddsASkeletonSprite) {
    ShipSkeleton();
    // Two files that have no atlas: lone.json holds PNG data and loads as a bitmap, while
    // text.json holds the skeleton's text, which is tried as an image and fails.
    Ship(Pattern(6, 3), "png", "skel/lone.json");
    m_files.Write("game/skel/text.json", kArmSkeleton);
    const double index = Add("skel/arm.json", 1);
    ASSERT_GE(index, 0);
    const CSprite* sprite = Sprite_Data(static_cast<int32_t>(index));
    EXPECT_EQ(sprite->m_kind, SPRITE_KIND_SKELETON);
    ASSERT_NE(sprite->m_skeleton, nullptr);
    EXPECT_TRUE(sprite->m_skeleton->IsComplete());
    const std::string output = m_consoles.Take();
    EXPECT_NE(output.find("First page name: arm.png, size: 32, 32\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Default skin name: default\n"), std::string::npos) << output;
    // The expected count is the largest 32-bit signed number, so a skeleton sprite reports no real
    // frame count.
    EXPECT_EQ(CallBuiltinReal("sprite_get_number", {N(index)}), 2147483647.0);

    struct Case {
        const char* name;
        // Just the sign is looked at: 0 stands for any index that was given out.
        double index; // -1: none
        int32_t kind;
    };
    const Case cases[] = {{"skel/lone.json", 0, SPRITE_KIND_BITMAP}, {"skel/text.json", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double added = Add(c.name, 1);
        if (c.index < 0) {
            EXPECT_EQ(added, -1) << "the text is no image either";
            continue;
        }
        ASSERT_GE(added, 0);
        EXPECT_EQ(Sprite_Data(static_cast<int32_t>(added))->m_kind, c.kind);
        EXPECT_EQ(Sprite_Data(static_cast<int32_t>(added))->m_width, 6);
    }
}

// Skeleton sprites answer -1 even when their pages are flushed or fetched, so the result can't
// tell success from failure here. The console can: a line appears for a page without a texture and
// nothing for a good one.
TEST_F(RuntimeSprites, SkeletonSpritesFlushTheirAtlasPagesAndAnswerMinusOne) {
    ShipSkeleton();
    const double paged = Add("skel/arm.json", 1);
    ASSERT_GE(paged, 0);
    const int32_t pageless = AddTestSkeletonSprite(); // its page has no image, so no texture
    // Loading the skeletons prints lines about the atlas, which would otherwise be taken for the
    // first case's output.
    m_consoles.Clear();
    const std::string k = std::to_string(pageless);
    struct Case {
        const char* builtin;
        RValue argument;
        std::string line;
    };
    const Case cases[] = {
        {"sprite_flush", N(paged), ""},
        {"sprite_prefetch", N(paged), ""},
        {"sprite_flush", N(pageless), "sprite_flush: spine sprite atlas texture not valid (sprite id " + k + ")\n"},
        {"sprite_prefetch_multi", List({static_cast<double>(pageless), paged}),
         "sprite_prefetch_multi: spine sprite atlas texture not valid (sprite id " + k + ")\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallBuiltinReal(c.builtin, {c.argument}), -1) << c.builtin << " " << c.line;
        EXPECT_EQ(m_consoles.Take(), c.line) << c.builtin;
    }
}

TEST_F(RuntimeSprites, InfoOfASkeletonSpriteListsItsAtlasAnimationsSkinsBonesAndSlots) {
    ShipSkeleton();
    const double index = Add("skel/arm.json", 1);
    ASSERT_GE(index, 0);
    RValue info = CallBuiltin("sprite_get_info", {N(index)});
    ASSERT_EQ(RValue_Kind(&info), KIND_OBJECT);
    CVObjectBase* object = info.obj;
    EXPECT_EQ(MemberNumber(object, "type"), 2);
    EXPECT_EQ(MemberNumber(object, "num_atlas"), 1);
    EXPECT_EQ(MemberNumber(object, "premultiplied"), 0);
    const RValue* textures = object->GetMemberByName("atlas_textures");
    ASSERT_EQ(RValue_Kind(textures), KIND_ARRAY);
    ASSERT_EQ(textures->arr->m_length, 1);
    EXPECT_EQ(textures->arr->m_items[0].real, Sprite_Data(static_cast<int32_t>(index))->m_skeleton->GetAtlasTexture(0));
    // Collects an array member's texts. If the member is not an array the list stays empty, so the
    // comparison fails instead of a wrong value being read as an array.
    auto texts = [&](const char* member) {
        std::vector<std::string> names;
        const RValue* array = object->GetMemberByName(member);
        if (RValue_Kind(array) != KIND_ARRAY) return names;
        for (int32_t i = 0; i < array->arr->m_length; ++i) names.push_back(RValue_GetText(&array->arr->m_items[i]));
        return names;
    };
    EXPECT_EQ(texts("animation_names"), (std::vector<std::string>{"walk", "run", "blink", "still"}));
    EXPECT_EQ(texts("skin_names"), (std::vector<std::string>{"default", "red"}));
    const RValue* bones = object->GetMemberByName("bones");
    ASSERT_EQ(RValue_Kind(bones), KIND_ARRAY);
    // The length is asserted first, because the last bone is taken by its index. The root has no
    // parent and its member holds undefined, while a child names its parent by text and not by
    // number.
    ASSERT_EQ(bones->arr->m_length, 3);
    CVObjectBase* root = bones->arr->m_items[0].obj;
    CVObjectBase* hand = bones->arr->m_items[2].obj;
    EXPECT_EQ(RValue_Kind(root->GetMemberByName("parent")), KIND_UNDEFINED);
    EXPECT_STREQ(RValue_GetText(hand->GetMemberByName("parent")), "arm");
    EXPECT_STREQ(RValue_GetText(hand->GetMemberByName("name")), "hand");
    const struct {
        const char* name;
        double value;
    } boneCases[] = {{"index", 2}, {"x", 5}, {"rotation", 90}, {"scale_x", 1}, {"shear_y", 0}, {"transform_mode", 0}};
    for (const auto& c : boneCases) EXPECT_EQ(MemberNumber(hand, c.name), c.value) << c.name;
    const RValue* slots = object->GetMemberByName("slots");
    ASSERT_EQ(RValue_Kind(slots), KIND_ARRAY);
    ASSERT_EQ(slots->arr->m_length, 3);
    CVObjectBase* slot = slots->arr->m_items[1].obj;
    EXPECT_STREQ(RValue_GetText(slot->GetMemberByName("name")), "hand");
    EXPECT_STREQ(RValue_GetText(slot->GetMemberByName("bone")), "hand");
    EXPECT_STREQ(RValue_GetText(slot->GetMemberByName("attachment")), "fist");
    EXPECT_EQ(MemberNumber(slot, "index"), 1);
    EXPECT_EQ(MemberNumber(slot, "alpha"), 1);
    EXPECT_EQ(MemberNumber(slot, "blend_mode"), 0);
    // The kind expected here is KIND_UNSET, not the KIND_UNDEFINED of the root bone's parent: the
    // member was not made at all, where the parent exists and holds undefined.
    EXPECT_EQ(RValue_Kind(slot->GetMemberByName("dark_red")), KIND_UNSET) << "no dark colour, no dark members";
    // The bones, slots and names read above all belong to info, so it goes last.
    RValue_Free(&info);
}

} // namespace runtime_sprites_test
