#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/run/run_settings.h"
#include "game/registrars/init_vtl_functions.h"
#include "rooms/rooms_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "support/console_capture.h"
#include "support/golden_file.h"
#include "support/package_fixture.h"
#include "support/scope_end.h"

// Packages call built-ins by their index in the table, which is their place in registration order.
// The whole table (the camera built-ins, then what InitVTLFunctions registers) stands in one golden
// file, tests/game/builtin_order.golden: a row per registered name in order, with its argument
// count and, for the rows that are not always registered, their condition ("newer": only for
// packages of the newer format; "not-steam": left out in Steam mode). One test registers every
// family in each package format and Steam mode and walks the whole table against it.
//
// The committed file is the reference. After a deliberate change of the table, write it again with
//   KESTLE_WRITE_GOLDEN=1 kestle_tests_game --gtest_filter='BuiltinOrder.*'
// and look at the difference before committing it.

namespace {

constexpr const char* kGoldenFile = "tests/game/builtin_order.golden";

struct Row {
    std::string name;
    int32_t argumentCount;
    bool operator==(const Row&) const = default;
};

struct GoldenRow {
    Row row;
    bool newerOnly = false;
    bool notInSteam = false;
};

struct Mode {
    bool newer;
    bool steam;
};

std::string Describe(const Mode& mode) {
    return std::string(mode.newer ? "newer" : "older") + " format" + (mode.steam ? ", Steam mode" : "");
}

std::string Describe(const Row& row) { return row.name + " " + std::to_string(row.argumentCount); }

std::vector<Row> TableRows() {
    std::vector<Row> rows;
    for (int32_t i = 0; i < Function_GetCount(); ++i) {
        const BuiltinFunction* record = Function_GetRecord(i);
        rows.push_back({record->name, record->argumentCount});
    }
    return rows;
}

// Every family registered into an empty table, as a pass of the program does for a package of
// that format and mode: the camera built-ins as the pass begins, then the header scan's families.
// Each record must have a routine.
std::vector<Row> RegisterEveryFamily(const Mode& mode) {
    Function_FreeTable();
    RunSettings_SetNewPackageFormat(mode.newer);
    RunSettings_SetSteamMode(mode.steam);
    ConsoleCapture quiet;
    RegisterCameraFunctions();
    InitVTLFunctions();
    for (int32_t i = 0; i < Function_GetCount(); ++i)
        EXPECT_NE(Function_GetRecord(i)->routine, nullptr) << Function_GetRecord(i)->name << " in " << Describe(mode);
    return TableRows();
}

std::vector<GoldenRow> ReadGolden(std::string* error) {
    std::vector<GoldenRow> rows;
    for (const auto& [number, line] : ReadGoldenLines(kGoldenFile, error)) {
        // A name may hold a blank (one inert name does): the conditions are the last words, the
        // count the word before them, and the name everything before that.
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        GoldenRow row;
        while (!words.empty() && (words.back() == "newer" || words.back() == "not-steam")) {
            (words.back() == "newer" ? row.newerOnly : row.notInSteam) = true;
            words.pop_back();
        }
        size_t used = 0;
        bool counted = words.size() >= 2;
        if (counted) {
            try {
                row.row.argumentCount = std::stoi(words.back(), &used);
            } catch (const std::exception&) {
                counted = false;
            }
        }
        if (!counted || used != words.back().size()) {
            *error = std::string(kGoldenFile) + ":" + std::to_string(number) + ": not a row: " + line;
            return {};
        }
        words.pop_back();
        for (const std::string& word : words) row.row.name += (row.row.name.empty() ? "" : " ") + word;
        rows.push_back(row);
    }
    return rows;
}

std::vector<Row> RowsFor(const std::vector<GoldenRow>& golden, const Mode& mode) {
    std::vector<Row> rows;
    for (const GoldenRow& row : golden) {
        if (row.newerOnly && !mode.newer) continue;
        if (row.notInSteam && mode.steam) continue;
        rows.push_back(row.row);
    }
    return rows;
}

// Which rows of `whole` the registration `part` kept, matched in order; false when `part` is not
// `whole` with rows left out.
bool KeptRows(const std::vector<Row>& whole, const std::vector<Row>& part, std::vector<bool>* kept) {
    kept->assign(whole.size(), false);
    size_t next = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (next < part.size() && part[next] == whole[i]) {
            (*kept)[i] = true;
            ++next;
        }
    }
    return next == part.size();
}

// The file written from the registrations themselves: every row is in the newer format outside
// Steam mode, and the other modes show which rows carry a condition.
void WriteGolden(const std::vector<Row>& whole, const std::vector<Row>& older, const std::vector<Row>& steam) {
    std::vector<bool> inOlder;
    std::vector<bool> inSteam;
    ASSERT_TRUE(KeptRows(whole, older, &inOlder)) << "the older format's table is not the newer one's with rows left out";
    ASSERT_TRUE(KeptRows(whole, steam, &inSteam)) << "Steam mode's table is not the other's with rows left out";
    std::vector<std::string> rows;
    for (size_t i = 0; i < whole.size(); ++i)
        rows.push_back(Describe(whole[i]) + (inOlder[i] ? "" : " newer") + (inSteam[i] ? "" : " not-steam"));
    ASSERT_TRUE(WriteGoldenLines(
        kGoldenFile,
        "# The built-in table in registration order, which is the order of function indexes: one row per\n"
        "# name with its registered argument count (-1: any number) and, when it is not always registered,\n"
        "# its condition: \"newer\" (only for packages of the newer format) or \"not-steam\" (left out in\n"
        "# Steam mode). A row left out takes no index. Checked by tests/game/builtin_order_test.cpp, which\n"
        "# writes it again when KESTLE_WRITE_GOLDEN=1 is set.\n",
        rows))
        << "cannot write " << kGoldenFile;
}

void ExpectSameTable(const std::vector<Row>& registered, const std::vector<Row>& expected, const Mode& mode) {
    EXPECT_EQ(registered.size(), expected.size()) << "the number of built-ins in the " << Describe(mode);
    int reported = 0;
    for (size_t i = 0; i < std::min(registered.size(), expected.size()) && reported < 10; ++i) {
        if (registered[i] == expected[i]) continue;
        ADD_FAILURE() << "index " << i << " in the " << Describe(mode) << ": registered " << Describe(registered[i])
                      << ", the golden file has " << Describe(expected[i]);
        ++reported;
    }
}

TEST(BuiltinOrder, EveryFamilyRegistersTheGoldenTableInEachFormatAndMode) {
    // The package format and Steam mode outlive the package: they are put back. The table goes with
    // the package at the end of the test.
    const bool newerBefore = RunSettings_NewPackageFormat();
    const bool steamBefore = RunSettings_SteamMode();
    AtScopeEnd putBack([=] {
        RunSettings_SetNewPackageFormat(newerBefore);
        RunSettings_SetSteamMode(steamBefore);
    });
    const Mode newer{true, false};
    const Mode older{false, false};
    const Mode newerSteam{true, true};
    const Mode olderSteam{false, true};
    std::vector<Row> registered[4];
    const Mode modes[4] = {newer, older, newerSteam, olderSteam};
    for (int m = 0; m < 4; ++m) registered[m] = RegisterEveryFamily(modes[m]);

    if (GoldenWriteRequested()) WriteGolden(registered[0], registered[1], registered[2]);

    std::string error;
    const std::vector<GoldenRow> golden = ReadGolden(&error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(golden.empty());
    for (int m = 0; m < 4; ++m) ExpectSameTable(registered[m], RowsFor(golden, modes[m]), modes[m]);
}

} // namespace
