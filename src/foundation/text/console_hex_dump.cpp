/*
 * Turns raw bytes into hexadecimal text for a console, either in rows with offsets and a character
 * column or as a plain run of digit pairs. Both collect text in a local buffer before calling
 * Output.
 */
#include "foundation/text/console_hex_dump.h"

#include <cctype>
#include <cstdio>
#include <string>

void Console_HexDump(tagIConsole* console, const uint8_t* bytes, int32_t length) {
    // The longest piece is the offset: eight digits, four more characters and the terminator, 13
    // bytes.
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

void Console_HexBytes(tagIConsole* console, const uint8_t* bytes, size_t length, size_t perLine) {
    constexpr char kDigits[] = "0123456789abcdef";
    // A byte adds at most four characters: its two digits, the blank and a line end.
    constexpr size_t kMostPerByte = 4;
    char text[kConsoleLineBytes];
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        text[used++] = kDigits[bytes[i] >> 4];
        text[used++] = kDigits[bytes[i] & 0xF];
        text[used++] = ' ';
        // The count runs over the whole input, so a write in between does not shift the line
        // breaks.
        if (perLine != 0 && (i + 1) % perLine == 0) text[used++] = '\n';
        // Goes on while the next byte's four characters and the terminator still fit; the last
        // byte forces the final write.
        if (used + kMostPerByte < sizeof text && i + 1 < length) continue;
        text[used] = '\0';
        console->Output("%s", text);
        used = 0;
    }
}
