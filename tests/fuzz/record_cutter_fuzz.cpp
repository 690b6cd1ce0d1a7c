// Cuts untrusted bytes into records in pieces the input chooses: the first byte seeds the piece
// sizes. Every record handed on must lie inside what arrived, and the same stream cut whole must
// give the same records.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/packet_framing.h"
#include "net/wire_format.h"

namespace {

bool Keep(void* context, const uint8_t* record, int32_t length) {
    static_cast<std::vector<std::string>*>(context)->emplace_back(reinterpret_cast<const char*>(record),
                                                                   static_cast<size_t>(length));
    return true;
}

std::vector<std::string> Cut(const uint8_t* bytes, size_t size, uint8_t seed, bool* damaged) {
    PendingRecord pending;
    std::vector<std::string> records;
    size_t offset = 0;
    uint32_t state = seed * 2654435761u + 1;
    *damaged = false;
    while (offset < size) {
        state = state * 1103515245u + 12345u;
        size_t piece = seed == 0 ? size : 1 + (state >> 16) % 40;
        if (piece > size - offset) piece = size - offset;
        uint64_t bad = 0;
        if (CutRecords(&pending, bytes + offset, static_cast<int32_t>(piece), Keep, &records, &bad) == CUT_DAMAGED) {
            *damaged = true;
            break;
        }
        offset += piece;
    }
    return records;
}

// A record the cutter could only have cut from its header: the magic with the header size it goes
// with, and a length that gives the record's own size. Anything else is raw bytes, cut where the
// reads fell.
bool FramedRecord(const std::string& record) {
    if (record.size() < PACKET_HEADER_SIZE) return false;
    ByteReader header(record.data(), PACKET_HEADER_SIZE);
    const uint32_t magic = header.U32(), headerSize = header.U32(), length = header.U32();
    if (magic == PACKET_MAGIC && headerSize == PACKET_HEADER_SIZE) return record.size() == PACKET_HEADER_SIZE + uint64_t{length};
    if (magic == DEBUG_PACKET_MAGIC && headerSize == DEBUG_PACKET_HEADER_SIZE) return record.size() == length;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool damagedWhole = false;
    bool damagedPieces = false;
    std::vector<std::string> whole = Cut(data + 1, size - 1, 0, &damagedWhole);
    std::vector<std::string> pieces = Cut(data + 1, size - 1, data[0], &damagedPieces);
    size_t total = 0;
    for (const std::string& record : pieces) total += record.size();
    if (total > size - 1) abort();
    // Framed records do not depend on how the stream was split; raw bytes do (one record per
    // read), so only streams of whole framed records are compared.
    if (!damagedWhole && !damagedPieces) {
        bool framed = true;
        for (const std::string& record : whole) framed = framed && FramedRecord(record);
        if (framed && whole != pieces) abort();
    }
    return 0;
}
