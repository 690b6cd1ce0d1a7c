#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace packbuilder {

// The text format and the assembler share one tokenizer: words separated by white space or
// commas, quoted strings with C escapes, '{' and '}' on their own, '#' to the end of the line.
struct Token {
    enum Kind { WORD, STRING, OPEN, CLOSE } kind;
    std::string text; // a string's text after its escapes
    int line;
    size_t begin; // offsets into the tokenized text
    size_t end;
};

bool Tokenize(std::string_view text, int firstLine, std::vector<Token>* tokens, std::string* error);

// Groups tokens by line.
std::vector<std::vector<Token>> SplitLines(const std::vector<Token>& tokens);

// Number words: decimal or 0x hexadecimal integers with an optional sign, and real numbers.
bool ParseInteger(std::string_view word, int64_t min, int64_t max, int64_t* value);
bool ParseUnsigned64(std::string_view word, uint64_t* value);
bool ParseReal(std::string_view word, double* value);

} // namespace packbuilder
