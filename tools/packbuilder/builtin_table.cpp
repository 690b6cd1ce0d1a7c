#include "packbuilder/builtin_table.h"

#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace packbuilder {

extern const char* const kBuiltinTableText;

namespace {

struct Row {
    std::string name;
    int32_t argumentCount;
    bool newerOnly;
};

// The golden file's rows: "NAME COUNT [newer] [not-steam]", where a name may hold a blank.
std::vector<Row> ParseRows() {
    std::vector<Row> rows;
    std::istringstream lines(kBuiltinTableText);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        Row row{"", -1, false};
        while (!words.empty() && (words.back() == "newer" || words.back() == "not-steam")) {
            if (words.back() == "newer") row.newerOnly = true;
            words.pop_back();
        }
        if (words.size() < 2) continue;
        row.argumentCount = static_cast<int32_t>(std::strtol(words.back().c_str(), nullptr, 10));
        words.pop_back();
        for (const std::string& word : words) row.name += (row.name.empty() ? "" : " ") + word;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Name to the first row of that name, for one format.
using Index = std::map<std::string, int32_t, std::less<>>;

Index MakeIndex(bool newerFormat) {
    Index index;
    for (const Row& row : ParseRows()) {
        if (row.newerOnly && !newerFormat) continue;
        index.emplace(row.name, row.argumentCount);
    }
    return index;
}

} // namespace

BuiltinSignature Builtin_Lookup(const std::string& name, bool newerFormat) {
    static const Index newer = MakeIndex(true);
    static const Index older = MakeIndex(false);
    const Index& index = newerFormat ? newer : older;
    auto found = index.find(name);
    if (found == index.end()) return {};
    return BuiltinSignature{true, found->second};
}

} // namespace packbuilder
