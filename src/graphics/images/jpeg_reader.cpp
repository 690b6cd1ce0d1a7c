#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include <csetjmp>

#include "assets/image_limits.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/device_textures.h"
#include "graphics/images/image_readers.h"

namespace {

struct JpegErrors {
    jpeg_error_mgr standard;
    std::jmp_buf back;
};

// The standard manager ends the process on a fatal error; this one goes back to the decode.
void JpegFatal(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1); }
void JpegQuiet(j_common_ptr, int) {}

// The end of the image, which libjpeg reads when the data runs out: the decode stops there.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void SourceNothing(j_decompress_ptr) {}
boolean SourceRefill(j_decompress_ptr info) {
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}
void SourceSkip(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    const size_t skipped = static_cast<size_t>(count) < source->bytes_in_buffer ? static_cast<size_t>(count)
                                                                                : source->bytes_in_buffer;
    source->next_input_byte += skipped;
    source->bytes_in_buffer -= skipped;
}

// Kept free of objects with destructors: libjpeg's errors jump out of it.
uint32_t* Decode(jpeg_decompress_struct* info, JpegErrors* errors, const uint8_t* data, uint32_t size, int32_t* width,
                 int32_t* height, uint8_t** row, uint32_t** pixels) {
    info->err = jpeg_std_error(&errors->standard);
    errors->standard.error_exit = JpegFatal;
    errors->standard.emit_message = JpegQuiet;
    if (setjmp(errors->back) != 0) return nullptr;
    jpeg_create_decompress(info);
    jpeg_source_mgr* source = static_cast<jpeg_source_mgr*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    source->next_input_byte = data;
    source->bytes_in_buffer = size;
    source->init_source = SourceNothing;
    source->fill_input_buffer = SourceRefill;
    source->skip_input_data = SourceSkip;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = SourceNothing;
    info->src = source;
    int header;
    // A tables-only datastream in front of the image (an abbreviated image) gives its tables.
    while ((header = jpeg_read_header(info, FALSE)) == JPEG_HEADER_TABLES_ONLY) {
    }
    if (header != JPEG_HEADER_OK) return nullptr;
    if (static_cast<int64_t>(info->image_width) > GR_GetMaxTextureSize() ||
        static_cast<int64_t>(info->image_height) > GR_GetMaxTextureSize() ||
        !Image_SizeAllowed(info->image_width, info->image_height))
        return nullptr;
    // Grey and colour images come out of the library as R, G, B and an opaque A straight into the
    // block (the same conversion, without a pass of our own); four-component ones are copied.
    const bool direct = info->jpeg_color_space == JCS_GRAYSCALE || info->jpeg_color_space == JCS_YCbCr ||
                        info->jpeg_color_space == JCS_RGB;
    if (direct) info->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(info);
    const int32_t w = static_cast<int32_t>(info->output_width), h = static_cast<int32_t>(info->output_height);
    const int32_t components = info->output_components;
    if (w > GR_GetMaxTextureSize() || h > GR_GetMaxTextureSize() || !Image_SizeAllowed(w, h)) return nullptr;
    *row = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(w) * components));
    *pixels = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(w) * h * 4));
    while (info->output_scanline < info->output_height) {
        uint32_t* out = *pixels + static_cast<size_t>(info->output_scanline) * w;
        if (direct && components == 4) {
            JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(out)};
            if (jpeg_read_scanlines(info, rows, 1) != 1) break;
            continue;
        }
        JSAMPROW rows[1] = {*row};
        if (jpeg_read_scanlines(info, rows, 1) != 1) break;
        const uint8_t* in = *row;
        for (int32_t x = 0; x < w; ++x, in += components) {
            switch (components) {
            case 1: out[x] = 0xFF000000u | in[0] * 0x010101u; break;
            case 3: out[x] = in[0] | in[1] << 8 | in[2] << 16 | 0xFF000000u; break;
            case 4: out[x] = in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24; break;
            default: break;
            }
        }
    }
    jpeg_finish_decompress(info);
    *width = w;
    *height = h;
    uint32_t* result = *pixels;
    *pixels = nullptr;
    return result;
}

} // namespace

uint32_t* ReadJPEG(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (data == nullptr || size == 0) return nullptr;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    uint8_t* row = nullptr;
    uint32_t* pixels = nullptr;
    uint32_t* result = Decode(&info, &errors, data, size, width, height, &row, &pixels);
    jpeg_destroy_decompress(&info);
    MemoryManager_Free(row);
    if (result == nullptr) {
        MemoryManager_Free(pixels);
        *width = *height = 0;
    }
    return result;
}
