// The image decoders on the files bench/decode_vs_tools.sh makes (KESTLE_DECODE_FILES names their
// folder): PNG through ReadPNG beside a plain libpng png_read_image loop in the same program, JPEG
// and GIF through their readers, and the same image as "fioq" and "2zoq" pages written by the
// package builder, with bzip2 alone on the "2zoq" stream. Each reports the decoded bytes a second.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/png_reader.h"
#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/images/image_readers.h"
#include "graphics/textures/qoif_decode.h"
#include "packbuilder/qoif_page.h"

namespace {

// The whole file is read into memory, so the timed loops that use it touch no disk. Without the
// environment variable the name is looked up in the current directory, and a file that does not
// open gives an empty vector.
std::vector<uint8_t> File(const char* name) {
    const char* folder = std::getenv("KESTLE_DECODE_FILES");
    std::ifstream in(std::string(folder != nullptr ? folder : ".") + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Image {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
};

// Decodes once, outside any timed loop, to give the page encoders their pixels. A failed read
// returns an empty image of 0 by 0.
Image PngImage(const std::vector<uint8_t>& data) {
    PNGReadState state;
    state.data = data.data();
    state.size = static_cast<uint32_t>(data.size());
    Image image;
    if (ReadPNG(&state)) {
        // The pixels are copied because the state is freed before the image is returned; the cast
        // makes the count a size_t product.
        image.pixels.assign(state.pixels, state.pixels + static_cast<size_t>(state.width) * state.height);
        image.width = state.width;
        image.height = state.height;
    }
    PNGReadState_Free(&state);
    return image;
}

void Decoded(benchmark::State& state, int64_t width, int64_t height) {
    // Throughput counts decoded pixels at four bytes each, not compressed input, so the formats
    // can be compared: a 1024 by 1024 image adds 4,194,304 bytes per iteration. The cast comes
    // first to keep the whole product in 64 bits.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}

void BM_ReadPNG(benchmark::State& state) {
    const std::vector<uint8_t> data = File("image.png");
    int32_t width = 0, height = 0;
    for (auto _ : state) {
        // A fresh state each time, freed at the end of the iteration, so the reader's setup and
        // release are part of the measured cost.
        PNGReadState png;
        png.data = data.data();
        png.size = static_cast<uint32_t>(data.size());
        if (!ReadPNG(&png)) state.SkipWithError("no PNG");
        width = png.width;
        height = png.height;
        benchmark::DoNotOptimize(png.pixels);
        PNGReadState_Free(&png);
    }
    Decoded(state, width, height);
}

// A read cursor over bytes it does not own; `at` never passes `size`, which keeps the subtraction
// in ReadSource from wrapping.
struct Source {
    const uint8_t* data;
    size_t size, at;
};
void ReadSource(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // With 100 bytes and `at` at 96, a request for 8 exceeds the 4 left. png_error does not
    // return: it jumps to the setjmp in PlainLibpng.
    if (count > source->size - source->at) png_error(png, "short");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

// libpng alone, as a program that needs nothing but the RGBA rows would call it.
bool PlainLibpng(const std::vector<uint8_t>& data, std::vector<uint8_t>* pixels, std::vector<png_bytep>* rows,
                 int64_t* width, int64_t* height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Source source{data.data(), data.size(), 0};
    // Must be set before the first call that can fail. With no error handler given, libpng reports
    // an error by jumping back here, where both structs are released.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, ReadSource);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // No transformations are requested, so rows keep the file's own layout; they are four bytes a
    // pixel, as Decoded assumes, only for an 8-bit RGBA file. The row size is asked for after this
    // call, which settles it.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels->resize(rowBytes * static_cast<size_t>(*height));
    rows->resize(static_cast<size_t>(*height));
    // Row pointers are taken only after the resize, which may move the buffer.
    for (int64_t y = 0; y < *height; ++y) (*rows)[y] = pixels->data() + rowBytes * y;
    // Takes all the rows at once, so libpng can run every pass of an interlaced image itself.
    png_read_image(png, rows->data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_PlainLibpngLoop(benchmark::State& state) {
    const std::vector<uint8_t> data = File("image.png");
    int64_t width = 0, height = 0;
    // Both buffers outlive the loop, so after the first iteration the resizes allocate nothing and
    // the decoding dominates.
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    for (auto _ : state) {
        if (!PlainLibpng(data, &pixels, &rows, &width, &height)) state.SkipWithError("no PNG");
        benchmark::DoNotOptimize(pixels.data());
    }
    Decoded(state, width, height);
}

// The reader is a template argument, so one loop serves every decoder with this signature. It
// returns a block the caller owns and must hand back to MemoryManager_Free, which is timed along
// with the decoding.
template <uint32_t* (*Reader)(const uint8_t*, uint32_t, int32_t*, int32_t*)>
void Blocks(benchmark::State& state, const std::vector<uint8_t>& data) {
    int32_t width = 0, height = 0;
    for (auto _ : state) {
        uint32_t* pixels = Reader(data.data(), static_cast<uint32_t>(data.size()), &width, &height);
        if (pixels == nullptr) state.SkipWithError("no image");
        benchmark::DoNotOptimize(pixels);
        MemoryManager_Free(pixels);
    }
    Decoded(state, width, height);
}

void BM_ReadJPEG(benchmark::State& state) { Blocks<ReadJPEG>(state, File("image.jpg")); }
void BM_ReadGIF(benchmark::State& state) { Blocks<ReadGIF>(state, File("image.gif")); }

void BM_Fioq(benchmark::State& state) {
    // Decoding the PNG and encoding the page both happen before the loop in Blocks starts, so only
    // DecodeQOIFTexture is timed.
    const Image image = PngImage(File("image.png"));
    Blocks<DecodeQOIFTexture>(state, packbuilder::EncodeQoifPage(image.width, image.height, image.pixels));
}

void BM_2zoq(benchmark::State& state) {
    const Image image = PngImage(File("image.png"));
    std::vector<uint8_t> page;
    std::string error;
    packbuilder::EncodeBzipQoifPage(image.width, image.height, image.pixels, &page, &error);
    // The same decoder as for the "fioq" page; here its time includes undoing the bzip2 layer,
    // which Bzip2Loop measures alone.
    Blocks<DecodeQOIFTexture>(state, page);
}

// bzip2 alone on the "2zoq" page's stream, in its small-memory mode and in its default (the decoder's).
void Bzip2Loop(benchmark::State& state, int small) {
    const Image image = PngImage(File("image.png"));
    std::vector<uint8_t> page;
    std::string error;
    packbuilder::EncodeBzipQoifPage(image.width, image.height, image.pixels, &page, &error);
    // Room for five bytes a pixel plus 12: a 64 by 64 image gets 20,492 bytes. It is allocated
    // once, outside the timing.
    std::vector<char> out(static_cast<size_t>(image.width) * image.height * 5 + 12);
    for (auto _ : state) {
        // bzip2 reads this as the capacity and overwrites it with the length produced, so it is
        // set anew for each call.
        unsigned int size = static_cast<unsigned int>(out.size());
        // The first 12 bytes of the page precede the bzip2 stream and are skipped in both the
        // pointer and the length.
        if (BZ2_bzBuffToBuffDecompress(out.data(), &size, reinterpret_cast<char*>(page.data() + 12),
                                       static_cast<unsigned int>(page.size() - 12), small, 0) != BZ_OK)
            state.SkipWithError("no stream");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the image's pixel bytes rather than bzip2's own output, so the figure sets directly
    // beside BM_2zoq.
    Decoded(state, image.width, image.height);
}
// A nonzero `small` selects bzip2's slower decompression that needs less memory.
void BM_Bzip2LoopSmall(benchmark::State& state) { Bzip2Loop(state, 1); }
void BM_Bzip2Loop(benchmark::State& state) { Bzip2Loop(state, 0); }

} // namespace

BENCHMARK(BM_Bzip2LoopSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bzip2Loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibpngLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGIF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fioq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_2zoq)->Unit(benchmark::kMillisecond);

KESTLE_BENCHMARK_MAIN()
