/*
 * Turns source text into tokens that carry their line and their range in the text, groups them by
 * line, and reads number words. Tokenize makes one pass and stops at the first error, leaving the
 * tokens found so far in the caller's vector. SplitLines relies on the tokens being in text order.
 * ParseInteger takes off the sign and leaves the digits to ParseUnsigned64.
 */
#include "packbuilder/tokenizer.h"

#include <cerrno>
#include <cstdlib>

namespace packbuilder {

namespace {

// A comma counts as white space, so "1,2" gives two words.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

bool Tokenize(std::string_view text, int firstLine, std::vector<Token>* tokens, std::string* error) {
    int line = firstLine;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // This test has to come before IsSpace, which also accepts a newline but would not advance
        // the line number.
        if (c == '\n') {
            ++line;
            ++i;
        } else if (IsSpace(c)) {
            ++i;
        } else if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '{' || c == '}') {
            tokens->push_back(Token{c == '{' ? Token::OPEN : Token::CLOSE, std::string(1, c), line, i, i + 1});
            ++i;
        } else if (c == '"') {
            // The token's range takes in both quotes and the raw escapes: "a\n" covers five
            // characters of source, while its text has two.
            size_t begin = i++;
            std::string value;
            for (;;) {
                // A string can't run over a line end, so every token lies on one line.
                if (i >= text.size() || text[i] == '\n') {
                    *error = "line " + std::to_string(line) + ": the string has no closing quote";
                    return false;
                }
                char d = text[i++];
                if (d == '"') break;
                if (d != '\\') {
                    value += d;
                    continue;
                }
                // At the end of the text this gives a NUL, which matches no case and is reported
                // as an unknown escape.
                char e = i < text.size() ? text[i++] : '\0';
                switch (e) {
                case 'n': value += '\n'; break;
                case 't': value += '\t'; break;
                case 'r': value += '\r'; break;
                case '0': value += '\0'; break;
                case '\\': value += '\\'; break;
                case '"': value += '"'; break;
                case 'x': {
                    // Both digits are checked against the end of the text before they are read;
                    // \x41 gives 4 * 16 + 1 = 65, the letter A.
                    int hi = i < text.size() ? HexDigit(text[i]) : -1;
                    int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        *error = "line " + std::to_string(line) + ": \\x needs two hexadecimal digits";
                        return false;
                    }
                    value += static_cast<char>(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default:
                    *error = "line " + std::to_string(line) + ": unknown escape \\" + std::string(1, e);
                    return false;
                }
            }
            tokens->push_back(Token{Token::STRING, value, line, begin, i});
        } else {
            size_t begin = i;
            // The character that ends a word is left for the next round, so a{b} gives a word, an
            // opening brace, a word and a closing brace. The first character has passed the tests
            // above, so a word takes at least one and the loop moves on.
            while (i < text.size() && !IsSpace(text[i]) && text[i] != '#' && text[i] != '{' && text[i] != '}' &&
                   text[i] != '"') {
                ++i;
            }
            tokens->push_back(Token{Token::WORD, std::string(text.substr(begin, i - begin)), line, begin, i});
        }
    }
    return true;
}

std::vector<std::vector<Token>> SplitLines(const std::vector<Token>& tokens) {
    std::vector<std::vector<Token>> lines;
    for (const Token& t : tokens) {
        // A row is made only when there is a token to put in it, so callers may read line[0]
        // without a check.
        if (lines.empty() || lines.back().back().line != t.line) lines.emplace_back();
        lines.back().push_back(t);
    }
    return lines;
}

bool ParseUnsigned64(std::string_view word, uint64_t* value) {
    // strtoull would accept a sign and negate the value, so signs are refused first.
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    std::string text(word);
    // strtoull sets errno on overflow but doesn't clear it, so an old error would look like a new
    // one.
    errno = 0;
    char* end = nullptr;
    // Other words are read in base 10, so 010 is ten. A bare 0x is too short to count as
    // hexadecimal and fails, because the decimal reading stops at the x.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end != text.c_str() + text.size()) return false;
    *value = v;
    return true;
}

bool ParseInteger(std::string_view word, int64_t min, int64_t max, int64_t* value) {
    bool negative = !word.empty() && word[0] == '-';
    // Only one sign is taken off; in "+-5" the second reaches ParseUnsigned64, which refuses it.
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.remove_prefix(1);
    uint64_t magnitude;
    if (!ParseUnsigned64(word, &magnitude)) return false;
    if (negative) {
        if (magnitude > static_cast<uint64_t>(INT64_MAX) + 1) return false;
        // The magnitude of INT64_MIN is one above INT64_MAX and can't be negated as an int64_t, so
        // that value is picked directly.
        int64_t v = magnitude == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
        if (v < min || v > max) return false;
        *value = v;
        return true;
    }
    // The test against INT64_MAX comes first, so the casts after it keep the value.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) || static_cast<int64_t>(magnitude) > max ||
        static_cast<int64_t>(magnitude) < min) {
        return false;
    }
    *value = static_cast<int64_t>(magnitude);
    return true;
}

// The whole word must be used up, so "1.5x" fails. strtod also takes inf and nan, so a caller that
// needs a range must test for it.
bool ParseReal(std::string_view word, double* value) {
    if (word.empty()) return false;
    std::string text(word);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    *value = v;
    return true;
}

} // namespace packbuilder
