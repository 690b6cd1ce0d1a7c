#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// What the exports of tests/libraries/external_test_library.cpp answer, computed here as the
// library computes it: 1 * v(argument 0) + 2 * v(argument 1) + ..., v(number) the number,
// v(text) 1000 * length + the sum of (position + 1) * byte, v(null text) -1; 0.5 without
// arguments.

inline double ExternalTextValue(const char* text) {
    if (text == nullptr) return -1.0;
    const size_t length = std::strlen(text);
    double value = 1000.0 * static_cast<double>(length);
    for (size_t i = 0; i < length; ++i) value += static_cast<double>(i + 1) * static_cast<unsigned char>(text[i]);
    return value;
}

// An argument as the library receives it: a number or a text (null for none).
struct ExternalArgument {
    bool isText;
    double number;
    const char* text;
};

inline double ExternalExpected(const std::vector<ExternalArgument>& arguments) {
    if (arguments.empty()) return 0.5;
    double answer = 0;
    for (size_t a = 0; a < arguments.size(); ++a) {
        const ExternalArgument& argument = arguments[a];
        answer += static_cast<double>(a + 1) * (argument.isText ? ExternalTextValue(argument.text) : argument.number);
    }
    return answer;
}

// The export of a shape: "shape_" + signature code, or "numeric_COUNT_RESULT".
inline std::string ExternalShapeExport(const std::vector<int32_t>& kinds, bool textResult) {
    if (kinds.size() > 4) return "numeric_" + std::to_string(kinds.size()) + (textResult ? "_2" : "_1");
    int64_t code = textResult ? 2 : 1;
    int64_t place = 10;
    for (int32_t kind : kinds) {
        code += place * (kind != 0 ? 2 : 1);
        place *= 10;
    }
    return "shape_" + std::to_string(code);
}
