/*
 * Turns 0xAABBGGRR pixels into PNG bytes in memory and back with libpng. The solid encoder fills a
 * pixel vector and hands it to the general one, which drives libpng's row-by-row writer and
 * collects the output through a callback. That writer reports errors by longjmp, while the
 * simplified reader used for decoding returns a status and leaves its message in the image struct.
 */
#include "packbuilder/png_page.h"

#include <png.h>

#include <csetjmp>

namespace packbuilder {

namespace {

// The io pointer is the output vector given to png_set_write_fn. libpng delivers the file in many
// pieces, so the bytes are appended.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passed in place of null, for which libpng would use its own flush and take the io pointer for a
// FILE*.
void NoFlush(png_structp) {}

} // namespace

bool EncodeSolidPng(uint32_t width, uint32_t height, uint32_t colour, bool alpha, std::vector<uint8_t>* out,
                    std::string* error) {
    return EncodePixelsPng(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour), alpha, out,
                           error);
}

bool EncodePixelsPng(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels, bool alpha,
                     std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    // The row loop below reads width x height pixels without further checks, so this must hold
    // first.
    if (pixels.size() != static_cast<size_t>(width) * height) {
        *error = "the pixels are not width x height";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        // Serves both failures: libpng accepts a pointer to a null struct here.
        png_destroy_write_struct(&png, nullptr);
        *error = "libpng could not start a PNG";
        return false;
    }
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> rows(pixels.size() * channels);
    // Byte c of a pixel sits at bit 8 * c, so 0xFF332211 becomes 11 22 33 FF, or 11 22 33 when
    // alpha is left out.
    for (size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < channels; ++c) rows[i * channels + c] = static_cast<uint8_t>(pixels[i] >> (8 * c));
    // With no error handler given, libpng jumps back here on an error. `rows` is built before this
    // point, so it is still destroyed normally on return.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        *error = "libpng refused the PNG page";
        return false;
    }
    png_set_write_fn(png, out, AppendToVector, NoFlush);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, rows.data() + static_cast<size_t>(y) * width * channels);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool DecodePng(const std::vector<uint8_t>& bytes, uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels,
               std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        *error = std::string("libpng cannot read it: ") + image.message;
        return false;
    }
    // Tested on the header's size, before memory is taken for the pixels; the 64-bit product
    // cannot wrap. 4096 x 4096 just passes. The image is freed by hand because
    // png_image_finish_read, which would do it, is not reached.
    if (static_cast<uint64_t>(image.width) * image.height > (1u << 24)) {
        png_image_free(&image);
        *error = "it is larger than 2^24 pixels";
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on it; libpng converts other colour types
    // to this one.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        *error = std::string("libpng cannot read it: ") + image.message;
        return false;
    }
    *width = image.width;
    *height = image.height;
    pixels->assign(static_cast<size_t>(image.width) * image.height, 0);
    for (size_t i = 0; i < pixels->size(); ++i) {
        (*pixels)[i] = static_cast<uint32_t>(rgba[i * 4]) | static_cast<uint32_t>(rgba[i * 4 + 1]) << 8 |
                       static_cast<uint32_t>(rgba[i * 4 + 2]) << 16 | static_cast<uint32_t>(rgba[i * 4 + 3]) << 24;
    }
    return true;
}

} // namespace packbuilder
