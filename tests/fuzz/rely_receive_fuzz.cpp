// Hands untrusted datagrams to the reliable receiver as if they came from a few peers: damaged,
// short, duplicate and acknowledgement datagrams must be dropped or delivered inside the datagram,
// never read past it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/reliable_udp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rely_Reset();
    size_t offset = 0;
    while (offset < size) {
        // Each datagram: one byte of length and options, then its bytes.
        const uint8_t head = data[offset++];
        size_t length = head & 0x3F;
        if (length > size - offset) length = size - offset;
        std::vector<uint8_t> datagram(data + offset, data + offset + length);
        offset += length;
        // Bit 6 makes the checksum right, so that the parts behind it are reached.
        if ((head & 0x40) && datagram.size() >= RELY_HEADER_SIZE) {
            Rely_WriteHeader(datagram.data(), static_cast<int32_t>(datagram.size()) - RELY_HEADER_SIZE,
                             datagram[4] | static_cast<uint32_t>(datagram[5]) << 8, datagram[8]);
        }
        const char* sender = (head & 0x80) ? "127.0.0.1" : "10.0.0.2";
        const uint8_t* payload = Rely_Receive(-1, datagram.data(), static_cast<int32_t>(datagram.size()), sender, 4000);
        if (payload != nullptr && (payload < datagram.data() || payload > datagram.data() + datagram.size())) abort();
    }
    Rely_Reset();
    return 0;
}
