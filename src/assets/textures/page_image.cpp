/*
 * Reads the width and height of encoded pages from their headers, without decoding pixels.
 */
#include "assets/textures/page_image.h"

#include "assets/png_reader.h"
#include "script/package/package_bytes.h"

bool GetPNGPageSize(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
    PNGReadState state;
    state.data = data;
    state.size = size;
    const bool ok = ReadPNGHeader(&state);
    PNGReadState_Free(&state);
    *width = ok ? state.width : -1;
    *height = ok ? state.height : -1;
    return ok;
}

// Reads up to byte 7 without a length check, so the caller must ensure that the header is there.
bool GetQOIFPageSize(const uint8_t* header, int32_t* width, int32_t* height) {
    *width = Package_ReadU16(header + 4);
    *height = Package_ReadU16(header + 6);
    return true;
}
