/*
 * Implements a byte block with a single cursor that writes and reads share, so a caller rewinds
 * with Seek before reading back what it wrote. Typed writes pass through Reserve, which is where a
 * block grows; reads are held to Remaining and come back short instead of leaving the block. The
 * zlib functions move data in 16 KiB pieces through a stack buffer and collect the output in
 * another stream. A stream either owns its block or borrows one, and a borrowed block is neither
 * freed nor resized here.
 */
#include "foundation/files/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

namespace {

constexpr int64_t kLargestStream = std::numeric_limits<int64_t>::max();
constexpr size_t kZlibStep = 16384;

// Answers -1 for anything else, the terminating NUL included, which is what ends the scan in
// FromHex.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

voidpf ZlibAlloc(voidpf /*opaque*/, uInt items, uInt size) {
    // One factor is widened to size_t first; two 32-bit counts multiplied as they are could wrap.
    return MemoryManager_Alloc(size_t{items} * size, __FILE__, __LINE__, false);
}

void ZlibFree(voidpf /*opaque*/, voidpf address) { MemoryManager_Free(address); }

} // namespace

CStream::CStream(int64_t initialSize) {
    if (initialSize <= 0) return;
    m_bytes = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(initialSize), __FILE__, __LINE__, true));
    // The size is set only once the block exists, so a failed allocation leaves an empty stream
    // that can still grow later.
    if (m_bytes != nullptr) m_size = initialSize;
}

CStream::~CStream() {
    if (!m_borrowed) MemoryManager_Free(m_bytes);
    m_bytes = nullptr;
    m_size = 0;
}

// Grows to the larger of twice the size and what the write needs. A borrowed block is never
// resized in place: the stream takes a copy of its own.
bool CStream::Reserve(int64_t needed) {
    // A negative position must be refused before the next line: subtracting it from the size could
    // overflow, and the write would land before the block.
    if (m_position < 0) return false;
    if (m_size - m_position >= needed) return true;
    if (needed > kLargestStream - m_position) return false;
    // With size 16 and position 14, a write of 8 needs 22 and gets 32. After a seek to 100, a
    // write of 4 needs 104, which beats the doubled size. The tests around the arithmetic keep
    // both the doubling and the sum from overflowing.
    int64_t newSize = std::max(m_size > kLargestStream / 2 ? kLargestStream : m_size * 2, m_position + needed);
    if (static_cast<uint64_t>(newSize) > std::numeric_limits<size_t>::max()) return false;
    uint8_t* grown;
    if (m_borrowed) {
        grown = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(newSize), __FILE__, __LINE__, false));
        if (grown != nullptr && m_size > 0) std::memcpy(grown, m_bytes, static_cast<size_t>(m_size));
    } else {
        grown = static_cast<uint8_t*>(MemoryManager_Realloc(m_bytes, static_cast<size_t>(newSize), __FILE__, __LINE__));
    }
    if (grown == nullptr) return false; // the old block, if any, stays as it was
    // Clearing the new tail keeps unwritten bytes zero, including a gap left by seeking past the
    // end.
    std::memset(grown + m_size, 0, static_cast<size_t>(newSize - m_size));
    m_bytes = grown;
    m_size = newSize;
    // From here on the block is the stream's own copy, so the destructor has to free it.
    m_borrowed = false;
    return true;
}

int64_t CStream::Remaining() const {
    if (m_position < 0 || m_position >= m_size) return 0;
    return m_size - m_position;
}

void CStream::WriteLittleEndian(uint64_t value, int width) {
    if (!Reserve(width)) return;
    // Shifting puts the low byte first whatever the host's byte order: 0x01020304 in 4 bytes is
    // stored as 04 03 02 01.
    for (int i = 0; i < width; ++i) m_bytes[m_position + i] = static_cast<uint8_t>(value >> (8 * i));
    m_position += width;
}

uint64_t CStream::ReadLittleEndian(int width) {
    int64_t n = std::min<int64_t>(width, Remaining());
    uint64_t value = 0;
    // Bytes that are not there count as zero: a 4-byte read with only 34 12 left gives 0x1234.
    for (int64_t i = 0; i < n; ++i) value |= uint64_t{m_bytes[m_position + i]} << (8 * i);
    m_position += n;
    return value;
}

void CStream::WriteInteger(int32_t value) { WriteLittleEndian(static_cast<uint32_t>(value), 4); }
void CStream::WriteInt64(int64_t value) { WriteLittleEndian(static_cast<uint64_t>(value), 8); }

void CStream::WriteReal(double value) {
    uint64_t bits;
    // Copying the bits keeps the exact pattern, where a numeric conversion would round the value.
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(bits, 8);
}

void CStream::WriteString(const char* text) {
    size_t length = text != nullptr ? std::strlen(text) : 0;
    // The length field is 32 bits; a longer text is cut to what it can announce.
    length = std::min<size_t>(length, std::numeric_limits<int32_t>::max());
    WriteInteger(static_cast<int32_t>(length));
    if (length != 0) WriteBytes(text, static_cast<int64_t>(length));
}

int64_t CStream::WriteBytes(const void* data, int64_t length) {
    if (data == nullptr || length <= 0) return 0;
    if (!Reserve(length)) return 0;
    std::memcpy(m_bytes + m_position, data, static_cast<size_t>(length));
    m_position += length;
    return length;
}

// Narrowing to 32 unsigned bits before the signed cast restores the sign: FF FF FF FF reads as -1.
int32_t CStream::ReadInteger() { return static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(4))); }
int64_t CStream::ReadInt64() { return static_cast<int64_t>(ReadLittleEndian(8)); }

double CStream::ReadReal() {
    uint64_t bits = ReadLittleEndian(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The text holds the bytes that are really there: a damaged length never asks for more memory
// than the stream could fill, and a negative one asks for none.
char* CStream::ReadString() {
    int32_t length = ReadInteger();
    if (length <= 0) return nullptr;
    // A length of 10 with 4 bytes left gives a text of 4 bytes and leaves the cursor at the end.
    int64_t copied = std::min<int64_t>(length, Remaining());
    auto* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(copied) + 1, __FILE__, __LINE__, true));
    if (text == nullptr) return nullptr;
    if (copied > 0) std::memcpy(text, m_bytes + m_position, static_cast<size_t>(copied));
    m_position += copied;
    return text;
}

int64_t CStream::ReadBytes(void* destination, int64_t length) {
    if (destination == nullptr || length <= 0) return 0;
    int64_t n = std::min(length, Remaining());
    if (n <= 0) return 0;
    std::memcpy(destination, m_bytes + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int64_t CStream::Seek(int64_t offset, int origin) {
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_size; break;
    // An unknown origin leaves the cursor where it is.
    default: return m_position;
    }
    int64_t target;
    // A sum that overflows sticks at the nearest end of the 64-bit range instead of wrapping
    // round. A negative position is kept as it is; reads then find nothing and writes are refused
    // until another seek.
    if (__builtin_add_overflow(base, offset, &target))
        target = offset > 0 ? kLargestStream : std::numeric_limits<int64_t>::min();
    m_position = target;
    return m_position;
}

char* CStream::ToHex() const {
    // The cursor, not the size, sets how much is shown, so a stream rewound to 0 gives null even
    // though it holds bytes.
    if (m_position <= 0) return nullptr;
    // Only bytes inside the block are written; a position past the size has nothing more to show.
    int64_t count = std::min(m_position, m_size);
    auto* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(count) * 2 + 1, __FILE__, __LINE__, true));
    if (text == nullptr) return nullptr;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int64_t i = 0; i < count; ++i) {
        // The high half of each byte comes first, so 0xAF becomes "AF", the order FromHex reads.
        text[2 * i] = kDigits[m_bytes[i] >> 4];
        text[2 * i + 1] = kDigits[m_bytes[i] & 15];
    }
    return text;
}

void CStream::FromHex(const char* text) {
    if (text == nullptr || *text == 0) return;
    // The pairs are counted first so that the block can be sized before anything changes. The scan
    // cannot pass the NUL, because a failed first digit skips the test of the second: "4A5" and
    // "4Ag1" both give one pair.
    int64_t pairs = 0;
    while (HexDigit(text[2 * pairs]) >= 0 && HexDigit(text[2 * pairs + 1]) >= 0) ++pairs;
    uint8_t* bytes = nullptr;
    if (pairs > 0) {
        // A borrowed block stays with its owner and a new one is made; an owned block is resized
        // in place of a free and a new allocation.
        bytes = m_borrowed ? static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(pairs), __FILE__, __LINE__, false))
                           : static_cast<uint8_t*>(MemoryManager_Realloc(m_bytes, static_cast<size_t>(pairs), __FILE__, __LINE__));
        if (bytes == nullptr) return; // nothing changes when there is no memory for the bytes
    } else if (!m_borrowed) {
        // Text without a single leading pair empties the stream, so its own block is given back
        // here.
        MemoryManager_Free(m_bytes);
    }
    m_bytes = bytes;
    m_borrowed = false;
    m_size = pairs;
    m_position = 0;
    for (int64_t i = 0; i < pairs; ++i)
        m_bytes[i] = static_cast<uint8_t>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
}

void CStream::WriteCompressed(CStream* destination) {
    CStream deflated(0);
    z_stream z{};
    z.zalloc = ZlibAlloc;
    z.zfree = ZlibFree;
    // Nothing has reached the destination yet, so a failed start leaves it unchanged.
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return;
    uint8_t out[kZlibStep];
    int64_t offset = 0;
    int flush;
    do {
        // A stream of 40,000 bytes goes in as 16,384, 16,384 and 7,232, the last with Z_FINISH. An
        // empty stream still makes one pass with a step of 0, which yields a valid, empty zlib
        // stream.
        size_t step = static_cast<size_t>(std::min<int64_t>(m_size - offset, kZlibStep));
        z.next_in = m_bytes != nullptr ? m_bytes + offset : nullptr;
        z.avail_in = static_cast<uInt>(step);
        offset += static_cast<int64_t>(step);
        flush = offset >= m_size ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = out;
            z.avail_out = kZlibStep;
            deflate(&z, flush);
            // A completely filled buffer means deflate may hold more output, so the inner loop
            // calls it again before new input is supplied.
            deflated.WriteBytes(out, static_cast<int64_t>(kZlibStep - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    // The length field announces the whole of the working stream's block; the zeros past the
    // deflated bytes are skipped by any reader, which stops at the zlib stream's end.
    destination->WriteInteger(static_cast<int32_t>(std::min<int64_t>(deflated.m_size, std::numeric_limits<int32_t>::max())));
    destination->WriteBytes(deflated.m_bytes, deflated.m_size);
}

CStream* ZDecompressStream(CStream* source) {
    int32_t n = source->ReadInteger();
    // The zlib bytes are read in place. A length that claims more than the stream holds is held to
    // what remains; a negative one is damage.
    CStream input(0);
    // Marked as borrowed so that the destructor of this local stream leaves the source's block
    // alone.
    input.m_borrowed = true;
    if (n > 0) {
        int64_t length = std::min<int64_t>(n, source->Remaining());
        // With nothing left to read the cursor may lie outside the block, so it is not added to
        // the pointer.
        input.m_bytes = source->m_bytes + (length > 0 ? source->m_position : 0);
        input.m_size = length;
        // The source moves past the whole compressed block before inflating starts, so its cursor
        // is the same whether or not the data proves good.
        source->m_position += length;
    } else if (n == 0) {
        input.m_bytes = source->m_bytes;
        input.m_size = source->m_size;
        source->m_position = source->m_size;
    }
    OutputConsole->Output("ZDecompressStream %d\n", n);
    if (n < 0) return nullptr;

    z_stream z{};
    z.zalloc = ZlibAlloc;
    z.zfree = ZlibFree;
    if (inflateInit(&z) != Z_OK) return nullptr;
    auto* result = new CStream(0);
    uint8_t out[kZlibStep];
    int status = Z_OK;
    int64_t offset = 0;
    bool failed = false;
    while (status != Z_STREAM_END && !failed) {
        // New input is supplied only once inflate has used up the last piece; replacing it earlier
        // would lose bytes.
        if (z.avail_in == 0 && offset < input.m_size) {
            size_t step = static_cast<size_t>(std::min<int64_t>(input.m_size - offset, kZlibStep));
            z.next_in = input.m_bytes + offset;
            z.avail_in = static_cast<uInt>(step);
            offset += static_cast<int64_t>(step);
        }
        z.next_out = out;
        z.avail_out = kZlibStep;
        status = inflate(&z, Z_NO_FLUSH);
        // With fresh room for output, no progress means the input ended before the zlib stream.
        if (status != Z_OK && status != Z_STREAM_END) {
            failed = true;
            break;
        }
        int64_t produced = static_cast<int64_t>(kZlibStep - z.avail_out);
        // A short write means the result could not grow; it is treated as a failure so that no
        // truncated stream is handed out.
        if (produced > 0 && result->WriteBytes(out, produced) != produced) failed = true;
    }
    inflateEnd(&z);
    if (failed) {
        delete result;
        return nullptr;
    }
    OutputConsole->Output("Done ZDecompressStream\n");
    // The writes above left the cursor behind the last inflated byte.
    result->m_position = 0;
    return result;
}
