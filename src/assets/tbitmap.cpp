/*
 * Keeps a bitmap as one memory block: a BMP-style header without its magic, then the pixel rows.
 * Setting a size or format only records it and drops the old block; the next Lock allocates one to
 * match. Assign and Attach instead bring in a filled block and take the dimensions from its
 * header, after HeaderFits has checked that the described pixels lie inside it. A block is owned
 * by one TBitmap and goes back to the memory manager through DropBlock, which each of these paths
 * uses before replacing it.
 */
#include "assets/tbitmap.h"

#include <cstring>
#include <limits>

#include "foundation/memory/memory_manager.h"

namespace {

// Field places in a block: the pixel offset in the file header, then the info header's.
constexpr size_t kPixelOffsetAt = 8;
// With the two magic bytes left out, each place is two lower than in a BMP file: the width, at 18
// there, is at 16 here.
constexpr size_t kInfoSizeAt = 12;
constexpr size_t kWidthAt = 16;
constexpr size_t kHeightAt = 20;
constexpr size_t kPlanesAt = 24;
constexpr size_t kBitsAt = 26;

// Indexed by format number. Slot 0 is no format of its own; BitsOfFormat answers 32 for it and for
// anything out of range, the same fallback as the default cases below.
constexpr uint16_t kBitsOfFormat[] = {32, 1, 4, 8, 15, 16, 24, 32};

uint16_t BitsOfFormat(int32_t format) {
    return format >= TBITMAP_1BIT && format <= TBITMAP_32BIT ? kBitsOfFormat[format] : 32;
}

uint32_t ReadU32(const uint8_t* at) {
    // Copied bytewise because a block pointer carries no alignment promise; the value is taken in
    // the machine's own byte order.
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

void WriteU32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// The bytes a block of that size needs, or 0 when it would not fit in a size_t or the header's
// 32-bit fields.
size_t BlockBytes(int32_t width, int32_t height, int32_t format) {
    if (width < 0 || height < 0) return 0;
    // Widened to 64 bits before multiplying, so a large height cannot wrap the product before the
    // limit is tested. An empty bitmap still needs its header, which leaves 0 free to mean
    // failure.
    const uint64_t bytes = static_cast<uint64_t>(TBitmap_RowBytes(format, width)) * static_cast<uint64_t>(height) + kDibHeaderBytes;
    return bytes <= std::numeric_limits<uint32_t>::max() ? static_cast<size_t>(bytes) : 0;
}

// Whether the header of a block of that size describes pixels that lie inside it, in the format
// given (the header's own when `format` is 0).
bool HeaderFits(const uint8_t* block, size_t byteSize, int32_t format) {
    if (block == nullptr || byteSize < kDibHeaderBytes) return false;
    const uint32_t offset = ReadU32(block + kPixelOffsetAt);
    const int32_t width = static_cast<int32_t>(ReadU32(block + kWidthAt));
    const int32_t height = static_cast<int32_t>(ReadU32(block + kHeightAt));
    if (format == 0) format = TBitmap_FormatOfBits(block[kBitsAt] | block[kBitsAt + 1] << 8);
    // The offset must be tested against byteSize before the subtraction below, which is unsigned
    // and would otherwise wrap to a huge allowance.
    if (width < 0 || height < 0 || offset < kDibHeaderBytes || offset > byteSize) return false;
    const uint64_t pixels = static_cast<uint64_t>(TBitmap_RowBytes(format, width)) * static_cast<uint64_t>(height);
    return pixels <= byteSize - offset;
}

} // namespace

// Rows are packed to whole bytes, without the four-byte padding of BMP files: 10 pixels take 2
// bytes at 1 bit, 5 at 4 bits and 30 at 24 bits.
uint32_t TBitmap_RowBytes(int32_t format, int32_t width) {
    if (width <= 0) return 0;
    const uint64_t w = static_cast<uint64_t>(width);
    switch (format) {
        case TBITMAP_1BIT: return static_cast<uint32_t>((w + 7) / 8);
        case TBITMAP_4BIT: return static_cast<uint32_t>((w + 1) / 2);
        case TBITMAP_8BIT: return static_cast<uint32_t>(w);
        case TBITMAP_15BIT:
        case TBITMAP_16BIT: return static_cast<uint32_t>(w * 2);
        case TBITMAP_24BIT: return static_cast<uint32_t>(w * 3);
        default: return static_cast<uint32_t>(w * 4);
    }
}

int32_t TBitmap_FormatOfBits(uint32_t bits) {
    switch (bits) {
        case 1: return TBITMAP_1BIT;
        case 4: return TBITMAP_4BIT;
        case 8: return TBITMAP_8BIT;
        case 15: return TBITMAP_15BIT;
        case 16: return TBITMAP_16BIT;
        case 24: return TBITMAP_24BIT;
        default: return TBITMAP_32BIT;
    }
}

uint8_t* Dib_CreateBlock(int32_t width, int32_t height, uint16_t bitsPerPixel, size_t* byteSize) {
    const size_t bytes = BlockBytes(width, height, TBitmap_FormatOfBits(bitsPerPixel));
    if (bytes == 0) return nullptr;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (block == nullptr) return nullptr;
    WriteU32(block + kPixelOffsetAt, kDibHeaderBytes);
    WriteU32(block + kInfoSizeAt, 40);
    WriteU32(block + kWidthAt, static_cast<uint32_t>(width));
    WriteU32(block + kHeightAt, static_cast<uint32_t>(height));
    block[kPlanesAt] = 1;
    block[kBitsAt] = static_cast<uint8_t>(bitsPerPixel);
    block[kBitsAt + 1] = static_cast<uint8_t>(bitsPerPixel >> 8);
    if (byteSize != nullptr) *byteSize = bytes;
    return block;
}

TBitmap* TBitmap_Create() { return new TBitmap(); }

TBitmap::~TBitmap() { DropBlock(); }

// Width, height and format stay as they are, so a later Lock can make a block of the same shape.
// The change count moves even when there was no block.
void TBitmap::DropBlock() {
    if (block_ != nullptr) MemoryManager_Free(block_);
    block_ = nullptr;
    pixels_ = nullptr;
    blockSize_ = 0;
    ++changes_;
}

// A block made for the old size no longer holds the new one's rows: it goes with any change of
// size or format, and the next lock makes one that fits.
void TBitmap::SetWidth(int32_t width) {
    if (block_ != nullptr) DropBlock();
    width_ = width;
    ++changes_;
    Recompute();
}

void TBitmap::SetHeight(int32_t height) {
    if (block_ != nullptr) DropBlock();
    height_ = height;
    ++changes_;
    Recompute();
}

void TBitmap::SetFormat(int32_t format) {
    if (block_ != nullptr) DropBlock();
    format_ = format;
    ++changes_;
    Recompute();
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, uint32_t* rowBytes) {
    // The block is made before the row is checked, so a call with a bad row returns null but may
    // still leave a new block behind.
    if (block_ == nullptr) {
        block_ = Dib_CreateBlock(width_, height_, BitsOfFormat(format_), &blockSize_);
        if (block_ == nullptr) return nullptr;
        pixels_ = block_ + kDibHeaderBytes;
        ++changes_;
    }
    // Row 0 of a bitmap of height 0 is let through: it gets the address just past the header, with
    // no pixels to touch.
    if (row < 0 || (row >= height_ && !(row == 0 && height_ == 0))) return nullptr;
    if (rowPointer != nullptr) *rowPointer = pixels_ + static_cast<size_t>(row) * rowBytes_;
    if (rowBytes != nullptr) *rowBytes = rowBytes_;
    return pixels_;
}

// The stored offset counts from the end of the omitted magic, as Lock and Attach read it, so the
// copy's pixels stand where the source's stood.
void TBitmap::Assign(const IBitmap* source) {
    DropBlock();
    if (source == nullptr) return;
    width_ = source->GetWidth();
    height_ = source->GetHeight();
    ++changes_;
    // A source that is another kind of IBitmap, or has no usable block, passes on only its width
    // and height; the pixels then start with the next Lock.
    const auto* other = dynamic_cast<const TBitmap*>(source);
    if (other != nullptr && other->block_ != nullptr && HeaderFits(other->block_, other->blockSize_, 0)) {
        block_ = static_cast<uint8_t*>(MemoryManager_Alloc(other->blockSize_, __FILE__, __LINE__, false));
        std::memcpy(block_, other->block_, other->blockSize_);
        blockSize_ = other->blockSize_;
        pixels_ = block_ + ReadU32(block_ + kPixelOffsetAt);
        // Taken again from the copied header, so the fields agree with the block even if the
        // source's own differed from it.
        width_ = static_cast<int32_t>(ReadU32(block_ + kWidthAt));
        height_ = static_cast<int32_t>(ReadU32(block_ + kHeightAt));
        format_ = TBitmap_FormatOfBits(block_[kBitsAt] | block_[kBitsAt + 1] << 8);
        ++changes_;
    }
    Recompute();
}

void TBitmap::FreePixels() { DropBlock(); }

// Takes ownership of the block in both outcomes: it is freed here when refused, so the caller must
// not use or free it after a false result. It has to come from the memory manager, which will free
// it.
bool TBitmap::Attach(uint8_t* block, size_t byteSize) {
    DropBlock();
    // Checked as 32-bit whatever bit count the header names, since the rows will be read that way:
    // 10 by 10 pixels need 400 bytes after the offset.
    if (!HeaderFits(block, byteSize, TBITMAP_32BIT)) {
        if (block != nullptr) MemoryManager_Free(block);
        width_ = height_ = 0;
        format_ = TBITMAP_32BIT;
        Recompute();
        return false;
    }
    block_ = block;
    blockSize_ = byteSize;
    pixels_ = block + ReadU32(block + kPixelOffsetAt);
    width_ = static_cast<int32_t>(ReadU32(block + kWidthAt));
    height_ = static_cast<int32_t>(ReadU32(block + kHeightAt));
    format_ = TBITMAP_32BIT;
    Recompute();
    return true;
}
