/*
 * Turns a tile set's texture page entry into eight numbers for scripts: four texture coordinates,
 * two offsets and two size ratios. The answer starts as the whole texture and is replaced only
 * when the entry exists and its page has a usable size.
 */
#include "rooms/tiles/tileset_uvs.h"

#include <cstdint>

#include "assets/textures/texture_table.h"
#include "rooms/tiles/background.h"
#include "script/package/package_bytes.h"

namespace {

// Entries are 16-bit values in a row, so field 10 starts at byte 20. They are read as signed:
// 0xFFFF gives -1.
int32_t Field(const uint8_t* entry, int32_t index) {
    return static_cast<int16_t>(Package_ReadU16(entry + 2 * index));
}

} // namespace

void Tileset_GetUvs(const CBackground* background, double out[8]) {
    const double whole[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i) out[i] = whole[i];
    const uint8_t* entry = background->m_pageEntry;
    int32_t width = 0, height = 0;
    if (entry == nullptr || !Texture_GetSize(Field(entry, 10), &width, &height) || width <= 0 || height <= 0) return;
    const int32_t x = Field(entry, 0), y = Field(entry, 1), w = Field(entry, 2), h = Field(entry, 3);
    const int32_t xo = Field(entry, 4), yo = Field(entry, 5), tw = Field(entry, 6), th = Field(entry, 7);
    const int32_t fw = Field(entry, 8), fh = Field(entry, 9);
    // The texture coordinates in single precision, the reciprocal first; the ratios in double.
    const float du = 1.0f / static_cast<float>(width);
    // On a page 1024 wide, x 512 and tw 256 give a left edge of 0.5 and a right edge of 0.75.
    const float dv = 1.0f / static_cast<float>(height);
    out[0] = du * static_cast<float>(x);
    out[1] = dv * static_cast<float>(y);
    out[2] = du * static_cast<float>(x + tw);
    out[3] = dv * static_cast<float>(y + th);
    out[4] = xo;
    out[5] = yo;
    // A region 128 wide in a frame of 256 gives 0.5. A frame size of 0 answers 0 instead of
    // dividing by it.
    out[6] = fw != 0 ? static_cast<double>(w) / fw : 0.0;
    out[7] = fh != 0 ? static_cast<double>(h) / fh : 0.0;
}
