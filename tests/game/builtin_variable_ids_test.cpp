#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/builtin_variable_registrars.h"
#include "script/builtin_variables.h"
#include "support/package_fixture.h"
#include "support/scope_end.h"

// Compiled code names built-in variables by id, which is their place in registration order. The
// whole table stands in one golden file, tests/game/builtin_variable_ids.golden: a row per id in
// order with the name, "global" from the first global variable on, and "read-only" for a variable
// without a setter. One test registers the table as start-up does and walks it against the file.
//
// The committed file is the reference. After a deliberate change of the table, write it again with
//   KESTLE_WRITE_GOLDEN=1 kestle_tests_game --gtest_filter='BuiltinVariableIds.*'
// and look at the difference before committing it.

namespace {

constexpr const char* kGoldenFile = "tests/game/builtin_variable_ids.golden";

struct Row {
    std::string name;
    bool global = false;
    bool readOnly = false;
    bool operator==(const Row&) const = default;
};

std::string Describe(int32_t id, const Row& row) {
    return std::to_string(id) + " " + row.name + (row.global ? " global" : "") + (row.readOnly ? " read-only" : "");
}

std::vector<Row> TableRows() {
    std::vector<Row> rows;
    for (int32_t id = 0; id < BuiltinVariable_GetCount(); ++id) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        rows.push_back({record->name, id >= BuiltinVariable_FirstGlobalId, !record->canSet});
    }
    return rows;
}

// Each line's id must be its row's place: the file cannot skip or repeat an id.
std::vector<Row> ReadGolden(std::string* error) {
    std::ifstream file(SourcePath(kGoldenFile));
    if (!file) {
        *error = std::string("cannot read ") + kGoldenFile;
        return {};
    }
    std::vector<Row> rows;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string id;
        Row row;
        fields >> id >> row.name;
        bool known = id == std::to_string(rows.size()) && !row.name.empty();
        for (std::string word; known && fields >> word;) {
            if (word == "global" && !row.global && !row.readOnly) {
                row.global = true;
            } else if (word == "read-only" && !row.readOnly) {
                row.readOnly = true;
            } else {
                known = false;
            }
        }
        if (!known) {
            *error = std::string(kGoldenFile) + ":" + std::to_string(number) + ": not row " +
                     std::to_string(rows.size()) + ": " + line;
            return {};
        }
        rows.push_back(row);
    }
    return rows;
}

void WriteGolden(const std::vector<Row>& rows) {
    std::ofstream file(SourcePath(kGoldenFile), std::ios::trunc);
    ASSERT_TRUE(file) << "cannot write " << kGoldenFile;
    file << "# The built-in variable table in registration order, which is the order of variable ids: one\n"
            "# row per id with the name, \"global\" from the first global variable on (the ids before it are\n"
            "# read and written on instances only), and \"read-only\" for a variable without a setter.\n"
            "# Checked by tests/game/builtin_variable_ids_test.cpp, which writes it again when\n"
            "# KESTLE_WRITE_GOLDEN=1 is set.\n";
    for (size_t id = 0; id < rows.size(); ++id) file << Describe(static_cast<int32_t>(id), rows[id]) << "\n";
}

TEST(BuiltinVariableIds, EveryVariableHasItsGoldenId) {
    // The table outlives every package; it is left empty, as the suite found it.
    AtScopeEnd empty([] { BuiltinVariable_FreeTable(); });
    InitBuiltinVariables();
    const std::vector<Row> registered = TableRows();

    const char* write = std::getenv("KESTLE_WRITE_GOLDEN");
    if (write != nullptr && std::string(write) == "1") WriteGolden(registered);

    std::string error;
    const std::vector<Row> golden = ReadGolden(&error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(registered.size(), golden.size()) << "the number of built-in variables";
    int reported = 0;
    for (size_t id = 0; id < std::min(registered.size(), golden.size()) && reported < 10; ++id) {
        if (registered[id] == golden[id]) continue;
        ADD_FAILURE() << "registered " << Describe(static_cast<int32_t>(id), registered[id])
                      << ", the golden file has " << Describe(static_cast<int32_t>(id), golden[id]);
        ++reported;
    }

    // A second start registers the same table again.
    InitBuiltinVariables();
    EXPECT_TRUE(TableRows() == registered);
}

} // namespace
