#include "data/ds/text/csv_loading.h"

#include <cstring>
#include <string>
#include <vector>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_pools.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "script/values/ref_string.h"

namespace {

constexpr int64_t kCsvCellsPerByte = 64;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The starts of the non-empty lines, each line ended in place by a NUL. A line end that follows a
// line end (an empty line, or the LF of CR LF) ends nothing.
std::vector<char*> SplitLines(char* text) {
    std::vector<char*> lines;
    bool lineStart = true;
    for (char* p = text; *p != '\0'; ++p) {
        if (IsLineEnd(*p)) {
            *p = '\0';
            lineStart = true;
        } else if (lineStart) {
            lines.push_back(p);
            lineStart = false;
        }
    }
    return lines;
}

// Walks the fields of one line by the quote rules, handing each to `emit` (field number, text);
// answers the number of fields.
template <typename Emit> int32_t WalkFields(const char* line, Emit emit) {
    int32_t fields = 0;
    std::string field;
    bool fieldStart = true;
    bool quoted = false;
    bool heldQuote = false;
    for (const char* p = line;; ++p) {
        char c = *p;
        if (c == '\0' || (c == ',' && !quoted)) {
            emit(fields++, field.c_str());
            if (c == '\0') return fields;
            field.clear();
            fieldStart = true;
            heldQuote = false;
            continue;
        }
        if (c == '"') {
            if (!quoted && fieldStart) {
                quoted = true;
            } else if (quoted && (p[1] == ',' || p[1] == '\0')) {
                quoted = false;
            } else if (heldQuote) {
                field += '"';
                heldQuote = false;
            } else {
                heldQuote = true;
            }
            fieldStart = false;
            continue;
        }
        // A quote held back and not followed by a second one is dropped.
        heldQuote = false;
        fieldStart = false;
        field += c;
    }
}

} // namespace

void CsvGrid_SetCell(CDS_Grid* grid, int32_t column, int32_t row, const char* text) {
    if (grid == nullptr || text == nullptr || !grid->Contains(column, row)) return;
    // A string needs no collector proxy, so the store rule reduces to the assignment.
    RValue_SetString(grid->Cell(column, row), text);
}

int32_t LoadCSVText(char* text) {
    size_t length = std::strlen(text);
    std::vector<char*> lines = SplitLines(text);
    // A text of empty lines alone has no first line to take the width from.
    if (lines.empty()) return -1;
    int32_t width = WalkFields(lines[0], [](int32_t, const char*) {});
    int32_t height = static_cast<int32_t>(lines.size());
    // Every cell of an honest file costs it at least a comma or a line end, so a grid of far more
    // cells than the file has bytes comes from one long first line over many short ones: no grid
    // of gigabytes is made for a file of kilobytes. Ragged files stay well inside the bound.
    if (static_cast<int64_t>(width) * height > kCsvCellsPerByte * (static_cast<int64_t>(length) + 1)) return -1;
    int32_t index = DS_CreateGrid(width, height);
    if (index < 0) return -1;
    int32_t count = 0;
    void** grids = DS_GetGridPool(&count);
    auto* grid = static_cast<CDS_Grid*>(grids[index]);
    if (grid->m_width != width || grid->m_height != height) {
        // The cells could not be had: no half-made grid is handed on.
        delete grid;
        grids[index] = nullptr;
        return -1;
    }
    for (int32_t row = 0; row < height; ++row)
        WalkFields(lines[row], [&](int32_t column, const char* field) { CsvGrid_SetCell(grid, column, row, field); });
    return index;
}

int32_t LoadCSV(const char* fileName) {
    int32_t size = 0;
    uint8_t* bytes = nullptr;
    if (SaveFileExists(fileName))
        bytes = LoadSaveAreaFile(fileName, &size);
    else if (BundleFileExists(fileName))
        bytes = LoadBundleFile(fileName, &size);
    if (bytes == nullptr) return -1;
    int32_t index = size > 0 ? LoadCSVText(reinterpret_cast<char*>(bytes)) : -1;
    MemoryManager_Free(bytes);
    return index;
}
