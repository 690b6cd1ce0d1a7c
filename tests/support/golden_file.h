#pragma once

#include <string>
#include <vector>

// The golden files of the source tree (tests/game/*.golden): a committed reference of a table the
// engine builds, one row a line, with blank lines and '#' comments between them. A test compares
// the table with its file, and writes the file again when asked to after a deliberate change.

struct GoldenLine {
    int number; // in the file, for messages
    std::string text;
};

// The rows of the file (relative to the source tree) in order; empty, with the message in error,
// when it cannot be read.
std::vector<GoldenLine> ReadGoldenLines(const std::string& relative, std::string* error);

// Writes the file anew: the header (comment lines, each with its line end), then the rows, one a
// line. False when it cannot be written.
bool WriteGoldenLines(const std::string& relative, const char* header, const std::vector<std::string>& rows);

// Whether KESTLE_WRITE_GOLDEN=1 asks the golden tests to write their files again.
bool GoldenWriteRequested();
