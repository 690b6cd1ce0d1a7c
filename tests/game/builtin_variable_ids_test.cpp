#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "game/registrars/builtin_variable_registrars.h"
#include "script/builtins/builtin_variables.h"
#include "support/golden_file.h"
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

constexpr const char* kVariableIdsFile = "tests/game/builtin_variable_ids.golden";

struct VariableIdRow {
    std::string name;
    bool global = false;
    bool readOnly = false;
    bool operator==(const VariableIdRow&) const = default;
};

std::string DescribeVariable(int32_t id, const VariableIdRow& row) {
    return std::to_string(id) + " " + row.name + (row.global ? " global" : "") + (row.readOnly ? " read-only" : "");
}

std::vector<VariableIdRow> VariableTableRows() {
    std::vector<VariableIdRow> rows;
    for (int32_t id = 0; id < BuiltinVariable_GetCount(); ++id) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        rows.push_back({record->name, id >= BuiltinVariable_FirstGlobalId, !record->canSet});
    }
    return rows;
}

// Each line's id must be its row's place: the file cannot skip or repeat an id.
std::vector<VariableIdRow> ReadVariableIds(std::string* error) {
    std::vector<VariableIdRow> rows;
    for (const auto& [number, line] : ReadGoldenLines(kVariableIdsFile, error)) {
        std::istringstream fields(line);
        std::string id;
        VariableIdRow row;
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
            *error = std::string(kVariableIdsFile) + ":" + std::to_string(number) + ": not row " +
                     std::to_string(rows.size()) + ": " + line;
            return {};
        }
        rows.push_back(row);
    }
    return rows;
}

void WriteVariableIds(const std::vector<VariableIdRow>& table) {
    std::vector<std::string> rows;
    for (size_t id = 0; id < table.size(); ++id) rows.push_back(DescribeVariable(static_cast<int32_t>(id), table[id]));
    ASSERT_TRUE(WriteGoldenLines(
        kVariableIdsFile,
        "# The built-in variable table in registration order, which is the order of variable ids: one\n"
        "# row per id with the name, \"global\" from the first global variable on (the ids before it are\n"
        "# read and written on instances only), and \"read-only\" for a variable without a setter.\n"
        "# Checked by tests/game/builtin_variable_ids_test.cpp, which writes it again when\n"
        "# KESTLE_WRITE_GOLDEN=1 is set.\n",
        rows))
        << "cannot write " << kVariableIdsFile;
}

TEST(BuiltinVariableIds, EveryVariableHasItsGoldenId) {
    // The table outlives every package; it is left empty, as the suite found it.
    AtScopeEnd empty([] { BuiltinVariable_FreeTable(); });
    InitBuiltinVariables();
    const std::vector<VariableIdRow> registered = VariableTableRows();

    if (GoldenWriteRequested()) WriteVariableIds(registered);

    std::string error;
    const std::vector<VariableIdRow> golden = ReadVariableIds(&error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(registered.size(), golden.size()) << "the number of built-in variables";
    int reported = 0;
    for (size_t id = 0; id < std::min(registered.size(), golden.size()) && reported < 10; ++id) {
        if (registered[id] == golden[id]) continue;
        ADD_FAILURE() << "registered " << DescribeVariable(static_cast<int32_t>(id), registered[id])
                      << ", the golden file has " << DescribeVariable(static_cast<int32_t>(id), golden[id]);
        ++reported;
    }

    // A second start registers the same table again.
    InitBuiltinVariables();
    EXPECT_TRUE(VariableTableRows() == registered);
}

} // namespace
