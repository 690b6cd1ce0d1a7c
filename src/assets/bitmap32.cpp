/*
 * Makes, converts and edits images of 32-bit pixels, with alpha in the top byte and red, green and
 * blue below it, while colours passed in as arguments have red in the lowest byte. The static
 * makers return a new object the caller owns, even on failure, when it simply has no pixels;
 * `Allocate` is the step that makes an image valid. Gradients are drawn into a 24-bit `TBitmap`
 * first and take the same conversion as loaded bitmaps. Background removal runs after conversion
 * in a fixed order: clear the matching pixels, bleed colour into them, then soften the edges.
 */
#include "assets/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/tbitmap.h"
#include "foundation/memory/memory_manager.h"

namespace {

constexpr uint32_t kRgbMask = 0x00FFFFFFu;
constexpr uint32_t kAlphaMask = 0xFF000000u;

uint8_t AlphaOf(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 24); }

// Channel by channel c1 x (1 - t) + c2 x t, to the nearest integer with ties to even, as bytes
// B, G, R of a 24-bit pixel.
void MixInto(uint8_t* pixel, uint32_t colour1, uint32_t colour2, double t) {
    for (int channel = 0; channel < 3; ++channel) {
        const double a = static_cast<double>((colour1 >> (8 * channel)) & 0xFF);
        const double b = static_cast<double>((colour2 >> (8 * channel)) & 0xFF);
        // Ties go to the even number: halfway between 0 and 255 is 127.5 and gives 128, halfway
        // between 0 and 1 is 0.5 and gives 0.
        const double mixed = std::nearbyint(a * (1.0 - t) + b * t);
        // Channel 0 is red, the lowest byte of the colour but the last of the three pixel bytes,
        // hence the reversed index.
        pixel[2 - channel] = static_cast<uint8_t>(std::clamp(mixed, 0.0, 255.0));
    }
}

// The gradient's t of a pixel for kinds 0, 1, 2, 4 and 5.
double GradientT(int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h) {
    // t starts at 0 on the edge and stays below 1: kind 0 at width 4 gives 0, 0.25, 0.5 and 0.75.
    // Width and height must be at least 1, which `FromGradient` sees to.
    switch (kind) {
        case 0: return static_cast<double>(x) / w;
        case 1: return static_cast<double>(y) / h;
        case 2: {
            // The distance to the nearest of the four sides. In an 8 x 4 image, pixel (3, 1) is 1
            // away from the top, and half the shorter side is 2, so t is 0.5.
            const int32_t edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
            return edge / (std::min(w, h) / 2.0);
        }
        // Rises to the middle and falls again: width 8 gives 0, 0.25, 0.5, 0.75, 0.75, 0.5, 0.25,
        // 0.
        case 4: return std::min(x, w - 1 - x) / (w / 2.0);
        // Only kind 5 gets here, as `FromGradient` sends kind 3 to `DrawEllipses` and draws
        // nothing for kinds outside 0 to 5.
        default: return std::min(y, h - 1 - y) / (h / 2.0);
    }
}

// Kind 3: colour1 everywhere, then ellipses ever smaller towards the middle, each in the colour of
// its step, limited to the step's inset box.
void DrawEllipses(uint8_t* rows, uint32_t rowBytes, int32_t w, int32_t h, uint32_t colour1, uint32_t colour2) {
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) MixInto(rows + static_cast<size_t>(y) * rowBytes + x * 3, colour1, colour2, 0.0);
    const double half = std::min(w, h) / 2.0;
    const double cx = w / 2.0, cy = h / 2.0;
    // Outermost first, so that each smaller ellipse overwrites the middle of the one before. An 8
    // x 4 image has half = 2 and so two steps, with t 0 and 0.5; the second has radii 3 and 1 in
    // the box x 1 to 6, y 1 to 2.
    for (int32_t k = 0; k < half; ++k) {
        const double rx = (w - 2.0 * k) / 2.0, ry = (h - 2.0 * k) / 2.0;
        if (rx <= 0 || ry <= 0) break;
        uint8_t colour[3];
        MixInto(colour, colour1, colour2, k / half);
        for (int32_t y = k; y <= h - 1 - k; ++y) {
            // The half moves the test to the middle of the pixel, which keeps the ellipse
            // symmetrical in its box.
            const double dy = (y + 0.5 - cy) / ry;
            for (int32_t x = k; x <= w - 1 - k; ++x) {
                const double dx = (x + 0.5 - cx) / rx;
                if (dx * dx + dy * dy <= 1.0) std::memcpy(rows + static_cast<size_t>(y) * rowBytes + x * 3, colour, 3);
            }
        }
    }
}

} // namespace

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
    // Sizes below 1 become 1. A size above the limit leaves the image invalid and without pixels.
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    // Swaps red and blue and makes the pixel opaque: 0x112233 becomes 0xFF332211.
    const uint32_t word = kAlphaMask | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    std::fill(pixels_, pixels_ + static_cast<size_t>(width_) * height_, word);
}

CBitmap32::~CBitmap32() { FreePixels(); }

// The old pixels go first, so a refused size leaves the image empty and invalid, not with its
// former contents. A width or height of 0 is accepted and gives a valid image whose pixel pointer
// is null, which is why other methods test the pointer or the size as well as `valid_`.
bool CBitmap32::Allocate(int32_t width, int32_t height) {
    FreePixels();
    // The product is taken in 64 bits, since 65,536 x 65,536 would overflow 32.
    if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > kBitmap32MaxPixels) return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (count > 0) pixels_ = static_cast<uint32_t*>(MemoryManager_Alloc(count * 4, __FILE__, __LINE__, true));
    width_ = width;
    height_ = height;
    byteSize_ = static_cast<int32_t>(count * 4);
    valid_ = true;
    return true;
}

// Every field returns to its empty value, so a second call does nothing more.
void CBitmap32::FreePixels() {
    if (pixels_ != nullptr) MemoryManager_Free(pixels_);
    pixels_ = nullptr;
    valid_ = false;
    width_ = height_ = byteSize_ = 0;
}

// The image keeps ownership of the pixels; the pointer is stale once `Resize`, `Allocate` or the
// destructor has run.
uint32_t* CBitmap32::GetData(int32_t* byteSize) const {
    if (byteSize != nullptr) *byteSize = byteSize_;
    return pixels_;
}

CBitmap32* CBitmap32::FromGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind) {
    const int32_t w = std::max(width, 1), h = std::max(height, 1);
    if (static_cast<int64_t>(w) * h > kBitmap32MaxPixels) return new CBitmap32();
    TBitmap bitmap;
    bitmap.SetFormat(TBITMAP_24BIT);
    bitmap.SetWidth(w);
    bitmap.SetHeight(h);
    uint8_t* row0 = nullptr;
    uint32_t rowBytes = 0;
    uint8_t* rows = bitmap.Lock(0, &row0, &rowBytes);
    if (rows == nullptr) return new CBitmap32();
    if (kind == 3) {
        DrawEllipses(rows, rowBytes, w, h, colour1, colour2);
    } else if (kind >= 0 && kind <= 5) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                MixInto(rows + static_cast<size_t>(y) * rowBytes + x * 3, colour1, colour2, GradientT(kind, x, y, w, h));
    }
    bitmap.Unlock(rows);
    // The conversion gives each pixel alpha 255, and no background is removed.
    return FromTBitmap(&bitmap, false, false);
}

// Accepts 24-bit and 32-bit bitmaps and makes every pixel opaque, ignoring the fourth byte of a
// 32-bit source. `FromTBitmapMasked` is the one that keeps it.
CBitmap32* CBitmap32::FromTBitmap(IBitmap* bitmap, bool removeBackground, bool smooth) {
    auto* image = new CBitmap32();
    if (bitmap == nullptr) return image;
    const int32_t format = bitmap->GetFormat();
    if (format != TBITMAP_24BIT && format != TBITMAP_32BIT) return image;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    uint8_t* row0 = nullptr;
    uint32_t rowBytes = 0;
    uint8_t* rows = bitmap->Lock(0, &row0, &rowBytes);
    if (rows == nullptr || !image->Allocate(w, h)) return image;
    const int32_t stride = format == TBITMAP_24BIT ? 3 : 4;
    uint32_t* out = image->pixels_;
    for (int32_t y = 0; y < h; ++y) {
        // Each row starts from `rowBytes`, as bitmap rows may be longer than their pixels.
        const uint8_t* in = rows + static_cast<size_t>(y) * rowBytes;
        // Source bytes come blue, green, red: 0x10, 0x20, 0x30 become 0xFF302010.
        for (int32_t x = 0; x < w; ++x, in += stride) *out++ = in[0] | in[1] << 8 | in[2] << 16 | kAlphaMask;
    }
    bitmap->Unlock(rows);
    image->BackgroundSteps(removeBackground, smooth);
    return image;
}

// Copies all four bytes of each pixel, so the source's alpha survives; a bitmap of any other
// format gives an image without pixels.
CBitmap32* CBitmap32::FromTBitmapMasked(IBitmap* bitmap, bool removeBackground, bool smooth) {
    auto* image = new CBitmap32();
    if (bitmap == nullptr || bitmap->GetFormat() != TBITMAP_32BIT) return image;
    const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
    uint8_t* row0 = nullptr;
    uint32_t rowBytes = 0;
    uint8_t* rows = bitmap->Lock(0, &row0, &rowBytes);
    if (rows == nullptr || !image->Allocate(w, h)) return image;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(image->pixels_ + static_cast<size_t>(y) * w, rows + static_cast<size_t>(y) * rowBytes, static_cast<size_t>(w) * 4);
    bitmap->Unlock(rows);
    image->BackgroundSteps(removeBackground, smooth);
    return image;
}

CBitmap32* CBitmap32::FromTBitmapEx(IBitmap* bitmap, bool removeBackground, bool smooth, bool masked) {
    return masked ? FromTBitmapMasked(bitmap, removeBackground, smooth) : FromTBitmap(bitmap, removeBackground, smooth);
}

CBitmap32* CBitmap32::FromCopy(const CBitmap32* image) {
    auto* copy = new CBitmap32();
    if (image == nullptr || !image->valid_ || !copy->Allocate(image->width_, image->height_)) return copy;
    // An image of size 0 is valid but has no pixel memory to copy.
    if (image->byteSize_ > 0) std::memcpy(copy->pixels_, image->pixels_, static_cast<size_t>(image->byteSize_));
    return copy;
}

CBitmap32* CBitmap32::FromSubRect(const CBitmap32* image, int32_t x, int32_t y, int32_t width, int32_t height) {
    auto* part = new CBitmap32();
    if (image == nullptr || !image->valid_ || x < 0 || y < 0 || width < 0 || height < 0) return part;
    // The rectangle must lie wholly inside and is not clipped: x 8 with width 3 in an image 10
    // wide is refused, as 11 > 10. The sums are 64-bit so that large arguments cannot wrap past
    // the test.
    if (int64_t{x} + width > image->width_ || int64_t{y} + height > image->height_) return part;
    if (!part->Allocate(width, height)) return part;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(part->pixels_ + static_cast<size_t>(row) * width,
                    image->pixels_ + static_cast<size_t>(y + row) * image->width_ + x, static_cast<size_t>(width) * 4);
    return part;
}

// Returns null for an invalid image, unlike the makers above, and otherwise a new bitmap with
// alpha included.
TBitmap* CBitmap32::ToTBitmap() const {
    if (!valid_) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    bitmap->SetFormat(TBITMAP_32BIT);
    bitmap->SetWidth(width_);
    bitmap->SetHeight(height_);
    uint8_t* row0 = nullptr;
    uint32_t rowBytes = 0;
    uint8_t* rows = bitmap->Lock(0, &row0, &rowBytes);
    if (rows != nullptr && byteSize_ > 0) std::memcpy(rows, pixels_, static_cast<size_t>(byteSize_));
    bitmap->Unlock(rows);
    return bitmap;
}

BitmapBounds CBitmap32::GetOpaqueBounds() const {
    BitmapBounds bounds{0, 0, 0, 0};
    if (!valid_ || width_ == 0 || height_ == 0) return bounds;
    // The limits start reversed so that the first visible pixel sets all four. Right and bottom
    // are inclusive. If no pixel is visible they stay reversed: an 8 x 4 image returns 7, 3, 0, 0.
    int32_t left = width_ - 1, top = height_ - 1, right = 0, bottom = 0;
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            if (AlphaOf(Pixel(x, y)) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return BitmapBounds{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right), static_cast<float>(bottom)};
}

// Only the area both images share is changed, from the top left corner; pixels beyond it keep
// their alpha.
void CBitmap32::SetAlphaFromLuminance(const CBitmap32* other) {
    if (!valid_ || other == nullptr || !other->valid_) return;
    const int32_t w = std::min(width_, other->width_), h = std::min(height_, other->height_);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t source = other->Pixel(x, y);
            // A plain mean, rounded down: 255, 128 and 0 give 127.
            const uint32_t luminance = ((source & 0xFF) + (source >> 8 & 0xFF) + (source >> 16 & 0xFF)) / 3;
            uint32_t& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
            // The lower value wins, so alpha can only fall: with luminance 127, alpha 200 becomes
            // 127 and alpha 100 stays.
            pixel = (pixel & kRgbMask) | std::min<uint32_t>(AlphaOf(pixel), luminance) << 24;
        }
}

// Takes the nearest source pixel without blending. An invalid image, a size below 1, an unchanged
// size or one above the limit leaves everything as it was.
void CBitmap32::Resize(int32_t width, int32_t height) {
    if (!valid_ || width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    if (static_cast<int64_t>(width) * height > kBitmap32MaxPixels) return;
    auto* resized = static_cast<uint32_t*>(MemoryManager_Alloc(static_cast<size_t>(width) * height * 4, __FILE__, __LINE__, false));
    for (int32_t y = 0; y < height; ++y) {
        // Rounding down keeps the source index in range: 4 rows to 2 read rows 0 and 2, while 2
        // rows to 4 read 0, 0, 1, 1.
        const int64_t sy = int64_t{y} * height_ / height;
        for (int32_t x = 0; x < width; ++x) {
            const int64_t sx = int64_t{x} * width_ / width;
            resized[static_cast<size_t>(y) * width + x] = pixels_[static_cast<size_t>(sy) * width_ + static_cast<size_t>(sx)];
        }
    }
    // The old pixels are the source of the loop above, so they are freed only after it.
    if (pixels_ != nullptr) MemoryManager_Free(pixels_);
    pixels_ = resized;
    width_ = width;
    height_ = height;
    byteSize_ = width * height * 4;
}

// `smooth` has no effect unless the background is removed too.
void CBitmap32::BackgroundSteps(bool removeBackground, bool smooth) {
    if (!removeBackground) return;
    RemoveBackground();
    if (smooth) SmoothEdges();
}

void CBitmap32::RemoveBackground() {
    if (!valid_ || pixels_ == nullptr) return;
    // The background colour is taken from the first pixel of the last row, without its alpha.
    const uint32_t reference = pixels_[static_cast<size_t>(width_) * (height_ - 1)] & kRgbMask;
    const size_t count = static_cast<size_t>(width_) * height_;
    // Every pixel of that colour loses its alpha, wherever it lies, so patches of it inside the
    // shape become transparent as well.
    for (size_t i = 0; i < count; ++i)
        if ((pixels_[i] & kRgbMask) == reference) pixels_[i] &= kRgbMask;
    BleedTransparent();
}

// Transparent pixels take a visible neighbour's colour, so that filtering at the edge of the
// visible shape blends towards it instead of towards the removed background.
void CBitmap32::BleedTransparent() {
    if (!valid_ || pixels_ == nullptr) return;
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            uint32_t& pixel = pixels_[static_cast<size_t>(y) * width_ + x];
            if (AlphaOf(pixel) != 0) continue;
            const int32_t neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            // Left, right, above, below: the first visible neighbour inside the image gives the
            // colour.
            for (const auto& n : neighbours) {
                if (n[0] < 0 || n[0] >= width_ || n[1] < 0 || n[1] >= height_) continue;
                const uint32_t other = Pixel(n[0], n[1]);
                if (AlphaOf(other) == 0) continue;
                // Alpha stays 0, so a filled pixel is never a source for the next one. Colour
                // therefore spreads one pixel only, and the scan order does not affect the result.
                pixel = other & kRgbMask;
                break;
            }
        }
}

// Each transparent pixel takes 32 from the alpha of the pixels in the 3 x 3 square around it, and
// the losses add up: an opaque pixel touching three transparent ones ends at 255 - 96 = 159.
void CBitmap32::SmoothEdges() {
    if (!valid_ || pixels_ == nullptr) return;
    for (int32_t y = 0; y < height_; ++y)
        for (int32_t x = 0; x < width_; ++x) {
            if (AlphaOf(Pixel(x, y)) != 0) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height_ - 1); ++ny)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, width_ - 1); ++nx) {
                    uint32_t& near = pixels_[static_cast<size_t>(ny) * width_ + nx];
                    // Below 32 the subtraction would wrap round to a high alpha. An opaque pixel
                    // stops at 31 after seven losses, so it never turns transparent during the
                    // scan and starts wearing down its own neighbours.
                    if (AlphaOf(near) >= 32) near -= 32u << 24;
                }
        }
}

// Replaces the alpha of every pixel, so those made transparent by background removal show again
// with the colour they hold.
void CBitmap32::SetAlpha(uint8_t alpha) {
    if (!valid_ || pixels_ == nullptr) return;
    const size_t count = static_cast<size_t>(width_) * height_;
    for (size_t i = 0; i < count; ++i) pixels_[i] = (pixels_[i] & kRgbMask) | static_cast<uint32_t>(alpha) << 24;
}
