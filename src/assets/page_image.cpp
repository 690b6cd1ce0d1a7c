/*
 * Finds the width and height of a texture page from its header, without decoding pixels. PNG pages
 * are fed to libpng from memory as far as the image data; QOIF pages have two 16-bit fields read
 * in place, which needs 8 readable bytes. A PNG that fails leaves both sizes at -1.
 */
#include "assets/page_image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "script/package/package_bytes.h"

namespace {

struct MemorySource {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // The position never passes the size, so the subtraction cannot wrap. png_error does not
    // return: it ends in the jump back to GetPNGPageSize.
    if (count > source->size - source->position) png_error(png, "the page ends inside its header");
    std::memcpy(out, source->data + source->position, count);
    source->position += static_cast<uint32_t>(count);
}

// A damaged header is the package's fault, reported by the caller; libpng's own lines stay quiet.
void QuietWarning(png_structp, png_const_charp) {}
void ErrorToCaller(png_structp png, png_const_charp) { png_longjmp(png, 1); }

} // namespace

bool GetPNGPageSize(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
    *width = -1;
    *height = -1;
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorToCaller, QuietWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Starts at 0, so libpng reads the signature again itself.
    MemorySource source{data, size, 0};
    // Volatile because it changes between setjmp and a possible longjmp, after which an ordinary
    // local would have no certain value.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, ReadFromMemory);
        png_read_info(png, info);
        *width = static_cast<int32_t>(png_get_image_width(png, info));
        *height = static_cast<int32_t>(png_get_image_height(png, info));
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        *width = -1;
        *height = -1;
    }
    return ok;
}

bool GetQOIFPageSize(const uint8_t* header, int32_t* width, int32_t* height) {
    *width = Package_ReadU16(header + 4);
    *height = Package_ReadU16(header + 6);
    return true;
}
