// TrueType text drawn a frame: a 10,000-character paragraph in DejaVu Sans at 12 points (Debian's
// fonts-dejavu-core), cycling through 317 distinct characters, into the back-buffer texture of an
// 800 x 600 device on llvmpipe, the device's own work waited for outside the timed part. Misses
// draws it through a cache of far fewer cells than characters, so that every glyph is rendered by
// FreeType into a reused cell and uploaded (and the batch flushed whenever the reused cell was
// drawn from in the frame); Hits through a cache that holds them all, so that every glyph after
// the first frame is a lookup and a quad, as a sheet font's are (bench_text's Unwrapped). Items are
// glyphs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assets/font_table.h"
#include "bench_frames.h"
#include "bench_main.h"
#include "draw/text/text_draw.h"
#include "draw/text/text_state.h"
#include "draw/text/truetype_font.h"
#include "foundation/text/utf8.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;
constexpr int32_t kCharacters = 10000;

// Printable ASCII, then Latin-1 and Latin Extended-A, in turn; a space after every 8 characters
// and a line break after every 96.
std::string Paragraph() {
    std::vector<uint32_t> codes;
    for (uint32_t c = 0x21; c <= 0x7E; ++c) codes.push_back(c);
    for (uint32_t c = 0xA1; c <= 0x17F; ++c) codes.push_back(c);
    std::string text;
    char bytes[8];
    for (int32_t i = 0, next = 0; i < kCharacters; ++i) {
        if (i % 96 == 95) {
            text.push_back('\n');
        } else if (i % 9 == 8) {
            text.push_back(' ');
        } else {
            char* end = bytes;
            Utf8_PutChar(&end, codes[next++ % codes.size()]);
            text.append(bytes, end);
        }
    }
    return text;
}

void DrawParagraph(benchmark::State& state, int32_t pageSize) {
    static const bool opened = Bench_OpenDevice(kWidth, kHeight);
    if (!opened) return state.SkipWithError("no GL device");
    Font_SetTexturePageSize(pageSize);
    const int32_t font = Font_AddTrueType("DejaVuSans.ttf", 12, false, false, 32, 127);
    if (font < 0) return state.SkipWithError("DejaVu Sans not found");
    const auto* truetype = dynamic_cast<const CTrueTypeFont*>(Font_Data(font));
    state.counters["cells"] = truetype->Cache().cellCount;
    Draw_SetFont(font);
    const std::string paragraph = Paragraph();
    std::string copy;
    Bench_TimeFrames(state, [&] {
        copy = paragraph;
        GR_BeginFrame();
        GR_Text_Draw(10, 10, copy.data(), -1, -1);
        GR_EndScene();
    });
    state.SetItemsProcessed(state.iterations() * kCharacters);
    Draw_SetFont(-1);
    Font_Delete(font);
}

void Misses(benchmark::State& state) { DrawParagraph(state, 128); }
void Hits(benchmark::State& state) { DrawParagraph(state, 1024); }

} // namespace

BENCHMARK(Misses)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));
BENCHMARK(Hits)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

KESTLE_BENCHMARK_MAIN()
