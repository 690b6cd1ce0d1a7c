#pragma once

#include <cstdint>

#include "data/buffer/buffer_value.h"
#include "script/values/value.h"

// Binary buffers: a block of bytes with a read/write position, used by scripts through the buffer
// table (buffer_table.h) and by the engine for game saves, packets, debugger data, audio and
// vertex data.

enum BufferKind : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,   // grows on writes past its end
    BUFFER_WRAP = 2,   // positions run on from the start past its end
    BUFFER_FAST = 3,   // bytes only: no alignment, growth or wrapping
    BUFFER_VERTEX = 4, // vertex data; behaves as fixed
};

enum BufferSeekBase : int32_t {
    BUFFER_SEEK_START = 0,
    BUFFER_SEEK_RELATIVE = 1,
    BUFFER_SEEK_END = 2,
};

// Codes of the engine-level write and read functions.
constexpr int32_t BUFFER_BAD_ARGUMENT = -1; // bad type, missing text, a read that failed
constexpr int32_t BUFFER_FULL = -2;
constexpr double BUFFER_READ_PAST_END = -3;  // the value a read past the end yields
constexpr int32_t BUFFER_FAST_TYPE = -4;     // a fast buffer holds bytes only

// Alignment is a power of two from 1 to 512 made from the low nine bits of the one asked for (the
// smallest power of two at least that large; 0, 512 and 1024 count as 1).
int32_t Buffer_NormaliseAlignment(int32_t alignment);
// The largest size a buffer of that (normalised) alignment can have: its block holds the size
// plus the alignment, and that sum must stay a 32-bit count.
int32_t Buffer_MaxSize(int32_t alignment);

class IBuffer {
public:
    // A new zero-filled buffer of the size. A negative size, one past `Buffer_MaxSize` or a block
    // the memory manager refuses leaves the buffer without data (`data` null, size 0): creators
    // check `data` and drop it.
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // The same record over bytes the caller gives (the start of the buffer as it stands, not
    // rounded to the alignment), freed with the buffer when `owns` is set. Null bytes of size 0
    // make the empty buffer that loads and decodes start from.
    IBuffer(uint8_t* bytes, int32_t size, int32_t kind, int32_t alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed access at the position, which is first aligned. Write answers 0, -1 (bad type or no
    // text), -2 (full) or -4 (fast buffer, type other than 1). Read answers 0 or -1 and sets `out`;
    // a read past the end yields the number -3.
    virtual int32_t Write(int32_t type, const BufferValue& value);
    // Raw bytes at the position, unaligned; the type must be 1 (else -4). 0, -1 or -2.
    virtual int32_t WriteBytes(int32_t type, const void* bytes, int32_t count);
    virtual int32_t Read(int32_t type, RValue* out);
    // The new position.
    virtual int32_t Seek(int32_t base, int32_t offset);
    // Typed access at an offset, leaving the position alone and unaligned. Peek answers whether it
    // gave a value.
    virtual bool Peek(int32_t offset, int32_t type, RValue* out);
    virtual void Poke(int32_t offset, int32_t type, const BufferValue& value);

    // Ranges (offset, size; a negative size runs to the end). Save, base64 encoding and compression
    // clamp the range into the used bytes; digests, copies, fills and loads work over the whole
    // size, and a wrap buffer's range runs on from its start past its end. Decompression inflates
    // the used bytes (see buffer_compression.h for its bound).
    virtual bool Save(const char* fileName, int32_t offset, int32_t size);
    virtual bool Load(const char* fileName, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
    virtual bool Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t offset, int32_t size);
    virtual void Md5(RValue* out, int32_t offset, int32_t size);
    virtual void Sha1(RValue* out, int32_t offset, int32_t size);
    virtual void Crc32(RValue* out, int32_t offset, int32_t size);
    // The used size after the change, or -1 (and no change) for a size the buffer cannot take.
    virtual int32_t Resize(int32_t newSize);
    virtual void CopyTo(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
    virtual void Fill(int32_t offset, int32_t size, int32_t type, const BufferValue& value, int32_t stride,
                      bool zeroGaps);
    // Surface pixels; false while the surface does not exist.
    virtual bool GetSurface(int32_t surface);
    virtual bool SetSurface(int32_t surface, int32_t offset);
    // A new block of the memory manager and its length, or null (a decompression past the limit of
    // buffer_compression.h among the failures).
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outSize);
    virtual uint8_t* Decompress(int32_t* outSize);

    // Unaligned block transfers at the position for engine code, like fwrite and fread: the bytes
    // moved.
    int32_t WriteRaw(const void* bytes, int32_t elementSize, int32_t count);
    int32_t ReadRaw(void* bytes, int32_t elementSize, int32_t count);
    // A type-11 text (a null text is stored as the text "\x04"); the code of `Write`.
    int32_t WriteString(const char* text);
    // A copy of the type-11 text at the position (free it with MemoryManager_Free), or null.
    char* ReadString();

    // Grows or shrinks the block, keeping the bytes that still fit; false (no change) for a size
    // below 0 or past `Buffer_MaxSize`, or memory refused.
    bool ResizeTo(int64_t newSize);
    // The used size rises to `end` (never past the size).
    void RaiseUsedSize(int64_t end) {
        if (end > usedSize) usedSize = static_cast<int32_t>(end < size ? end : size);
    }

    uint8_t* rawAllocation; // the block from the memory manager, or the creator's bytes
    int32_t allocatedSize;  // size + alignment for blocks of our own
    uint8_t* data;          // the first byte: the block rounded up to the alignment
    int32_t size;
    int32_t alignment;
    int32_t kind;           // BufferKind
    int32_t position;       // never negative
    int32_t usedSize;       // one past the highest byte written, at most the size
    int32_t wrapOffset;     // wrap buffers: bytes wrapped so far, modulo the alignment
    RValue scratch;         // the text of WriteString and ReadString
    bool ownsMemory;
    // Every holder that reads or writes the bytes from elsewhere: a pending asynchronous load, a
    // sound playing from them. Above 0, the buffer is neither deleted nor resized by scripts.
    int32_t refCount;

    void IncRef() { ++refCount; }
    // Prints when the count falls below 0 (the count stays decremented).
    void DecRef();

protected:
    void AlignPosition();
    // Wrap buffers of a size above 0: an offset at or beyond the size is brought back into range,
    // each whole size passed moving the wrap offset on.
    int32_t WrapAt(int64_t at);
    void WrapPosition() { position = WrapAt(position); }
    // Byte transfers that run on from the start at the end of a wrap buffer; the position or offset
    // after them.
    int64_t StoreWrapped(int64_t at, const uint8_t* bytes, int32_t count);
    int64_t LoadWrapped(int64_t at, uint8_t* bytes, int32_t count) const;
    // The range over the used bytes that save, base64 and compression take; false when empty.
    bool ClampToUsed(int32_t* offset, int32_t* size) const;

private:
    bool GrowByDoubling(int64_t needed);
    void ReadText(int64_t at, RValue* out, int64_t* after) const;
};

// Fixed, grow, wrap and vertex buffers.
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
    ~Buffer_Standard() override;
};

// Byte-only buffers: writes and reads of type 1 alone, without alignment, growth or wrapping.
class Buffer_Fast : public IBuffer {
public:
    Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, BUFFER_FAST, alignment) {}
    ~Buffer_Fast() override;

    int32_t Write(int32_t type, const BufferValue& value) override;
    int32_t Read(int32_t type, RValue* out) override;
    bool Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, const BufferValue& value) override;
};
