#pragma once

#include <cstddef>
#include <cstdint>

class IBitmap;
class TBitmap;

// The (left, top, right, bottom) box of an image's opaque pixels.
struct BitmapBounds {
    float left, top, right, bottom;
};

// A 32-bit image on the CPU, the form sprites and masks are built and edited in: width x height
// words without row padding, alpha in the top byte (alpha 0 is transparent). The three colour
// bytes keep the order of the image's origin: images made from colours and gradients are
// 0xAARRGGBB, images read from bitmaps keep the first three bytes of each source pixel as their low
// three bytes, so decoded R, G, B, A pixels stay R, G, B. An invalid image has no pixels, and every
// operation that reads pixels leaves it alone.
class CBitmap32 {
public:
    // Invalid and empty.
    CBitmap32() = default;
    // Every pixel 0xFF000000 | R << 16 | G << 8 | B of the colour 0x00BBGGRR; at least 1 x 1.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    // Colour1 to colour2 (0x00BBGGRR each) over at least 1 x 1 pixels, by kind: 0 across the
    // columns, 1 down the rows, 2 from the edges to the middle, 3 in ellipses to the middle, 4 from
    // both sides to the middle column, 5 from top and bottom to the middle row; any other kind is
    // opaque black.
    static CBitmap32* FromGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
    // 24- and 32-bit bitmaps, every pixel opaque; optionally the bottom-left pixel's colour made
    // transparent (its pixels taking a neighbour's colour), then the edges around it softened.
    static CBitmap32* FromTBitmap(IBitmap* bitmap, bool removeBackground, bool smooth);
    // 32-bit bitmaps only, alpha kept; then the same background steps.
    static CBitmap32* FromTBitmapMasked(IBitmap* bitmap, bool removeBackground, bool smooth);
    static CBitmap32* FromTBitmapEx(IBitmap* bitmap, bool removeBackground, bool smooth, bool masked);
    static CBitmap32* FromCopy(const CBitmap32* image);
    // The rectangle copied; invalid unless the source is valid and the rectangle, with no negative
    // corner or size, lies inside it.
    static CBitmap32* FromSubRect(const CBitmap32* image, int32_t x, int32_t y, int32_t width, int32_t height);

    bool IsValid() const { return valid_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    // The pixel block and its byte size.
    uint32_t* GetData(int32_t* byteSize) const;
    uint32_t Pixel(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // A new 32-bit bitmap of the words' bytes in memory order; null for an invalid image.
    TBitmap* ToTBitmap() const;
    // Starts at (width - 1, height - 1, 0, 0) and widens to every pixel with alpha; all 0 for an
    // invalid or empty image.
    BitmapBounds GetOpaqueBounds() const;
    // Over the rows and columns both have: alpha = min(own alpha, mean of the other's low three bytes).
    void SetAlphaFromLuminance(const CBitmap32* other);
    // Nearest neighbour; nothing for an invalid image, the same size, or a size not positive.
    void Resize(int32_t width, int32_t height);
    // The steps the constructors take, on their own: the background removal also bleeds.
    void RemoveBackground();
    void BleedTransparent();
    void SmoothEdges();
    void SetAlpha(uint8_t alpha);
    // Back to invalid and empty.
    void FreePixels();

private:
    // Valid with a block of width x height words (zeroed); false, leaving it invalid, when the size
    // is past what an image may hold.
    bool Allocate(int32_t width, int32_t height);
    void BackgroundSteps(bool removeBackground, bool smooth);

    bool valid_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t byteSize_ = 0;
    uint32_t* pixels_ = nullptr;
};

// The largest pixel count an image may hold (a 16384 x 16384 square).
constexpr int64_t kBitmap32MaxPixels = int64_t{16384} * 16384;
