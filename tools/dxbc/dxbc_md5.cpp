#include "dxbc/dxbc_md5.h"

#include <cstring>

#include "foundation/text/md5.h"

namespace dxbc {

namespace {

void PutWord(uint8_t* at, uint32_t word) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(word >> (8 * i));
}

} // namespace

// Every update below ends on a block's edge, so MD5's own state holds each block's result and its
// finalisation (padding and length) never runs.
std::array<uint32_t, 4> ContainerChecksum(const uint8_t* container, size_t size) {
    constexpr size_t kSkipped = 20; // the magic and the checksum itself
    const uint8_t* data = container + kSkipped;
    size -= kSkipped;
    const uint32_t bits = static_cast<uint32_t>(size * 8);
    const uint32_t second = (bits >> 2) | 1;
    Md5Context md5;
    Md5_Init(&md5);
    const size_t whole = size / 64 * 64;
    Md5_Update(&md5, data, whole);
    const size_t rest = size - whole;
    uint8_t block[64] = {};
    if (rest >= 56) {
        std::memcpy(block, data + whole, rest);
        block[rest] = 0x80;
        Md5_Update(&md5, block, sizeof block);
        std::memset(block, 0, sizeof block);
        PutWord(block, bits);
    } else {
        PutWord(block, bits);
        std::memcpy(block + 4, data + whole, rest);
        block[4 + rest] = 0x80;
    }
    PutWord(block + 60, second);
    Md5_Update(&md5, block, sizeof block);
    return {md5.state[0], md5.state[1], md5.state[2], md5.state[3]};
}

} // namespace dxbc
