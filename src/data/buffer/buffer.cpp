/*
 * Sets up, resizes and frees the block behind a buffer, and does the arithmetic that brings
 * positions and ranges into it. Both constructors start with nothing used. Growth goes through
 * `ResizeTo`, which moves the bytes to a new block, so a pointer taken from `data` earlier is
 * stale afterwards. Typed access calls `AlignPosition` first and tests against the size after it,
 * since aligning may carry the position past the end.
 */
#include "data/buffer/buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

namespace {

// Steps at most alignment - 1 bytes forward, which the extra alignment bytes in each block cover:
// address 0x1003 at alignment 16 moves 13 bytes to 0x1010. The mask works only for powers of two.
uint8_t* AlignUp(uint8_t* block, int32_t alignment) {
    uintptr_t address = reinterpret_cast<uintptr_t>(block);
    uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    return block + (((address + mask) & ~mask) - address);
}

} // namespace

int32_t Buffer_NormaliseAlignment(int32_t alignment) {
    int32_t wanted = alignment & 511;
    int32_t power = 1;
    while (power < wanted) power <<= 1;
    return power;
}

int32_t Buffer_MaxSize(int32_t alignment) { return std::numeric_limits<int32_t>::max() - alignment; }

IBuffer::IBuffer(int32_t size, int32_t kind, int32_t alignment)
    : rawAllocation(nullptr), allocatedSize(0), data(nullptr), size(0), alignment(Buffer_NormaliseAlignment(alignment)),
      kind(kind), position(0), usedSize(0), wrapOffset(0), ownsMemory(true), refCount(0) {
    RValue_InitUndefined(&scratch);
    // The size is checked before the sum below, which could otherwise overflow 32 bits.
    if (size < 0 || size > Buffer_MaxSize(this->alignment)) return;
    int32_t blockSize = size + this->alignment;
    rawAllocation = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(blockSize), __FILE__, __LINE__, true));
    if (rawAllocation == nullptr) return;
    allocatedSize = blockSize;
    data = AlignUp(rawAllocation, this->alignment);
    this->size = size;
}

IBuffer::IBuffer(uint8_t* bytes, int32_t size, int32_t kind, int32_t alignment, bool owns)
    : rawAllocation(bytes), allocatedSize(size), data(bytes), size(bytes != nullptr && size > 0 ? size : 0),
      alignment(Buffer_NormaliseAlignment(alignment)), kind(kind), position(0), usedSize(0), wrapOffset(0),
      ownsMemory(owns), refCount(0) {
    RValue_InitUndefined(&scratch);
}

IBuffer::~IBuffer() {
    // The raw block is freed, not `data`, which may lie some bytes into it.
    if (ownsMemory) MemoryManager_Free(rawAllocation);
    RValue_SetUndefined(&scratch);
}

Buffer_Standard::~Buffer_Standard() = default;

void IBuffer::DecRef() {
    if (--refCount < 0) OutputConsole->Output("Decrementing buffer ref count to less than zero\n");
}

bool IBuffer::ResizeTo(int64_t newSize) {
    if (newSize < 0 || newSize > Buffer_MaxSize(alignment)) return false;
    int32_t blockSize = static_cast<int32_t>(newSize) + alignment;
    // Each byte of the new block is written once: the kept bytes copied, the rest cleared, the
    // alignment's pad on either side too, as in a new buffer's block.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(blockSize), __FILE__, __LINE__, false));
    if (block == nullptr) return false;
    uint8_t* aligned = AlignUp(block, alignment);
    int64_t kept = std::min<int64_t>(size, newSize);
    std::memset(block, 0, static_cast<size_t>(aligned - block));
    if (kept > 0) std::memcpy(aligned, data, static_cast<size_t>(kept));
    std::memset(aligned + kept, 0, static_cast<size_t>(block + blockSize - (aligned + kept)));
    // The old block goes only after its bytes are copied. Bytes the buffer does not own stay with
    // their creator, and from here on the buffer owns its new block.
    if (ownsMemory) MemoryManager_Free(rawAllocation);
    rawAllocation = block;
    allocatedSize = blockSize;
    data = aligned;
    ownsMemory = true;
    size = static_cast<int32_t>(newSize);
    if (position >= size) {
        position = 0;
        wrapOffset = 0;
    }
    // Shrinking from 100 to 50 with 80 used and the position at 60 leaves position 0 and 50 used.
    usedSize = std::min(std::max(usedSize, position), size);
    return true;
}

int32_t IBuffer::Resize(int32_t newSize) { return ResizeTo(newSize) ? usedSize : -1; }

bool IBuffer::GrowByDoubling(int64_t needed) {
    int64_t limit = Buffer_MaxSize(alignment);
    if (needed > limit) return false;
    // An empty buffer starts from 4, as doubling 0 would never end. Size 10 with 25 needed goes
    // 20, 40.
    int64_t grown = size > 0 ? size : 4;
    while (grown < needed) grown *= 2;
    return ResizeTo(std::min(grown, limit));
}

void IBuffer::AlignPosition() {
    int64_t mask = alignment - 1;
    // Aligns the distance run since the start, not the place in the block: position 3 with wrap
    // offset 2 and alignment 4 is 5, rounded to 8, giving position 6.
    int64_t aligned = ((int64_t{position} + wrapOffset + mask) & ~mask) - wrapOffset;
    position = static_cast<int32_t>(std::min<int64_t>(aligned, std::numeric_limits<int32_t>::max()));
}

int32_t IBuffer::WrapAt(int64_t at) {
    if (at < size) return static_cast<int32_t>(at);
    int64_t laps = at / size;
    // With size 10 and alignment 4, offset 13 is one lap: the wrap offset rises by 2 and 3 is
    // returned. Reducing both factors first keeps the product small.
    wrapOffset = static_cast<int32_t>((wrapOffset + (laps % alignment) * (size % alignment)) % alignment);
    return static_cast<int32_t>(at - laps * size);
}

bool IBuffer::ClampToUsed(int32_t* offset, int32_t* size) const {
    if (usedSize <= 0) {
        *offset = 0;
        *size = 0;
        return false;
    }
    // An offset past the used bytes falls on the last one: with 10 used, offset 50 gives start 9
    // and count 1.
    int32_t start = std::min(std::max(*offset, 0), usedSize - 1);
    int32_t count = std::min(*size < 0 ? usedSize : *size, usedSize - start);
    *offset = start;
    *size = count;
    return count > 0;
}
