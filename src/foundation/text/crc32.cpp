#include "foundation/text/crc32.h"

#include <cstring>

namespace {

// Table 0 is the standard byte table; tables 1 to 7 let the block loop fold eight bytes per step
// (entry [k][i] is the register after table 0 has been applied to entry [k-1][i] with one more
// zero byte). The result is the same as stepping byte by byte.
uint32_t g_table[8][256];

void BuildTable() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i;
        for (int round = 0; round < 8; ++round) entry = (entry & 1) != 0 ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
        g_table[0][i] = entry;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            g_table[k][i] = (g_table[k - 1][i] >> 8) ^ g_table[0][g_table[k - 1][i] & 0xFF];
}

// Built once, whichever thread asks first; later calls cost one guard check.
inline void EnsureTable() {
    static const bool built = (BuildTable(), true);
    (void)built;
}

uint32_t Run(const uint8_t* p, size_t length, uint32_t crc) {
    while (length >= 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 4);
        low ^= crc;
        crc = g_table[7][low & 0xFF] ^ g_table[6][(low >> 8) & 0xFF] ^ g_table[5][(low >> 16) & 0xFF] ^
              g_table[4][low >> 24] ^ g_table[3][high & 0xFF] ^ g_table[2][(high >> 8) & 0xFF] ^
              g_table[1][(high >> 16) & 0xFF] ^ g_table[0][high >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- > 0) crc = (crc >> 8) ^ g_table[0][(crc ^ *p++) & 0xFF];
    return crc;
}

} // namespace

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the eight-byte CRC step reads words little-endian");

void Crc32_InitTable() { EnsureTable(); }

uint32_t Crc32_Update(const void* bytes, int32_t length, uint32_t crc) {
    if (length <= 0) return crc;
    EnsureTable();
    return Run(static_cast<const uint8_t*>(bytes), static_cast<size_t>(length), crc);
}

uint32_t Crc32_Bytes(const void* bytes, int32_t length) { return Crc32_Update(bytes, length, 0xFFFFFFFFu); }

uint32_t Crc32_UpdateString(const char* text, uint32_t crc) {
    if (text == nullptr) return crc;
    EnsureTable();
    return Run(reinterpret_cast<const uint8_t*>(text), std::strlen(text), crc);
}

uint32_t Crc32_String(const char* text) { return Crc32_UpdateString(text, 0xFFFFFFFFu); }

uint32_t Crc32_StringNoNull(const char* text) { return Crc32_UpdateString(text, 0xFFFFFFFFu); }

uint32_t Crc32_Int32(uint32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return Crc32_Bytes(bytes, 4);
}

uint32_t Crc32_Int64(uint64_t value) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return Crc32_Bytes(bytes, 8);
}
