// ToString, and the text form of numbers it writes.
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "script/values/conversions.h"
#include "script/values/ref_string.h"

namespace {

size_t Copy(char* text, const char* word) {
    std::strcpy(text, word);
    return std::strlen(word);
}

} // namespace

// The number is reduced to its digits and a decimal exponent, which are then laid out in one of
// three forms. 1500 is written as "1.5e+03", giving digits "15", n = 2 and k = 4, and ends as
// "1500".
size_t JS_NumberToText(double number, char* text) {
    if (std::isnan(number)) return Copy(text, "NaN");
    if (std::isinf(number)) return Copy(text, number > 0 ? "Infinity" : "-Infinity");
    if (number == 0.0) return Copy(text, "0");

    // The shortest digits that read back to the number, from the scientific form d.ddde±x.
    char scientific[JS_NUMBER_TEXT_BYTES];
    // The sign is dropped here and written separately below. to_chars adds no terminator, but atoi
    // needs one.
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(number),
                                       std::chars_format::scientific);
    *written.ptr = '\0';
    // The shortest form of a double has at most 17 significant digits, so 20 places are enough.
    char digits[20];
    int n = 0;
    const char* p = scientific;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[n++] = *p;
    const int k = std::atoi(p + 1) + 1; // number = 0.d1...dn x 10^k

    char* out = text;
    if (number < 0) *out++ = '-';
    // 1e21 has n = 1 and k = 22, above 21, and turns exponential; 1e20 with k = 21 is still
    // written out in full.
    if (k < -5 || k > n + 20) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<size_t>(n - 1));
            out += n - 1;
        }
        *out++ = 'e';
        *out++ = k - 1 < 0 ? '-' : '+';
        out = std::to_chars(out, out + 8, std::abs(k - 1)).ptr;
    } else if (k > 0) {
        // Zeros pad up to the point and the point appears only if digits remain: "125" with k = 2
        // gives "12.5".
        for (int i = 0; i < n || i < k; ++i) {
            if (i == k) *out++ = '.';
            *out++ = i < n ? digits[i] : '0';
        }
    } else {
        *out++ = '0';
        *out++ = '.';
        // 0.05 has digit "5" and k = -1, so one zero follows the point.
        for (int i = 0; i < -k; ++i) *out++ = '0';
        std::memcpy(out, digits, static_cast<size_t>(n));
        out += n;
    }
    *out = '\0';
    return static_cast<size_t>(out - text);
}

int32_t JS_ToString(RValue* out, const RValue* value) {
    RValue_InitUnset(out);
    char text[JS_NUMBER_TEXT_BYTES];
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
        JS_NumberToText(value->real, text);
        break;
    case KIND_INT32:
    case KIND_REF:
        JS_NumberToText(value->i32, text);
        break;
    case KIND_INT64:
        // Beyond 2^53 the digits are those of the nearest double, not of the exact integer.
        JS_NumberToText(static_cast<double>(value->i64), text);
        break;
    case KIND_STRING:
        RValue_InitUndefined(out);
        RValue_Assign(out, value);
        return 0;
    case KIND_UNDEFINED:
        std::strcpy(text, "undefined");
        break;
    case KIND_NULL:
        std::strcpy(text, "null");
        break;
    case KIND_BOOL:
        std::strcpy(text, value->real != 0.0 ? "true" : "false");
        break;
    case KIND_OBJECT: {
        RValue primitive;
        const int32_t code = F_JS_ToPrimitive(&primitive, value, JS_HINT_STRING);
        // On failure out stays unset and the code goes up to the caller.
        if (code != 0) return code;
        const int32_t converted = JS_ToString(out, &primitive);
        RValue_SetUndefined(&primitive);
        return converted;
    }
    default:
        std::strcpy(text, "[[unknown]]");
        break;
    }
    RValue_InitString(out, text);
    return 0;
}
