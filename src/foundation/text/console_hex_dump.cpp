#include "foundation/text/console_hex_dump.h"

#include <cctype>
#include <cstdio>
#include <string>

void Console_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length) {
    char piece[16];
    for (int32_t start = 0; start < length; start += 16) {
        const int32_t end = start + 16 < length ? start + 16 : length;
        std::string line;
        snprintf(piece, sizeof piece, "%08x :: ", static_cast<unsigned>(start));
        line += piece;
        for (int32_t i = start; i < end; ++i) {
            snprintf(piece, sizeof piece, " %02x", bytes[i]);
            line += piece;
        }
        line += '\t';
        for (int32_t i = start; i < end; ++i) {
            line += ' ';
            line += isalnum(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
        }
        line += '\n';
        console->Output("%s", line.c_str());
    }
}
