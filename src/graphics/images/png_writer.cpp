/*
 * Turns a block of 32-bit pixels into a PNG held in memory, then writes it to the save area in one
 * call. write_png_file checks its arguments, creates the two libpng structs and hands them to
 * Encode, which runs the libpng steps while AppendBytes collects the output in a byte vector. The
 * structs are destroyed whether or not encoding worked, and the file is written only after
 * success, so a failed encode writes nothing.
 */
#include "graphics/images/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "foundation/files/file_areas.h"
#include "foundation/text/console.h"

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

// The encoding, each libpng step behind its own jump point so that a failure names its step.
bool Encode(png_structp png, png_infop info, const uint32_t* pixels, int32_t width, int32_t height,
            std::vector<uint8_t>* out, std::vector<png_bytep>& rows) {
    // libpng takes one pointer per row. The row index is widened to size_t before the multiply, so
    // a large image does not overflow 32-bit arithmetic.
    for (int32_t i = 0; i < height; ++i)
        rows[i] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(pixels + static_cast<size_t>(i) * width));
    // No error handler was given to libpng, so its errors jump back to the latest setjmp; each
    // setjmp below replaces the one before it.
    if (setjmp(png_jmpbuf(png))) {
        OutputConsole->Output("[write_png_file] Error during init_io\n");
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    if (setjmp(png_jmpbuf(png))) {
        OutputConsole->Output("[write_png_file] Error during writing header\n");
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (setjmp(png_jmpbuf(png))) {
        OutputConsole->Output("[write_png_file] Error during writing bytes");
        return false;
    }
    png_write_image(png, rows.data());
    if (setjmp(png_jmpbuf(png))) {
        OutputConsole->Output("[write_png_file] Error during end of write");
        return false;
    }
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool write_png_file(const char* name, const uint32_t* pixels, int32_t width, int32_t height) {
    if (name == nullptr || pixels == nullptr || width <= 0 || height <= 0) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        OutputConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        OutputConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<uint8_t> out;
    // rows and out belong to this frame, not to the one libpng jumps back into, so they are
    // destroyed normally after a failed step.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    const bool encoded = Encode(png, info, pixels, width, height, &out, rows);
    png_destroy_write_struct(&png, &info);
    return encoded && WriteSaveAreaFile(name, out.data(), static_cast<int32_t>(out.size()));
}
