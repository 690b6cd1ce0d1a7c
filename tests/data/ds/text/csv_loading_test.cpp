#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/csv_loading.h"
#include "script/values/ref_string.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A cell the loader left as the new grid made it (the real 0), as opposed to a string.
constexpr const char* kUntouched = "<0>";

// The grid at the index, row by row; every cell as its text, or kUntouched.
Rows GridRows(int32_t index) {
    Rows rows;
    auto* grid = static_cast<CDS_Grid*>(DsPool_Live(DsPool_Get(DS_KIND_GRID), index));
    if (grid == nullptr) return rows;
    for (int32_t y = 0; y < grid->m_height; ++y) {
        rows.emplace_back();
        for (int32_t x = 0; x < grid->m_width; ++x) {
            const RValue* cell = grid->Cell(x, y);
            rows.back().push_back(cell->kind == KIND_STRING ? RValue_GetText(cell) : kUntouched);
        }
    }
    return rows;
}

Rows LoadText(std::string text) {
    int32_t index = LoadCSVText(text.data());
    return index < 0 ? Rows{{"-1"}} : GridRows(index);
}

class CsvLoading : public testing::Test {
protected:
    void SetUp() override { DS_FreeAll(); }
    void TearDown() override { DS_FreeAll(); }
};

TEST_F(CsvLoading, LinesFieldsAndQuotes) {
    const Rows ab12 = {{"a", "b"}, {"1", "2"}};
    struct Case {
        std::string text;
        Rows rows;
    } cases[] = {
        // Any line ends, with or without a last one; empty lines are passed over.
        {"a,b\n1,2", ab12},
        {"a,b\r\n1,2\r\n", ab12},
        {"a,b\r1,2\r", ab12},
        {"\r\n\na,b\n\n\r\n\r1,2\n\n", ab12},
        // Quotes: a comma inside stays, two quotes give one, the quotes around a field go.
        {"\"x,y\",z", {{"x,y", "z"}}},
        {"\"a\"\"b\",\"\"", {{"a\"b", ""}}},
        {"\"\"\"\"", {{"\""}}},
        // The width is the first line's: longer lines lose the rest, shorter keep the new cells.
        {"a,b\n1,2,3\nx", {{"a", "b"}, {"1", "2"}, {"x", kUntouched}}},
        // A stray quote is dropped, inside a field or before a comma.
        {"a\"b,c\"\n", {{"ab", "c"}}},
        // A quote closes a field only before a comma or the line's end.
        {"\"ab\"c,d", {{"abc,d"}}},
        {"x,\"a\",\"b\"c", {{"x", "a", "bc"}}},
        // Line ends end lines inside quotes too.
        {"\"a\nb\",c", {{"a"}, {"b"}}},
        // Reading stops at a NUL.
        {std::string("a,b\0\nc,d", 8), {{"a", "b"}}},
        // No line at all.
        {"\r\n\n\r", {{"-1"}}},
        {std::string("\0a,b", 4), {{"-1"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadText(c.text), c.rows) << c.text;
}

TEST_F(CsvLoading, FilesFromTheSaveAreaThenTheBundle) {
    FileAreaTree tree;
    tree.Write("game/levels.csv", "shipped,1\n");
    EXPECT_EQ(GridRows(LoadCSV("levels.csv")), (Rows{{"shipped", "1"}}));
    tree.Write("data/Game/levels.csv", "saved,2\n");
    EXPECT_EQ(GridRows(LoadCSV("levels.csv")), (Rows{{"saved", "2"}}));
    EXPECT_EQ(LoadCSV("missing.csv"), -1);
    tree.Write("data/Game/empty.csv", "");
    EXPECT_EQ(LoadCSV("empty.csv"), -1);
    tree.Write("data/Game/blank.csv", "\n\n");
    EXPECT_EQ(LoadCSV("blank.csv"), -1);
}

TEST_F(CsvLoading, SetCellPassesOverWhatIsNotThere) {
    CDS_Grid grid(2, 1);
    CsvGrid_SetCell(&grid, 1, 0, "kept");
    CsvGrid_SetCell(&grid, 1, 0, "replaced");
    CsvGrid_SetCell(&grid, 2, 0, "outside");
    CsvGrid_SetCell(&grid, 0, -1, "outside");
    CsvGrid_SetCell(&grid, 0, 0, nullptr);
    CsvGrid_SetCell(nullptr, 0, 0, "none");
    EXPECT_STREQ(RValue_GetText(grid.Cell(1, 0)), "replaced");
    EXPECT_EQ(grid.Cell(0, 0)->kind, KIND_NUMBER);
}

// Fields on which the loader and RFC 4180 agree: plain fields without quotes, quoted fields with
// commas and doubled quotes (never a doubled quote right before a comma, where this loader closes
// the field), no line ends inside quotes, no empty lines.
std::string RandomField(std::mt19937& random, bool mayBeEmpty) {
    std::string field;
    if (random() % 3 == 0) {
        field = "\"";
        bool afterPair = false;
        for (uint32_t n = random() % 6; n > 0; --n) {
            uint32_t pick = random() % 6;
            if (pick == 0) {
                field += "\"\"";
                afterPair = true;
                continue;
            }
            char c = " ab,xz"[pick];
            if (c == ',' && afterPair) c = 'q';
            field += c;
            afterPair = false;
        }
        return field + "\"";
    }
    for (uint32_t n = random() % 5 + (mayBeEmpty ? 0 : 1); n > 0; --n) field += "ab c9.-;'x"[random() % 10];
    return field;
}

std::string RandomCsv(std::mt19937& random) {
    const char* ends[] = {"\n", "\r", "\r\n"};
    uint32_t width = random() % 4 + 1;
    uint32_t height = random() % 5 + 1;
    std::string text;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (x > 0) text += ',';
            // A line of one empty field would be an empty line.
            text += RandomField(random, width > 1);
        }
        if (y + 1 < height || random() % 2 == 0) text += ends[random() % 3];
    }
    return text;
}

std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Python's csv module reads the same files: every field it finds is the loader's cell.
TEST_F(CsvLoading, AgreesWithPythonsCsvModuleOnCommonGround) {
    FileAreaTree tree;
    std::mt19937 random(20240611);
    constexpr int kFiles = 300;
    std::string paths;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back("case" + std::to_string(i) + ".csv");
        tree.Write("data/Game/" + names.back(), RandomCsv(random));
        paths += " '" + tree.Save() + "/" + names.back() + "'";
    }
    ScratchDir scratch;
    std::string script = scratch.Write("read.py", "import binascii, csv, sys\n"
                                                  "for path in sys.argv[1:]:\n"
                                                  "    print('F')\n"
                                                  "    with open(path, newline='', encoding='latin-1') as f:\n"
                                                  "        for row in csv.reader(f, strict=True):\n"
                                                  "            print('R:' + ','.join(binascii.hexlify(v.encode("
                                                  "'latin-1')).decode() for v in row))\n");
    std::istringstream python(RunTool(std::string(kPython) + " " + script + paths));
    std::vector<Rows> expected;
    for (std::string line; std::getline(python, line);) {
        if (line == "F") {
            expected.emplace_back();
            continue;
        }
        ASSERT_EQ(line.substr(0, 2), "R:");
        ASSERT_FALSE(expected.empty());
        Rows& rows = expected.back();
        rows.emplace_back();
        std::istringstream fields(line.substr(2) + ",");
        for (std::string field; std::getline(fields, field, ',');) rows.back().push_back(Unhex(field));
    }
    ASSERT_EQ(expected.size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(tree.Read("data/Game/" + names[i]));
        EXPECT_EQ(GridRows(LoadCSV(names[i].c_str())), expected[i]);
    }
}

} // namespace
