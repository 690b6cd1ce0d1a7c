#pragma once

#include <cstdint>

// A growable byte stream with one cursor for writing and reading. Values are little-endian. A
// writer appends at the position, so bytes 0 to position - 1 are what was written; the size can
// be larger because growth doubles, and the bytes past what was written are zero. A reader reads
// from the position up to the size; a read never goes outside the block: what is missing reads
// as 0, a null text or a short count. Forms:
//   integer 4 bytes; 64-bit integer 8; real 8 (IEEE-754 double);
//   string: a signed 32-bit byte count n, then n bytes without a terminator (null and "" write 0);
//   compressed block: a signed 32-bit count n of zlib bytes (0: they run to the end), then them.
class CStream {
public:
    explicit CStream(int64_t initialSize = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Typed writes store nothing when the block cannot grow, or when the cursor is before the
    // start of the stream.
    void WriteInteger(int32_t value);
    void WriteInt64(int64_t value);
    void WriteReal(double value);
    void WriteString(const char* text);
    // Answers the bytes written: 0 for no data, a length of 0 or less, or a block that cannot grow.
    int64_t WriteBytes(const void* data, int64_t length);

    // 0 when nothing is left; a value cut short by the end of the stream is read from the bytes
    // that remain (the low bytes) and the cursor stops at the end.
    int32_t ReadInteger();
    int64_t ReadInt64();
    double ReadReal();
    // A new memory-manager text owned by the caller, or null for a length of 0 or less.
    char* ReadString();
    // Copies the smaller of length and what remains; answers the count.
    int64_t ReadBytes(void* destination, int64_t length);

    // origin 0 from the start, 1 from the position, 2 from the size; no clamping.
    int64_t Seek(int64_t offset, int origin);
    int32_t GetSize() const { return static_cast<int32_t>(m_size); }

    // Upper-case hexadecimal text of the written bytes (a new memory-manager text), or null when
    // nothing has been written.
    char* ToHex() const;
    // Replaces the contents with the bytes of the leading hexadecimal pairs (either case) and
    // rewinds; reading stops at the first pair that is not hexadecimal.
    void FromHex(const char* text);

    // Deflates bytes 0 to size of this stream into the destination as a compressed block.
    void WriteCompressed(CStream* destination);

    int64_t Size() const { return m_size; }
    int64_t Position() const { return m_position; }
    const uint8_t* Data() const { return m_bytes; }

private:
    friend CStream* ZDecompressStream(CStream* source);

    // Room for `needed` bytes at the position; false when the block cannot grow.
    bool Reserve(int64_t needed);
    // The bytes that remain to be read from the position (0 when it is outside the stream).
    int64_t Remaining() const;
    uint64_t ReadLittleEndian(int width);
    void WriteLittleEndian(uint64_t value, int width);

    bool m_borrowed = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_bytes = nullptr;
};

// Inflates the compressed block at the source's position into a new stream owned by the caller,
// rewound to 0, or null when the zlib data is damaged or cut short. Its size is its allocated size,
// which can exceed the inflated length; the bytes past it are zero.
CStream* ZDecompressStream(CStream* source);
