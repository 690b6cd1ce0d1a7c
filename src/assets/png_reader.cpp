/*
 * Decodes a PNG held in memory into 32-bit RGBA pixels, or reads just its size. Both entry points
 * run Read, which records everything it creates in the caller's state, and then Finish, which on
 * failure frees it all through PNGReadState_Free. libpng reports errors by jumping back into Read,
 * so cleanup depends on the state and not on local variables. After a success the libpng records
 * and the row table stay in the state until the caller frees it.
 */
#include "assets/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "assets/image_limits.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

namespace {

struct MemorySource {
    const uint8_t* data;
    uint32_t size;
    uint32_t position;
};

// A request past the end of the data is an error of the image, never a read beyond it.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // The position never exceeds the size, so the difference is the number of bytes left.
    // png_error does not return, so the copy is not reached.
    if (count > source->size - source->position) png_error(png, "the image ends early");
    std::memcpy(out, source->data + source->position, count);
    source->position += static_cast<uint32_t>(count);
}

void QuietWarning(png_structp, png_const_charp) {}
// Jumps to the setjmp in Read, which must still be running when libpng reports an error.
void ErrorToCaller(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Either all three records are made and stored in the state, or none is kept.
bool Create(PNGReadState* state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorToCaller, QuietWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info != nullptr ? png_create_info_struct(png) : nullptr;
    if (endInfo == nullptr) {
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        return false;
    }
    state->png = png;
    state->info = info;
    state->endInfo = endInfo;
    return true;
}

// Every form to 8-bit R, G, B, A.
void AskForRGBA8(png_structp png, png_infop info) {
    // The type and depth are those of the file, read before any conversion is asked for; the
    // conversions take effect at png_read_update_info.
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque fourth byte to pixels that have no alpha by now.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
}

// The steps shared by both reads, up to the updated header; with `pixels`, the image too. Kept free
// of objects with destructors: libpng's errors jump out of it.
bool Read(PNGReadState* state, bool pixels) {
    // libpng is given nothing until the 8 signature bytes are known to be there and right.
    if (state->data == nullptr || state->size < 8 || png_sig_cmp(state->data, 0, 8) != 0) return false;
    if (!Create(state)) return false;
    auto png = static_cast<png_structp>(state->png);
    auto info = static_cast<png_infop>(state->info);
    // Reading starts after the signature, and png_set_sig_bytes tells libpng that those 8 bytes
    // are already consumed. The two must agree.
    MemorySource source{state->data, state->size, 8};
    // Errors in any libpng call below land here. The records, pixels and rows made so far hang on
    // the state, where Finish finds them.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_read_fn(png, &source, ReadFromMemory);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The sizes are stored as signed 32-bit numbers later, so larger ones are refused.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
    if (state->largestSide > 0 &&
        (width > static_cast<png_uint_32>(state->largestSide) || height > static_cast<png_uint_32>(state->largestSide)))
        return false;
    // Limits the pixel block to 256 MiB: 8192 x 8192 passes, 8193 x 8192 does not.
    if (!Image_SizeAllowed(width, height)) return false;
    AskForRGBA8(png, info);
    png_read_update_info(png, info);
    // Confirms that the conversions give four bytes a pixel; the row pointers below are spaced by
    // exactly that much.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) return false;
    state->width = static_cast<int32_t>(width);
    state->height = static_cast<int32_t>(height);
    if (!pixels) return true;
    // A block supplied by the caller is written to but not owned, so a later free leaves it alone.
    if (state->pixels == nullptr) {
        state->pixels = static_cast<uint32_t*>(MEMORY_ALLOC(static_cast<size_t>(width) * height * 4));
        state->ownsPixels = true;
    }
    state->rows = static_cast<uint8_t**>(MEMORY_ALLOC(sizeof(uint8_t*) * height));
    // The rows point into the one pixel block, so the image comes out contiguous with no padding
    // between rows.
    for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = reinterpret_cast<uint8_t*>(state->pixels + static_cast<size_t>(y) * width);
    png_read_image(png, state->rows);
    return true;
}

bool Finish(PNGReadState* state, bool ok) {
    if (ok) return true;
    PNGReadState_Free(state);
    state->error = true;
    state->width = state->height = -1;
    return false;
}

} // namespace

bool ReadPNG(PNGReadState* state) {
    // Tested here as well because Read's false does not tell a wrong signature from a later error.
    const bool signature = state->data != nullptr && state->size >= 8 && png_sig_cmp(state->data, 0, 8) == 0;
    const bool ok = Read(state, true);
    if (!ok) {
        if (!signature) OutputConsole->Output("Not a PNG\n");
        OutputConsole->Output("ReadPNG :: a PNG error occured\n");
    }
    return Finish(state, ok);
}

bool ReadPNGHeader(PNGReadState* state) { return Finish(state, Read(state, false)); }

void PNGReadState_Free(PNGReadState* state) {
    if (state->png != nullptr) {
        auto png = static_cast<png_structp>(state->png);
        auto info = static_cast<png_infop>(state->info);
        auto endInfo = static_cast<png_infop>(state->endInfo);
        png_destroy_read_struct(&png, &info, &endInfo);
    }
    // Clearing the pointers lets this be called again on the same state without freeing twice.
    state->png = state->info = state->endInfo = nullptr;
    if (state->ownsPixels) MemoryManager_Free(state->pixels);
    // A pointer to the caller's own block is kept.
    if (state->ownsPixels) state->pixels = nullptr;
    state->ownsPixels = false;
    MemoryManager_Free(state->rows);
    state->rows = nullptr;
}
