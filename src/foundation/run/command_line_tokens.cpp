/*
 * Scans one token per call and keeps no state: a caller walks a line by passing each result's
 * `next` as the following position, until `found` is false.
 */
#include "foundation/run/command_line_tokens.h"

namespace {
bool IsWhiteSpace(unsigned char c) { return c >= 1 && c <= 32; }
} // namespace

// `position` must not lie past the line's terminator.
CommandLineToken CommandLine_NextToken(const char* line, size_t position, char* token, size_t tokenBytes) {
    CommandLineToken result{position, 0, false};
    if (token != nullptr && tokenBytes > 0) token[0] = '\0';
    if (line == nullptr) return result;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line);
    size_t p = position;
    while (IsWhiteSpace(bytes[p])) ++p;
    if (bytes[p] == 0) {
        result.next = p;
        return result;
    }
    bool quoted = false;
    size_t length = 0;
    for (; bytes[p] != 0 && (quoted || !IsWhiteSpace(bytes[p])); ++p) {
        if (bytes[p] == '"') {
            quoted = !quoted;
            continue;
        }
        // Counting goes on when the buffer is full: "abcdef" with `tokenBytes` 4 stores "abc" and
        // reports length 6, so a caller can detect the cut.
        if (token != nullptr && length + 1 < tokenBytes) token[length] = static_cast<char>(bytes[p]);
        ++length;
    }
    if (token != nullptr && tokenBytes > 0) token[length < tokenBytes ? length : tokenBytes - 1] = '\0';
    result.next = p;
    result.length = length;
    result.found = true;
    return result;
}
