/*
 * Builds a PNG in memory, signature first and then its chunks, with zlib doing the compression and
 * the checksums. The pixel rows are streamed through deflate, so the memory used follows the
 * packed size and not the size of the image. A separate function reads the process's memory peak.
 */
#include "support/image_bombs.h"

#include <sys/resource.h>
#include <zlib.h>

#include <vector>

namespace {

void PutBigEndian(std::string* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutChunk(std::string* out, const char* type, const std::string& body) {
    PutBigEndian(out, static_cast<uint32_t>(body.size()));
    // The PNG checksum covers the type and the body but not the length, so the two are joined
    // before the CRC is taken.
    const std::string typed = std::string(type, 4) + body;
    *out += typed;
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

} // namespace

std::string PngBomb(uint32_t side) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBigEndian(&header, side);
    PutBigEndian(&header, side);
    header += std::string("\x01\x00\x00\x00\x00", 5); // depth 1, grey, deflate, filter 0, not interlaced
    PutChunk(&png, "IHDR", header);
    // Each row: its filter byte (none) and side / 8 bytes of zero bits, packed a row at a time so
    // that the whole image is never held.
    const std::vector<uint8_t> row(1 + (side + 7) / 8, 0);
    z_stream stream{};
    deflateInit(&stream, 9);
    std::string packed;
    std::vector<uint8_t> out(65536);
    // Runs side + 1 times, the last pass giving no input and just finishing the stream: a side of
    // 16 means 16 rows of 3 bytes, then the finish.
    for (uint32_t y = 0; y <= side; ++y) {
        const bool last = y == side;
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // A completely filled output buffer can mean that more is pending, so deflate is called
        // again until it leaves some room.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    PutChunk(&png, "IDAT", packed);
    PutChunk(&png, "IEND", "");
    return png;
}

int64_t PeakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
