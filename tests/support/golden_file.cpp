/*
 * Reads and writes line-based reference tables in the source tree, and reads the environment
 * switch for rewriting them.
 */
#include "support/golden_file.h"

#include <cstdlib>
#include <fstream>

#include "support/package_fixture.h"

std::vector<GoldenLine> ReadGoldenLines(const std::string& relative, std::string* error) {
    std::ifstream file(SourcePath(relative));
    if (!file) {
        *error = "cannot read " + relative;
        return {};
    }
    std::vector<GoldenLine> lines;
    std::string line;
    // Skipped lines are counted too, so a row that follows two comment lines is number 3, as an
    // editor shows it.
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        lines.push_back({number, line});
    }
    return lines;
}

bool WriteGoldenLines(const std::string& relative, const char* header, const std::vector<std::string>& rows) {
    std::ofstream file(SourcePath(relative), std::ios::trunc);
    if (!file) return false;
    file << header;
    for (const std::string& row : rows) file << row << "\n";
    return static_cast<bool>(file);
}

bool GoldenWriteRequested() {
    const char* write = std::getenv("KESTLE_WRITE_GOLDEN");
    // Just the exact text 1 counts: an unset or empty variable, or "true", answers false.
    return write != nullptr && std::string(write) == "1";
}
