/*
 * Checks 32-bit images, the bitmaps they are read from and written to, and the loader that hands
 * out bitmaps, comparing small results word by word. Pixels begin as a vector of words, are copied
 * into a locked bitmap, become an image through one of the factory functions and come back as a
 * vector for the comparison. Tests that care about alpha go through the masked read, since the
 * plain one makes a 32-bit bitmap opaque. The tests share constants and helpers but no changing
 * state, and smart pointers own the images and bitmaps that the factories return.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/bitmap32.h"
#include "assets/bitmap_loader.h"
#include "assets/tbitmap.h"
#include "foundation/memory/memory_manager.h"

namespace {

using Image = std::unique_ptr<CBitmap32>;

// A pixel of a 32-bit bitmap as its bytes in memory, first byte lowest.
constexpr uint32_t Bytes(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) { return b0 | b1 << 8 | b2 << 16 | b3 << 24; }

// The byte count is divided by 4 because the words are copied as whole pixels. An image without
// data gives an empty vector, which is what the invalid cases expect, and the copy stays usable
// after the image changes or goes.
std::vector<uint32_t> PixelsOf(const CBitmap32& image) {
    int32_t bytes = 0;
    const uint32_t* data = image.GetData(&bytes);
    return data == nullptr ? std::vector<uint32_t>{} : std::vector<uint32_t>(data, data + bytes / 4);
}

// A bitmap of the format whose rows hold the given pixels (their low bytes for 24-bit rows).
std::unique_ptr<TBitmap> BitmapOf(int32_t format, int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
    // Format and size are set before the lock, because the lock makes the block from them and a
    // later size change would drop it.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetFormat(format);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    uint32_t rowBytes = 0;
    // The returned pointer is the start of row 0, and rowBytes is the distance from one row to the
    // next. If the lock fails, the loop below is skipped and the bitmap comes back unfilled.
    uint8_t* start = bitmap->Lock(0, &row, &rowBytes);
    // Only 24-bit and 32-bit bitmaps may be given pixels here; the 16-bit case passes an empty
    // list, so this stride is never used for it.
    const size_t stride = format == TBITMAP_24BIT ? 3 : 4;
    for (size_t i = 0; i < pixels.size() && start != nullptr; ++i) {
        const size_t y = i / static_cast<size_t>(width), x = i % static_cast<size_t>(width);
        // Copying the low bytes relies on a little-endian machine: Bytes(1, 2, 3, 0) becomes 1, 2,
        // 3 in a 24-bit row. At width 3, pixel 4 lands at x = 1, y = 1.
        std::memcpy(start + y * rowBytes + x * stride, &pixels[i], stride);
    }
    return bitmap;
}

// A 3 x 2 image of six different opaque pixels, by way of a masked read.
Image Distinct3x2() {
    // Rows run from the top of this list, so index y * 3 + x finds a pixel: the word at (1, 1) is
    // number 4, Bytes(13, 14, 15, 255).
    const std::vector<uint32_t> pixels = {Bytes(1, 2, 3, 255), Bytes(4, 5, 6, 255), Bytes(7, 8, 9, 255),
                                          Bytes(10, 11, 12, 255), Bytes(13, 14, 15, 255), Bytes(16, 17, 18, 255)};
    // The temporary bitmap is destroyed at the end of this statement, so the tests rely on the
    // image holding pixels of its own.
    return Image(CBitmap32::FromTBitmapMasked(BitmapOf(TBITMAP_32BIT, 3, 2, pixels).get(), false, false));
}

// These are named by their bytes, lowest first, so kRed is the word 0xFF0000FF. A colour argument
// of 0x000000FF instead comes out of a fill as 0xFFFF0000; the two notations must not be mixed in
// expectations.
const uint32_t kMagenta = Bytes(255, 0, 255, 255);
const uint32_t kRed = Bytes(255, 0, 0, 255);
const uint32_t kGreen = Bytes(0, 255, 0, 255);
const uint32_t kWhite = Bytes(255, 255, 255, 255);

// One way of making an image and what must come of it. A refused input still yields an image
// object, but an invalid one of size 0 x 0 with no pixels.
struct MadeCase {
    std::string name;
    // Returns a new image that the caller must delete.
    std::function<CBitmap32*()> make;
    bool valid;
    int32_t width, height;
    std::vector<uint32_t> pixels;
};

// Each constructor's outcome: validity, size and every word.
TEST(Bitmap32, ConstructorsGiveTheirSizesAndWords) {
    // Alpha 0 here tells the two reads apart: the plain read must turn it into 255, while the
    // masked read must leave it alone.
    const std::vector<uint32_t> transparent = {Bytes(9, 8, 7, 0), Bytes(6, 5, 4, 0)};
    const std::vector<uint32_t> whole = PixelsOf(*Distinct3x2());
    // Two expectations need a trace. In the smoothing case the top middle pixel has no transparent
    // pixel beside or below it, yet falls from 255 to 191, so diagonal neighbours count too: the
    // two bottom corners take 32 each. In the gradient of kind 1 the second of two rows is mixed
    // halfway, and 127.5 rounds to 128, the 0x80 in the expected word.
    const MadeCase cases[] = {
        {"a size below 1 is 1 x 1; colour 0x00BBGGRR becomes 0xFFRRGGBB", [] { return new CBitmap32(0, -5, 0x00332211); }, true, 1, 1, {0xFF112233}},
        {"colour fill", [] { return new CBitmap32(2, 1, 0x000000FF); }, true, 2, 1, {0xFFFF0000, 0xFFFF0000}},
        {"the whole source", [] { return CBitmap32::FromSubRect(Distinct3x2().get(), 0, 0, 3, 2); }, true, 3, 2, whole},
        {"a rectangle inside", [] { return CBitmap32::FromSubRect(Distinct3x2().get(), 1, 1, 2, 1); }, true, 2, 1, {whole[4], whole[5]}},
        {"one column more than the source", [] { return CBitmap32::FromSubRect(Distinct3x2().get(), 0, 0, 4, 2); }, false, 0, 0, {}},
        {"one row past the source", [] { return CBitmap32::FromSubRect(Distinct3x2().get(), 0, 1, 3, 2); }, false, 0, 0, {}},
        {"a negative x", [] { return CBitmap32::FromSubRect(Distinct3x2().get(), -1, 0, 1, 1); }, false, 0, 0, {}},
        {"a negative width", [] { return CBitmap32::FromSubRect(Distinct3x2().get(), 2, 0, -1, 1); }, false, 0, 0, {}},
        {"x plus width past INT_MAX", [] { return CBitmap32::FromSubRect(Distinct3x2().get(), 2, 0, INT_MAX, 1); }, false, 0, 0, {}},
        {"a copy of an invalid image", [] { CBitmap32 none; return CBitmap32::FromCopy(&none); }, false, 0, 0, {}},
        {"a copy", [] { return CBitmap32::FromCopy(Distinct3x2().get()); }, true, 3, 2, whole},
        {"a 32-bit bitmap read unmasked is opaque",
         [&] { return CBitmap32::FromTBitmap(BitmapOf(TBITMAP_32BIT, 2, 1, transparent).get(), false, false); }, true, 2, 1,
         {Bytes(9, 8, 7, 255), Bytes(6, 5, 4, 255)}},
        {"the masked read keeps alpha 0",
         [&] { return CBitmap32::FromTBitmapMasked(BitmapOf(TBITMAP_32BIT, 2, 1, transparent).get(), false, false); }, true, 2, 1, transparent},
        {"the masked read through FromTBitmapEx",
         [&] { return CBitmap32::FromTBitmapEx(BitmapOf(TBITMAP_32BIT, 2, 1, transparent).get(), false, false, true); }, true, 2, 1, transparent},
        {"a 24-bit bitmap", [] { return CBitmap32::FromTBitmap(BitmapOf(TBITMAP_24BIT, 2, 1, {Bytes(1, 2, 3, 0), Bytes(4, 5, 6, 0)}).get(), false, false); },
         true, 2, 1, {Bytes(1, 2, 3, 255), Bytes(4, 5, 6, 255)}},
        {"a 16-bit bitmap is refused", [] { return CBitmap32::FromTBitmap(BitmapOf(TBITMAP_16BIT, 2, 1, {}).get(), false, false); }, false, 0, 0, {}},
        {"the masked read refuses 24 bits", [] { return CBitmap32::FromTBitmapMasked(BitmapOf(TBITMAP_24BIT, 2, 1, {}).get(), false, false); }, false, 0, 0, {}},
        {"no bitmap", [] { return CBitmap32::FromTBitmap(nullptr, true, true); }, false, 0, 0, {}},
        // The bottom-left pixel names the background; its pixels go transparent and take the colour
        // of the first opaque neighbour: left, right, above, below.
        {"magenta background removed and bled",
         [] { return CBitmap32::FromTBitmap(BitmapOf(TBITMAP_32BIT, 2, 2, {kRed, kMagenta, kMagenta, kGreen}).get(), true, false); }, true, 2, 2,
         {kRed, kRed & 0xFFFFFF, kGreen & 0xFFFFFF, kGreen}},
        // Each transparent pixel takes 32 of alpha from every neighbour with 32 or more, so the pixel
        // between two background pixels loses 64.
        {"edges smoothed around the background",
         [] { return CBitmap32::FromTBitmap(BitmapOf(TBITMAP_32BIT, 3, 2, {kWhite, kWhite, kWhite, kMagenta, kWhite, kMagenta}).get(), true, true); },
         true, 3, 2,
         {Bytes(255, 255, 255, 223), Bytes(255, 255, 255, 191), Bytes(255, 255, 255, 223), Bytes(255, 255, 255, 0), Bytes(255, 255, 255, 191),
          Bytes(255, 255, 255, 0)}},
        {"gradient kind 0 at width 1 is colour1", [] { return CBitmap32::FromGradient(1, 3, 0x00102030, 0x00FFFFFF, 0); }, true, 1, 3,
         {0xFF302010, 0xFF302010, 0xFF302010}},
        // Red 0 to 5 over four columns: 0, 1.25, 2.5 and 3.75 round to 0, 1, 2 (ties to even), 4.
        {"gradient kind 0 rounds ties to even", [] { return CBitmap32::FromGradient(4, 1, 0, 5, 0); }, true, 4, 1,
         {0xFF000000, 0xFF010000, 0xFF020000, 0xFF040000}},
        {"gradient kind 1 runs down the rows", [] { return CBitmap32::FromGradient(1, 2, 0, 0x00FF0000, 1); }, true, 1, 2, {0xFF000000, 0xFF000080}},
        {"gradient kind 4 is colour1 at both sides", [] { return CBitmap32::FromGradient(4, 1, 0, 0x0000FF00, 4); }, true, 4, 1,
         {0xFF000000, 0xFF008000, 0xFF008000, 0xFF000000}},
        {"gradient kind 2 is colour1 at the edges", [] { return CBitmap32::FromGradient(3, 3, 0, 0x00000064, 2); }, true, 3, 3,
         {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF430000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000}},
        {"an unknown gradient kind is opaque black", [] { return CBitmap32::FromGradient(2, 1, 0x00FFFFFF, 0x00FFFFFF, 9); }, true, 2, 1,
         {0xFF000000, 0xFF000000}},
        {"a size past what an image holds", [] { return new CBitmap32(20000, 20000, 0); }, false, 0, 0, {}},
    };
    // The checks do not stop at a failure, so one run reports each wrong case by its name.
    for (const auto& c : cases) {
        // Takes ownership for this pass of the loop. The image is used without a null check, so a
        // make function must return an object even for refused input.
        Image image(c.make());
        EXPECT_EQ(image->IsValid(), c.valid) << c.name;
        EXPECT_EQ(image->GetWidth(), c.width) << c.name;
        EXPECT_EQ(image->GetHeight(), c.height) << c.name;
        EXPECT_EQ(PixelsOf(*image), c.pixels) << c.name;
    }
}

// Kind 3 fills with colour1, then ellipses inward: the corners stay colour1 and the middle takes the
// last step's colour.
TEST(Bitmap32, EllipseGradientKeepsTheCornersAndReachesTheMiddle) {
    // Colour1 is black and colour2 has only its lowest byte set, which comes out as bits 16 to 23
    // of a word; the other colour bits stay 0 throughout.
    Image image(CBitmap32::FromGradient(8, 8, 0, 0x000000FF, 3));
    ASSERT_TRUE(image->IsValid());
    EXPECT_EQ(image->Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(image->Pixel(7, 7), 0xFF000000u);
    // The last step, k = 3 of 4, mixes three quarters of the way: 191.25 rounds to 191.
    EXPECT_EQ(image->Pixel(4, 4), 0xFFBF0000u);
    // Alpha and the two other channels are equal in both words, so comparing whole words compares
    // the one channel that varies: the middle of the top edge must be darker than the centre.
    EXPECT_LT(image->Pixel(4, 0), image->Pixel(4, 4));
}

// Bounds start inverted, with left and top at the last column and row and right and bottom at 0,
// and each pixel with alpha above 0 widens them. An image with no such pixel therefore keeps left
// greater than right, which is how a caller can tell.
TEST(Bitmap32, OpaqueBoundsWidenFromTheFarCorner) {
    CBitmap32 clear(10, 10, 0);
    // The colour fill is opaque, so alpha has to be cleared to leave nothing to find.
    clear.SetAlpha(0);
    const BitmapBounds none = clear.GetOpaqueBounds();
    EXPECT_EQ((std::vector<float>{none.left, none.top, none.right, none.bottom}), (std::vector<float>{9, 9, 0, 0}));

    // In rows of 4, index 6 is (2, 1) and index 11 is (3, 2). The first has alpha 1, which is
    // already enough to count, and right and bottom name the last such pixel itself, not the one
    // after it.
    const std::vector<uint32_t> pixels = {0, 0, 0, 0, 0, 0, Bytes(1, 1, 1, 1), 0, 0, 0, 0, Bytes(1, 1, 1, 255)};
    Image two(CBitmap32::FromTBitmapMasked(BitmapOf(TBITMAP_32BIT, 4, 3, pixels).get(), false, false));
    const BitmapBounds some = two->GetOpaqueBounds();
    EXPECT_EQ((std::vector<float>{some.left, some.top, some.right, some.bottom}), (std::vector<float>{2, 1, 3, 2}));

    // An image without pixels gives four zeros, not the inverted bounds of a transparent one.
    CBitmap32 invalid;
    const BitmapBounds zero = invalid.GetOpaqueBounds();
    EXPECT_EQ((std::vector<float>{zero.left, zero.top, zero.right, zero.bottom}), (std::vector<float>{0, 0, 0, 0}));
}

// Nearest neighbour: (x, y) of the new size reads (x * w / nw, y * h / nh) of the old.
TEST(Bitmap32, ResizeTakesTheNearestSourcePixel) {
    Image image = Distinct3x2();
    // Copied first because the resize replaces the image's pixels.
    const std::vector<uint32_t> before = PixelsOf(*image);
    // Column 3 reads 3 * 3 / 6 = 1 and column 5 reads 5 * 3 / 6 = 2, both rounded down; the single
    // row reads row 0, so the second source row disappears.
    image->Resize(6, 1);
    ASSERT_EQ(image->GetWidth(), 6);
    ASSERT_EQ(image->GetHeight(), 1);
    EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t>{before[0], before[0], before[1], before[1], before[2], before[2]}));
    // A size with a zero in it is refused whole: the width stays 6.
    image->Resize(0, 4);
    EXPECT_EQ(image->GetWidth(), 6);
    CBitmap32 invalid;
    // Resizing does not bring an invalid image to life.
    invalid.Resize(4, 4);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.GetWidth(), 0);
}

// Over the rows and columns both images have, alpha falls to the mean of the other's three low
// bytes and never rises.
TEST(Bitmap32, AlphaFromLuminanceTakesTheSmaller) {
    Image image(CBitmap32::FromTBitmapMasked(BitmapOf(TBITMAP_32BIT, 3, 1, {Bytes(1, 1, 1, 255), Bytes(2, 2, 2, 20), Bytes(3, 3, 3, 255)}).get(),
                                             false, false));
    // This image is narrower but taller than the first, so the shared area is two columns of one
    // row. The two zero pixels fill its second row, which must have no effect.
    Image other(CBitmap32::FromTBitmap(BitmapOf(TBITMAP_24BIT, 2, 2, {Bytes(30, 60, 91, 0), Bytes(255, 255, 255, 0), 0, 0}).get(), false, false));
    // Pixel 0 gets (30 + 60 + 91) / 3 = 60, rounded down. Pixel 1 keeps 20, since the mean of 255
    // is larger, and pixel 2 keeps 255 because the other image has no third column.
    image->SetAlphaFromLuminance(other.get());
    EXPECT_EQ(PixelsOf(*image), (std::vector<uint32_t>{Bytes(1, 1, 1, 60), Bytes(2, 2, 2, 20), Bytes(3, 3, 3, 255)}));
}

// An image goes to a bitmap and back unchanged, alpha and colour bytes in place.
TEST(Bitmap32, ToTBitmapKeepsTheWordsInMemoryOrder) {
    // Alphas of 4 and 0 are included because a path that forced pixels opaque would change them.
    Image image(CBitmap32::FromTBitmapMasked(BitmapOf(TBITMAP_32BIT, 2, 2, {kRed, Bytes(1, 2, 3, 4), kGreen, 0}).get(), false, false));
    // The new bitmap belongs to the caller.
    std::unique_ptr<TBitmap> bitmap(image->ToTBitmap());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetFormat(), TBITMAP_32BIT);
    EXPECT_EQ(bitmap->GetWidth(), 2);
    EXPECT_EQ(bitmap->GetHeight(), 2);
    // Only the masked read can show that alpha survived; the plain read would set it to 255.
    Image back(CBitmap32::FromTBitmapMasked(bitmap.get(), false, false));
    EXPECT_EQ(PixelsOf(*back), PixelsOf(*image));
    CBitmap32 invalid;
    EXPECT_EQ(invalid.ToTBitmap(), nullptr);
}

// Nothing is allocated until a first lock or an attached or assigned block, so both block getters
// give null here. The change counter starts at -1, not 0.
TEST(TBitmapTest, ANewBitmapIsEmpty32Bit) {
    TBitmap bitmap;
    EXPECT_EQ(bitmap.GetFormat(), TBITMAP_32BIT);
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetHeight(), 0);
    EXPECT_EQ(bitmap.Block(), nullptr);
    EXPECT_EQ(bitmap.Changes(), -1);
    EXPECT_EQ(bitmap.GetSourceBlock(), nullptr);
}

// A row takes its bits rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes.
// There is no rounding to 4 bytes as in Windows bitmap rows, 15-bit pixels take 2 bytes each, and
// an unknown format such as 99 counts as 32-bit.
TEST(TBitmapTest, RowBytesFollowTheFormatWithoutPadding) {
    const struct {
        int32_t format, width;
        uint32_t rowBytes;
    } cases[] = {
        {TBITMAP_1BIT, 16, 2}, {TBITMAP_1BIT, 3, 1}, {TBITMAP_4BIT, 5, 3}, {TBITMAP_8BIT, 5, 5}, {TBITMAP_15BIT, 5, 10},
        {TBITMAP_16BIT, 5, 10}, {TBITMAP_24BIT, 5, 15}, {TBITMAP_32BIT, 5, 20}, {99, 5, 20},
    };
    for (const auto& c : cases) {
        TBitmap bitmap;
        bitmap.SetFormat(c.format);
        bitmap.SetWidth(c.width);
        bitmap.SetHeight(3);
        EXPECT_EQ(bitmap.RowBytes(), c.rowBytes) << c.format << " " << c.width;
        uint8_t* row = nullptr;
        uint32_t rowBytes = 0;
        // The return value points to row 0 whichever row is asked for; only the row output moves,
        // here by two rows.
        uint8_t* start = bitmap.Lock(2, &row, &rowBytes);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(rowBytes, c.rowBytes);
        EXPECT_EQ(row, start + 2 * c.rowBytes);
        EXPECT_EQ(bitmap.BlockSize(), c.rowBytes * 3 + kDibHeaderBytes);
        EXPECT_EQ(start, bitmap.Block() + kDibHeaderBytes);
        // With a height of 3 the last valid row is 2, and asking for 3 gives null.
        EXPECT_EQ(bitmap.Lock(3, &row, &rowBytes), nullptr) << "a row past the last";
    }
}

// A size change after the block was made drops it, so a lock never hands out rows the block lacks.
TEST(TBitmapTest, ASizeChangeMakesANewBlockOnTheNextLock) {
    TBitmap bitmap;
    bitmap.SetWidth(2);
    bitmap.SetHeight(2);
    uint8_t* row = nullptr;
    uint32_t rowBytes = 0;
    ASSERT_NE(bitmap.Lock(0, &row, &rowBytes), nullptr);
    // Read after the first lock, so that a rise can only come from the new height.
    const int32_t changes = bitmap.Changes();
    bitmap.SetHeight(50);
    EXPECT_GT(bitmap.Changes(), changes);
    EXPECT_EQ(bitmap.Block(), nullptr);
    ASSERT_NE(bitmap.Lock(49, &row, &rowBytes), nullptr);
    // Fills the whole last row, so a block still sized for 2 rows would be overrun and a memory
    // checker would report it.
    std::memset(row, 0xAB, rowBytes);
    EXPECT_EQ(bitmap.BlockSize(), 2u * 4 * 50 + kDibHeaderBytes);
}

// A copy's pixels stand where the source's stood, its size and format taken from the block's header.
TEST(TBitmapTest, AssignCopiesTheBlockAndItsPixels) {
    std::unique_ptr<TBitmap> source = BitmapOf(TBITMAP_24BIT, 2, 1, {Bytes(1, 2, 3, 0), Bytes(4, 5, 6, 0)});
    TBitmap copy;
    copy.Assign(source.get());
    EXPECT_EQ(copy.GetFormat(), TBITMAP_24BIT);
    EXPECT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(copy.GetHeight(), 1);
    // The copy must have a block of its own, not share the source's.
    ASSERT_NE(copy.Block(), source->Block());
    uint8_t* row = nullptr;
    uint32_t rowBytes = 0;
    const uint8_t* pixels = copy.Lock(0, &row, &rowBytes);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    TBitmap empty;
    // Assigning an empty bitmap clears the target: the old block and size do not linger.
    copy.Assign(&empty);
    EXPECT_EQ(copy.Block(), nullptr);
    EXPECT_EQ(copy.GetWidth(), 0);
}

// A block is taken only when its header's pixels lie inside it (asan sees any read past it).
TEST(TBitmapTest, AttachRefusesAHeaderThatOverrunsItsBlock) {
    const struct {
        const char* name;
        int32_t width, height;
        uint32_t offset;
        size_t cut; // bytes taken off the block's end
        bool taken;
    } cases[] = {
        {"a whole block", 2, 3, kDibHeaderBytes, 0, true},
        {"one byte short", 2, 3, kDibHeaderBytes, 1, false},
        {"an offset past the end", 2, 3, 4096, 0, false},
        {"an offset inside the headers", 2, 3, 8, 0, false},
        {"a negative height", 2, -3, kDibHeaderBytes, 0, false},
    };
    for (const auto& c : cases) {
        size_t bytes = 0;
        // Each case starts from a well-formed block of 2 x 3 pixels at 32 bits, and the copies
        // below overwrite its pixel offset, width and height at bytes 8, 16 and 20.
        uint8_t* block = Dib_CreateBlock(2, 3, 32, &bytes);
        ASSERT_NE(block, nullptr);
        std::memcpy(block + 8, &c.offset, 4);
        std::memcpy(block + 16, &c.width, 4);
        std::memcpy(block + 20, &c.height, 4);
        TBitmap bitmap;
        // Only the stated size shrinks by the cut; the memory stays whole. At 2 x 3 the pixels
        // need 24 bytes after the headers, so stating one byte less leaves 23 and must be refused.
        EXPECT_EQ(bitmap.Attach(block, bytes - c.cut), c.taken) << c.name;
        // A refused block leaves the bitmap as empty as it was.
        EXPECT_EQ(bitmap.GetWidth(), c.taken ? c.width : 0) << c.name;
        if (c.taken) {
            Image image(CBitmap32::FromTBitmapMasked(&bitmap, false, false));
            // Nothing wrote pixels, so this also checks that a created block starts with zeroed
            // ones.
            EXPECT_EQ(PixelsOf(*image), std::vector<uint32_t>(6, 0)) << c.name;
        }
    }
}

// The loader keeps one image and builds a new bitmap from it for each request, so a caller may
// change or delete its bitmap without touching the next one.
TEST(BitmapLoaderTest, HandsOutCopiesOfItsOneImage) {
    const std::vector<uint32_t> pixels = {Bytes(1, 2, 3, 4), Bytes(5, 6, 7, 8), Bytes(9, 10, 11, 12), Bytes(13, 14, 15, 16)};
    std::unique_ptr<BitmapLoader> loader(BitmapLoader_CreateFromPixels(pixels.data(), 2, 2));
    EXPECT_EQ(loader->GetImageCount(), 1);
    EXPECT_FALSE(loader->Query());
    std::unique_ptr<TBitmap> bitmap(loader->CreateBitmap(0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetFormat(), TBITMAP_32BIT);
    Image image(CBitmap32::FromTBitmapMasked(bitmap.get(), false, false));
    EXPECT_EQ(PixelsOf(*image), pixels);
    // Made while the first bitmap is still alive; otherwise a reused address could make two
    // separate blocks look like one.
    std::unique_ptr<TBitmap> second(loader->CreateBitmap(0));
    EXPECT_NE(second->Block(), bitmap->Block());
    // Index 0 is the only valid one; others give null, not the nearest image.
    EXPECT_EQ(loader->CreateBitmap(1), nullptr);
    EXPECT_EQ(loader->CreateBitmap(-1), nullptr);

    // Null pixels still give a loader, one with no images, so it can be asked for its count.
    std::unique_ptr<BitmapLoader> empty(BitmapLoader_CreateFromPixels(nullptr, 2, 2));
    EXPECT_EQ(empty->GetImageCount(), 0);
    EXPECT_EQ(empty->CreateBitmap(0), nullptr);
}

} // namespace
