#pragma once

#include <cstddef>
#include <cstdint>

class TBitmap;

// Decoded pixels handed out as bitmaps: one 32-bit DIB block and how many images it holds (0 or 1).
class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool Query() const = 0;
    virtual int32_t GetImageCount() const = 0;
    // A new bitmap over a copy of image `index`; null when there is no such image.
    virtual TBitmap* CreateBitmap(int32_t index) const = 0;
    // The same for a caller that needs the image only once: a loader may hand its own block over
    // (and no longer have the image) instead of copying it.
    virtual TBitmap* TakeBitmap(int32_t index) { return CreateBitmap(index); }
};

class BitmapLoader final : public IBitmapLoader {
public:
    BitmapLoader() = default;
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    bool Query() const override { return false; }
    int32_t GetImageCount() const override { return count_; }
    TBitmap* CreateBitmap(int32_t index) const override;
    TBitmap* TakeBitmap(int32_t index) override;

    // Takes a copy of width x height 32-bit pixels as given; nothing for a size that is not positive
    // or too large to address.
    void SetPixels(const uint32_t* pixels, int32_t width, int32_t height);
    // Takes a 32-bit DIB block (`Dib_CreateBlock`) as its image, without a copy.
    void AdoptBlock(uint8_t* block, size_t size);

private:
    uint8_t* block_ = nullptr;
    size_t blockSize_ = 0;
    int32_t count_ = 0;
};

// A loader holding a copy of the pixels (count 1), or an empty one (count 0) for no pixels or a
// size that is not positive.
BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height);
