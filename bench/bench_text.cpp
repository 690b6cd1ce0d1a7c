// Text drawn a frame: a 10,000-character paragraph in the built-in sheet font, into the back-buffer
// texture of an 800 x 600 device on llvmpipe, with the device's own work waited for outside the
// timed part, so that the figures are the CPU time per glyph (a glyph is one quad, as a sprite
// frame is): split into lines at its line breaks (Unwrapped) or wrapped at 780 pixels (Wrapped),
// then every glyph's quad written into the batch. Split times the line splitter alone, a character
// an item.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "assets/textures/embedded_textures.h"
#include "bench_frames.h"
#include "bench_main.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_lines.h"
#include "draw/text/text_state.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/graphics_device.h"
#include "graphics/state/view.h"
#include "platform/gpu/gl_device.h"
#include "platform/window/sdl_window.h"
#include "system/window/main_window.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int32_t kCharacters = 10000;

// Words of 1 to 9 letters joined by spaces, a line break after about every 100 characters.
std::string Paragraph() {
    std::string text;
    uint32_t seed = 12345;
    int32_t sinceBreak = 0;
    while (static_cast<int32_t>(text.size()) < kCharacters) {
        seed = seed * 1103515245u + 12345u;
        const int32_t length = 1 + static_cast<int32_t>((seed >> 16) % 9);
        for (int32_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + (seed >> (i + 3)) % 26));
        sinceBreak += length + 1;
        if (sinceBreak > 100) {
            text.push_back('\n');
            sinceBreak = 0;
        } else {
            text.push_back(' ');
        }
    }
    text.resize(kCharacters);
    return text;
}

bool MakeDevice() {
    static int made = -1;
    if (made >= 0) return made == 1;
    made = 0;
    if (!Bench_OpenDevice(kWidth, kHeight)) return false;
    EmbeddedTextures_InitProgram();
    Text_CreateDefaultFont();
    made = 1;
    return true;
}

void DrawParagraph(benchmark::State& state, int32_t width) {
    if (!MakeDevice()) return state.SkipWithError("no GL device");
    const std::string paragraph = Paragraph();
    std::string copy;
    Bench_TimeFrames(state, [&] {
        copy = paragraph;
        GR_BeginFrame();
        GR_Text_Draw(10, 10, copy.data(), 6, width);
        GR_EndScene();
    });
}

void Unwrapped(benchmark::State& state) { DrawParagraph(state, -1); }
void Wrapped(benchmark::State& state) { DrawParagraph(state, 780); }

void Split(benchmark::State& state) {
    Text_CreateDefaultFont();
    const CFontVT& font = Text_GetCurrentFont();
    const std::string paragraph = Paragraph();
    std::string copy;
    TStringList lines;
    for (auto _ : state) {
        copy = paragraph;
        Text_SplitLines(copy.data(), static_cast<int32_t>(state.range(0)), lines, font);
        benchmark::DoNotOptimize(lines.lines.data());
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}

} // namespace

BENCHMARK(Unwrapped)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(Wrapped)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(Split)->Arg(-1)->Arg(780)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(0.5));

KESTLE_BENCHMARK_MAIN()
