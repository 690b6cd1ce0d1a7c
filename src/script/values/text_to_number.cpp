#include "script/values/text_to_number.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <strings.h>

#include "script/errors/runtime_error.h"

namespace {

// The C locale's white space, as the library's conversions skip it.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

const char* SkipSpace(const char* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

// Reads an optional sign; true for '-'.
bool ReadSign(const char** p) {
    if (**p != '+' && **p != '-') return false;
    return *(*p)++ == '-';
}

// A number that from_chars found out of range is either above the largest double or below the
// smallest. Which one follows from the sign of its order of magnitude: significant digits before
// the point count up, zeros right after it count down, and the exponent adds (in the number's
// own radix; 4 bits a hexadecimal digit against a binary exponent).
bool Overflows(const char* digits, const char* end, bool hex) {
    const int64_t step = hex ? 4 : 1;
    const char marker = hex ? 'p' : 'e';
    const char* p = digits;
    int64_t order = 0;
    while (p < end && *p == '0') ++p;
    bool significant = false;
    while (p < end && (hex ? IsHexDigit(*p) : IsDigit(*p))) {
        order += step;
        significant = true;
        ++p;
    }
    if (p < end && *p == '.') {
        ++p;
        while (!significant && p < end && *p == '0') {
            order -= step;
            ++p;
        }
        while (p < end && (hex ? IsHexDigit(*p) : IsDigit(*p))) ++p;
    }
    if (p < end && (*p | 0x20) == marker) {
        ++p;
        bool negative = ReadSign(&p);
        int64_t exponent = 0;
        while (p < end && IsDigit(*p)) {
            if (exponent < (int64_t{1} << 40)) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        order += negative ? -exponent : exponent;
    }
    return order > 0;
}

// Where the number read ends once its exponent is checked: the library's hexadecimal reading takes
// a second sign after the exponent's ("0x1p+-1" as 0.5), which the C library does not; an
// exponent marker without one sign at most and a digit after it ends the number before it.
const char* CheckedEnd(const char* digits, const char* stop, bool hex) {
    if (!hex && !IsDigit(*digits) && *digits != '.') return stop; // "inf", "nan(...)"
    const char marker = hex ? 'p' : 'e';
    for (const char* p = digits; p < stop; ++p) {
        if ((*p | 0x20) != marker) continue;
        const char* q = p + 1;
        if (q < stop && (*q == '+' || *q == '-')) ++q;
        return q < stop && IsDigit(*q) ? stop : p;
    }
    return stop;
}

// Reads the digits of an unsigned integer in a radix; false when there are none. A value past
// 2^64 - 1 saturates there and sets `overflow`.
bool ReadUnsigned(const char** p, int base, uint64_t* magnitude, bool* overflow) {
    const char* end = *p;
    while (base == 16 ? IsHexDigit(*end) : IsDigit(*end)) ++end;
    if (end == *p) return false;
    auto [stop, error] = std::from_chars(*p, end, *magnitude, base);
    *overflow = error == std::errc::result_out_of_range;
    if (*overflow) *magnitude = std::numeric_limits<uint64_t>::max();
    *p = stop;
    return true;
}

size_t ParseSigned(const char* text, int64_t lowest, int64_t highest, int64_t* value) {
    *value = 0;
    if (text == nullptr) return 0;
    const char* p = SkipSpace(text);
    bool negative = ReadSign(&p);
    uint64_t magnitude = 0;
    bool overflow = false;
    if (!ReadUnsigned(&p, 10, &magnitude, &overflow)) return 0;
    if (negative) {
        *value = magnitude >= static_cast<uint64_t>(-(lowest + 1)) + 1 ? lowest : -static_cast<int64_t>(magnitude);
    } else {
        *value = magnitude >= static_cast<uint64_t>(highest) ? highest : static_cast<int64_t>(magnitude);
    }
    return static_cast<size_t>(p - text);
}

bool MatchesWord(const char* text, const char* word) { return strcasecmp(text, word) == 0; }

} // namespace

size_t Text_ParseRealPrefix(const char* text, double* value) {
    *value = 0.0;
    if (text == nullptr) return 0;
    const char* p = SkipSpace(text);
    bool negative = ReadSign(&p);
    // from_chars reads neither a '+' nor a "0x" prefix and would take a second sign, so the sign
    // is read here and the prefix chooses the form.
    const char* end = p + std::strlen(p);
    const char* digits = p;
    std::chars_format format = std::chars_format::general;
    if (p[0] == '0' && (p[1] | 0x20) == 'x' && (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3])))) {
        digits = p + 2;
        format = std::chars_format::hex;
    } else if (!IsDigit(*p) && *p != '.' && (*p | 0x20) != 'i' && (*p | 0x20) != 'n') {
        return 0;
    }
    double parsed = 0.0;
    auto [stop, error] = std::from_chars(digits, end, parsed, format);
    if (error == std::errc::invalid_argument) return 0;
    if (const char* checked = CheckedEnd(digits, stop, format == std::chars_format::hex); checked != stop) {
        auto [again, againError] = std::from_chars(digits, checked, parsed, format);
        stop = again;
        error = againError;
    }
    if (error == std::errc::result_out_of_range)
        parsed = Overflows(digits, stop, format == std::chars_format::hex) ? std::numeric_limits<double>::infinity() : 0.0;
    *value = negative ? -parsed : parsed;
    return static_cast<size_t>(stop - text);
}

size_t Text_ParseInt64Prefix(const char* text, int64_t* value) {
    return ParseSigned(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value);
}

size_t Text_ParseInt32Prefix(const char* text, int32_t* value) {
    int64_t wide = 0;
    size_t read = ParseSigned(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &wide);
    *value = static_cast<int32_t>(wide);
    return read;
}

size_t Text_ParseHexPrefix(const char* text, uint64_t* value) {
    *value = 0;
    if (text == nullptr) return 0;
    const char* p = SkipSpace(text);
    bool negative = ReadSign(&p);
    // "0x" counts as a prefix only when a digit follows; otherwise the "0" alone is read.
    if (p[0] == '0' && (p[1] | 0x20) == 'x' && IsHexDigit(p[2])) p += 2;
    uint64_t magnitude = 0;
    bool overflow = false;
    if (!ReadUnsigned(&p, 16, &magnitude, &overflow)) return 0;
    *value = negative && !overflow ? 0 - magnitude : magnitude;
    return static_cast<size_t>(p - text);
}

double String_ToReal(const char* text, bool report, bool* failed) {
    double value = 0.0;
    *failed = Text_ParseRealPrefix(text, &value) == 0;
    if (*failed && report) ReportRuntimeError("unable to convert string \"%s\" to float", text != nullptr ? text : "");
    return value;
}

int64_t String_ToInt64(const char* text, bool report, bool* failed) {
    int64_t value = 0;
    *failed = Text_ParseInt64Prefix(text, &value) == 0;
    if (*failed && report) ReportRuntimeError("unable to convert string \"%s\" to int64", text != nullptr ? text : "");
    return value;
}

bool String_TryBool(const char* text, bool* value) {
    if (text == nullptr) return false;
    double number = 0.0;
    if (Text_ParseRealPrefix(text, &number) != 0) {
        *value = number > 0.5;
        return true;
    }
    if (MatchesWord(text, "true")) {
        *value = true;
        return true;
    }
    if (MatchesWord(text, "false")) {
        *value = false;
        return true;
    }
    return false;
}

bool String_ToBool(const char* text, bool report, bool* failed) {
    bool value = false;
    *failed = !String_TryBool(text, &value);
    if (*failed && report) ReportRuntimeError("unable to convert string \"%s\" to bool", text != nullptr ? text : "");
    return value;
}

bool String_TryReal(const char* text, double* value) { return Text_ParseRealPrefix(text, value) != 0; }

bool String_TryInt32(const char* text, int32_t* value) { return Text_ParseInt32Prefix(text, value) != 0; }

bool String_TryInt64(const char* text, int64_t* value) { return Text_ParseInt64Prefix(text, value) != 0; }
