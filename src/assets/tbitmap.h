#pragma once

#include <cstddef>
#include <cstdint>

// Device-independent bitmaps in the DIB layout, as one heap block: a 12-byte file header without
// its 2-byte magic (file size and reserved, both left 0, then the pixel offset), the 40-byte info
// header, then the pixels. Blocks made here put the pixels at offset 52 and store 52. Rows have no
// padding.
constexpr uint32_t kDibHeaderBytes = 52;

// Pixel formats and their bits a pixel: 1, 4, 8, 15, 16, 24, and 32 (also any other bit count).
enum TBitmapFormat : int32_t {
    TBITMAP_1BIT = 1,
    TBITMAP_4BIT = 2,
    TBITMAP_8BIT = 3,
    TBITMAP_15BIT = 4,
    TBITMAP_16BIT = 5,
    TBITMAP_24BIT = 6,
    TBITMAP_32BIT = 7,
};

// Bytes in one row of that width and format; a partly used byte of the 1- and 4-bit forms counts.
uint32_t TBitmap_RowBytes(int32_t format, int32_t width);
// The format of a bit count read from an info header.
int32_t TBitmap_FormatOfBits(uint32_t bits);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() const = 0;
    // The pixel start; gives the address of `row` and the row bytes. Makes a zeroed block first when
    // there is none. Null (and nothing given) for a row outside the bitmap or a block that cannot be
    // made.
    virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, uint32_t* rowBytes) = 0;
    virtual void Unlock(uint8_t* token) = 0;
    // Becomes a copy of the source: its size, and its block with the format its header gives.
    virtual void Assign(const IBitmap* source) = 0;
    virtual void FreePixels() = 0;
    // A second block that nothing sets: always null.
    virtual const uint8_t* GetSourceBlock() const = 0;
    // Takes ownership of a 32-bit DIB block of `byteSize` bytes (from MemoryManager_Alloc); false,
    // with the block freed and the bitmap left empty, when its header or pixels do not fit in it.
    virtual bool Attach(uint8_t* block, size_t byteSize) = 0;
};

class TBitmap final : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return width_; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return height_; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() const override { return format_; }
    uint8_t* Lock(int32_t row, uint8_t** rowPointer, uint32_t* rowBytes) override;
    void Unlock(uint8_t*) override {}
    void Assign(const IBitmap* source) override;
    void FreePixels() override;
    const uint8_t* GetSourceBlock() const override { return nullptr; }
    bool Attach(uint8_t* block, size_t byteSize) override;

    const uint8_t* Block() const { return block_; }
    size_t BlockSize() const { return blockSize_; }
    uint32_t RowBytes() const { return rowBytes_; }
    // -1 when made, +1 on every change of size, format or block.
    int32_t Changes() const { return changes_; }

private:
    void DropBlock();
    void Recompute() { rowBytes_ = TBitmap_RowBytes(format_, width_); }

    uint8_t* block_ = nullptr;
    uint8_t* pixels_ = nullptr;
    size_t blockSize_ = 0;
    int32_t format_ = TBITMAP_32BIT;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t rowBytes_ = 0;
    int32_t changes_ = -1;
};

// A new empty bitmap: 32-bit, 0 x 0, no block.
TBitmap* TBitmap_Create();

// A new zeroed DIB block of that size and bit count, with its headers filled (pixel offset 52);
// null when it would not fit in memory the block can address.
uint8_t* Dib_CreateBlock(int32_t width, int32_t height, uint16_t bitsPerPixel, size_t* byteSize);
