/*
 * Keeps each open recording as a giflib handle that holds its frames in memory until the end.
 * Gif_Open makes the output buffer, the handle and the screen palette and puts the handle in a
 * table, where its position is the id. Gif_AddSurface reads a surface back, reduces it to palette
 * indices and appends a frame. Gif_Finish takes the handle out of the table, encodes it through
 * WriteToOutput and hands the buffer's index to its caller, while Gif_Save goes one step further
 * and writes that buffer to a file.
 */
#include "graphics/images/gif_recording.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "graphics/device/surfaces.h"
#include "graphics/images/neuquant.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr int32_t kOutputStart = 16384;
constexpr int32_t kPaletteSize = 256;

// The recordings by id; giflib's handle carries the output buffer's index as its user data.
struct GifRecordingsState {
    // A null entry is a free slot. The position of a handle is its id, so entries must not be
    // moved or erased while a recording is open.
    std::vector<GifFileType*> slots;
};

GifRecordingsState& Recordings() {
    static GifRecordingsState state;
    return state;
}

// The sign is tested before the cast to an unsigned index. An id out of range and an id whose slot
// is free both give null, so one test serves the callers.
GifFileType* Recording(int32_t id) {
    const std::vector<GifFileType*>& slots = Recordings().slots;
    return id >= 0 && static_cast<size_t>(id) < slots.size() ? slots[static_cast<size_t>(id)] : nullptr;
}

// The index itself is packed into the pointer by Gif_Open, so the user data must not be
// dereferenced, and index 0 is a valid one that looks like a null pointer.
int32_t OutputIndex(const GifFileType* gif) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(gif->UserData));
}

// A block the encoder could not store fails the encoding.
int WriteToOutput(GifFileType* gif, const GifByteType* bytes, int count) {
    // The buffer is looked up by index on every write rather than kept as a pointer, and giflib
    // takes any count other than the one it asked for as a failed write.
    IBuffer* buffer = Buffer_Get(OutputIndex(gif));
    if (buffer == nullptr || buffer->WriteBytes(BUFFER_U8, bytes, count) != 0) return 0;
    return count;
}

// GifMakeMapObject copies the colours, so the local array may go; the map belongs to the caller.
ColorMapObject* FixedPalette() {
    GifColorType colours[kPaletteSize];
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        uint8_t rgb[3];
        Gif_FixedPaletteColour(i, rgb);
        colours[i] = {rgb[0], rgb[1], rgb[2]};
    }
    return GifMakeMapObject(kPaletteSize, colours);
}

// giflib leaves the frames to their maker, and the screen's palette it was given (it writes from a
// copy of its own).
void FreeFrames(SavedImage* images, int count) {
    // After a successful spew the handle no longer exists, so a temporary one carries just the
    // array and its count to giflib, which frees each frame's raster, palette and extension
    // blocks.
    GifFileType frames{};
    frames.SavedImages = images;
    frames.ImageCount = count;
    GifFreeSavedImages(&frames);
}

// The frame's pixels: the surface read back in full, each pixel of the recording's window at
// (dx, dy) that lies inside it mapped through the fixed palette or the frame's learned one.
// Quantised frames get a palette of their own (answered; the caller owns it).
ColorMapObject* FillRaster(std::vector<uint8_t>& raster, int32_t width, int32_t height, int32_t surface, int32_t dx,
                           int32_t dy, bool quantise) {
    const int32_t surfaceWidth = Surface_GetWidth(surface);
    const int32_t surfaceHeight = Surface_GetHeight(surface);
    const std::vector<uint32_t> pixels = Surface_GetPixels(surface, 0, 0, surfaceWidth, surfaceHeight);
    // Answers false and leaves *pixel alone outside the surface or when the read-back came out
    // empty. The sums are 64-bit because dx and dy come from the caller: dx = 2147483647 with x =
    // 1 would overflow 32 bits.
    auto source = [&](int32_t x, int32_t y, uint32_t* pixel) {
        const int64_t sx = int64_t{dx} + x;
        const int64_t sy = int64_t{dy} + y;
        if (pixels.empty() || sx < 0 || sy < 0 || sx >= surfaceWidth || sy >= surfaceHeight) return false;
        *pixel = pixels[static_cast<size_t>(sy * surfaceWidth + sx)];
        return true;
    };
    // Pixels outside the surface are skipped here, so they keep the background index that
    // Gif_AddSurface filled the raster with. The null answer means that the frame has no palette
    // of its own.
    if (!quantise) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                uint32_t pixel = 0;
                if (source(x, y, &pixel))
                    raster[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(Gif_FixedPaletteIndex(
                        pixel & 0xFF, pixel >> 8 & 0xFF, pixel >> 16 & 0xFF));
            }
        return nullptr;
    }
    // Outside the surface the window is black.
    std::vector<uint32_t> work(static_cast<size_t>(width) * height, 0u);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) source(x, y, &work[static_cast<size_t>(y) * width + x]);
    // The quantiser keeps a pointer to these pixels, so work must stay alive and unresized until
    // Run is over.
    NeuQuant quantiser(work.data(), static_cast<int32_t>(work.size()));
    quantiser.Run();
    GifColorType colours[kPaletteSize];
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        uint8_t rgb[3];
        quantiser.Colour(i, rgb);
        colours[i] = {rgb[0], rgb[1], rgb[2]};
    }
    // Search answers a position in the same sorted map that Colour has just listed, so the
    // position is directly the palette index. A -1 becomes entry 0, where the cast alone would
    // make it 255.
    for (size_t i = 0; i < work.size(); ++i) {
        const uint32_t pixel = work[i];
        const int32_t found = quantiser.Search(pixel & 0xFF, pixel >> 8 & 0xFF, pixel >> 16 & 0xFF);
        raster[i] = static_cast<uint8_t>(std::max(found, 0));
    }
    return GifMakeMapObject(kPaletteSize, colours);
}

// Every frame loops for ever and shows for its delay, replacing nothing.
bool AddFrameBlocks(SavedImage* image, int32_t delay) {
    static const uint8_t kLoop[3] = {1, 0, 0};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    // The delay field of the block has 16 bits: -5 becomes 0 and 70000 becomes 65535.
    control.DelayTime = std::clamp(delay, 0, 0xFFFF);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    EGifGCBToExtension(&control, controlBytes);
    char application[] = "NETSCAPE2.0";
    // The order counts: the continuation block belongs to the application block just before it,
    // and the graphics control block applies to the image that follows. giflib copies the bytes,
    // so the local arrays may go; 11 is the name's length without its final zero.
    return GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                                reinterpret_cast<unsigned char*>(application)) == GIF_OK &&
           GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                                const_cast<uint8_t*>(kLoop)) == GIF_OK &&
           GifAddExtensionBlock(&image->ExtensionBlockCount, &image->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4,
                                controlBytes) == GIF_OK;
}

} // namespace

// Three bits of red, three of green and two of blue, from the top bit down. (200, 100, 50) gives
// levels 6, 3 and 0, so 6 * 32 + 3 * 4 + 0 = 204.
int32_t Gif_FixedPaletteIndex(uint8_t red, uint8_t green, uint8_t blue) {
    return (red * 8 / 256) * 32 + (green * 8 / 256) * 4 + blue * 4 / 256;
}

// The inverse of Gif_FixedPaletteIndex, as far as the lost bits allow: each level gives the middle
// of its range. Entry 204 splits into 6, 3 and 0 and gives (207, 111, 31); entry 0 is (15, 15,
// 31), not pure black.
void Gif_FixedPaletteColour(int32_t index, uint8_t rgb[3]) {
    const int32_t r = index >> 5 & 7;
    const int32_t g = index >> 2 & 7;
    const int32_t b = index & 3;
    // floor((c + 0.5) * 255 / levels), in integers.
    rgb[0] = static_cast<uint8_t>((2 * r + 1) * 255 / 16);
    rgb[1] = static_cast<uint8_t>((2 * g + 1) * 255 / 16);
    rgb[2] = static_cast<uint8_t>((2 * b + 1) * 255 / 8);
}

int32_t Gif_Open(int32_t width, int32_t height, bool hasBackground, uint32_t background) {
    // The raster of every frame is width x height bytes: a script's numbers are bounded first.
    if (width < 1 || height < 1 || width > kGifMaxSide || height > kGifMaxSide) return -1;
    // Made before the handle, which needs the index as its user data; when no handle can be made
    // the buffer has to be freed again.
    const int32_t output = Buffer_Create(kOutputStart, BUFFER_GROW, 1);
    if (output < 0) return -1;
    int error = 0;
    GifFileType* gif = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(output)), WriteToOutput, &error);
    if (gif == nullptr) {
        Buffer_Free(output);
        return -1;
    }
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor =
        hasBackground ? Gif_FixedPaletteIndex(background & 0xFF, background >> 8 & 0xFF, background >> 16 & 0xFF) : 0;
    gif->SColorMap = FixedPalette();
    std::vector<GifFileType*>& slots = Recordings().slots;
    auto free = std::find(slots.begin(), slots.end(), nullptr);
    if (free == slots.end()) {
        const size_t used = slots.size();
        // A full table doubles: with 2 recordings open it grows to 4 and the new id is 2. Resizing
        // invalidates the iterator, so it is made again from the old size.
        slots.resize(used == 0 ? 1 : used * 2, nullptr);
        free = slots.begin() + static_cast<std::ptrdiff_t>(used);
    }
    *free = gif;
    return static_cast<int32_t>(free - slots.begin());
}

bool Gif_Exists(int32_t id) { return Recording(id) != nullptr; }

int32_t Gif_BackgroundIndex(int32_t id) {
    const GifFileType* gif = Recording(id);
    return gif != nullptr ? gif->SBackGroundColor : -1;
}

int32_t Gif_AddSurface(int32_t id, int32_t surface, int32_t delay, int32_t dx, int32_t dy, bool quantise) {
    GifFileType* gif = Recording(id);
    if (gif == nullptr || !Surface_Exists(surface)) return -1;
    const int32_t width = gif->SWidth;
    const int32_t height = gif->SHeight;
    // 22 x 22 is 484 pixels, under 503, so such a frame falls back to the fixed palette; 23 x 22
    // is 506 and is learned from.
    if (quantise && static_cast<int64_t>(width) * height < NeuQuant::kLeastPixels) {
        ReportRuntimeError("Gif too small");
        quantise = false;
    }
    std::vector<uint8_t> raster(static_cast<size_t>(width) * height, static_cast<uint8_t>(gif->SBackGroundColor));
    ColorMapObject* palette = FillRaster(raster, width, height, surface, dx, dy, quantise);
    // Null is the normal answer for a fixed-palette frame, and a failure only for a quantised one.
    if (quantise && palette == nullptr) return -1;
    // giflib frees a frame's raster with free, so it has to come from malloc and cannot stay in
    // the vector. It is allocated before the frame is appended, so that running out of memory here
    // leaves no frame without pixels in the recording.
    auto* bits = static_cast<GifByteType*>(std::malloc(raster.size()));
    SavedImage* image = bits != nullptr ? GifMakeSavedImage(gif, nullptr) : nullptr;
    if (image == nullptr) {
        std::free(bits);
        if (palette != nullptr) GifFreeMapObject(palette);
        return -1;
    }
    std::memcpy(bits, raster.data(), raster.size());
    image->ImageDesc.Left = 0;
    image->ImageDesc.Top = 0;
    image->ImageDesc.Width = width;
    image->ImageDesc.Height = height;
    image->ImageDesc.Interlace = false;
    // A frame without a palette of its own shows through the recording's fixed one.
    image->ImageDesc.ColorMap = palette;
    // From here on the frame owns the raster and the palette, and they are freed with it.
    image->RasterBits = bits;
    return AddFrameBlocks(image, delay) ? 0 : -1;
}

int32_t Gif_Finish(int32_t id) {
    GifFileType* gif = Recording(id);
    if (gif == nullptr) return -1;
    // The slot is emptied before encoding, so the id is invalid whatever the outcome. What is
    // needed later is copied out of the handle first, because a successful spew frees it.
    Recordings().slots[static_cast<size_t>(id)] = nullptr;
    const int32_t output = OutputIndex(gif);
    SavedImage* frames = gif->SavedImages;
    const int frameCount = gif->ImageCount;
    ColorMapObject* screenPalette = gif->SColorMap;
    // A whole spew closes the handle; one that failed leaves it to be closed here.
    const bool written = EGifSpew(gif) == GIF_OK;
    if (!written) {
        // The spew swaps in its own copy of the palette when it writes the screen descriptor. If
        // it failed before that, the handle still holds ours and closing frees it, so it must not
        // be freed a second time below.
        if (gif->SColorMap == screenPalette) screenPalette = nullptr;
        EGifCloseFile(gif, nullptr);
    }
    FreeFrames(frames, frameCount);
    if (screenPalette != nullptr) GifFreeMapObject(screenPalette);
    if (!written) {
        Buffer_Free(output);
        return -1;
    }
    return output;
}

int32_t Gif_Save(int32_t id, const char* fileName) {
    // The buffer belongs to this function once Gif_Finish answers, so it is freed whether or not
    // the save succeeds.
    const int32_t output = Gif_Finish(id);
    if (output < 0) return -1;
    IBuffer* buffer = Buffer_Get(output);
    const bool saved = buffer != nullptr && buffer->Save(fileName, 0, -1);
    Buffer_Free(output);
    return saved ? 0 : -1;
}

void GifRecordings_Reset() {
    for (GifFileType* gif : Recordings().slots) {
        if (gif == nullptr) continue;
        // Read before the close, which frees the handle. Closing can still write through
        // WriteToOutput, so the buffer is freed last.
        const int32_t output = OutputIndex(gif);
        GifFreeSavedImages(gif);
        EGifCloseFile(gif, nullptr);
        Buffer_Free(output);
    }
    Recordings() = GifRecordingsState{};
}
