// Any bytes read as a comma-separated file give either no grid or a grid whose height is the
// number of non-empty lines before the first NUL and whose first row is all strings, each cell a
// string or the real 0; nothing is read or written outside the text or the grid. No grid comes
// only from a text without lines, or from one whose grid would have more than 64 cells a byte of
// the text (a long first line over many short ones), which the first line's commas bound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/csv_loading.h"

namespace {

// At most the first line's commas and one: quoted commas make fewer fields.
int64_t MostFields(const std::string& text) {
    int64_t commas = 0;
    bool inLine = false;
    for (char c : text) {
        if (c == '\0') break;
        if (c == '\r' || c == '\n') {
            if (inLine) break;
            continue; // the empty lines before the first are passed over
        }
        inLine = true;
        if (c == ',') ++commas;
    }
    return commas + 1;
}

int32_t NonEmptyLines(const std::string& text) {
    int32_t lines = 0;
    bool lineStart = true;
    for (char c : text) {
        if (c == '\0') break;
        bool end = c == '\r' || c == '\n';
        if (!end && lineStart) ++lines;
        lineStart = end;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The grid is as wide as the first line and as tall as the text has lines, so its cells grow
    // with the square of the input: small inputs keep every run quick.
    if (size > 2048) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string buffer = text;
    int32_t index = LoadCSVText(buffer.data());
    int32_t lines = NonEmptyLines(text);
    const int64_t cellBound = 64 * (static_cast<int64_t>(std::strlen(text.c_str())) + 1);
    if (index < 0) {
        if (lines != 0 && MostFields(text) * lines <= cellBound) std::abort();
        return 0;
    }
    int32_t count = 0;
    void** grids = DS_GetGridPool(&count);
    auto* grid = static_cast<CDS_Grid*>(grids[index]);
    if (grid->m_height != lines || grid->m_width < 1) std::abort();
    if (static_cast<int64_t>(grid->m_width) * grid->m_height > cellBound) std::abort();
    for (int32_t y = 0; y < grid->m_height; ++y) {
        for (int32_t x = 0; x < grid->m_width; ++x) {
            uint32_t kind = grid->Cell(x, y)->kind;
            if (kind != KIND_STRING && (kind != KIND_NUMBER || y == 0)) std::abort();
        }
    }
    delete grid;
    grids[index] = nullptr;
    return 0;
}
