/*
 * Converts text and script values to numbers in three layers. The silent text parsers accept a
 * numeric prefix and report failure by returning false. The value converters switch on the kind,
 * use those parsers for strings, and raise a runtime error for what they cannot convert. The
 * argument reader shares the numeric kinds with the double converter but treats strings more
 * strictly, wanting the whole text to be a number.
 */
#include "data/ds/ds_conversions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <strings.h>

#include "script/errors/runtime_error.h"
#include "script/ref_string.h"

bool DsText_TryReal(const char* text, double* value) {
    *value = 0.0;
    if (text == nullptr) return false;
    char* end = nullptr;
    double parsed = std::strtod(text, &end);
    // An end that has not moved means no number was found; "12abc" moves it by two and gives 12.
    if (end == text) return false;
    *value = parsed;
    return true;
}

bool DsText_TryInt64(const char* text, int64_t* value) {
    *value = 0;
    if (text == nullptr) return false;
    char* end = nullptr;
    // strtoll sets errno when a number is out of range, so the caller's errno is put back. Such a
    // text still succeeds, with the nearest 64-bit limit as its value.
    int saved = errno;
    long long parsed = std::strtoll(text, &end, 10);
    errno = saved;
    if (end == text) return false;
    *value = parsed;
    return true;
}

bool DsText_TryBool(const char* text, bool* value) {
    double number;
    // A numeric prefix decides before the words are tried: "0.5" gives false and "0.6" gives true.
    if (DsText_TryReal(text, &number)) {
        *value = number > 0.5;
        return true;
    }
    // A null text also fails the number parse above, so it must be stopped before strcasecmp reads
    // it.
    if (text == nullptr) return false;
    if (strcasecmp(text, "true") == 0) {
        *value = true;
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        *value = false;
        return true;
    }
    return false;
}

namespace {

// The numeric kinds every reader takes as they are: false for any other kind.
bool NumericKind(const RValue* value, double* number) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        *number = value->real;
        return true;
    case KIND_INT32:
    case KIND_REF:
        *number = DsValue_Int32Bits(value);
        return true;
    case KIND_INT64:
        *number = static_cast<double>(value->i64);
        // Above 2^53 a double cannot hold every integer, so large values may be rounded.
        return true;
    default:
        return false;
    }
}

} // namespace

double DsValue_ToReal(const RValue* value) {
    double number;
    if (NumericKind(value, &number)) return number;
    switch (RValue_Kind(value)) {
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        // A string without text counts as 0 and raises no error.
        if (text == nullptr) return 0.0;
        double number;
        if (DsText_TryReal(text, &number)) return number;
        ReportRuntimeError("unable to convert string \"%s\" to number", text);
        return 0.0;
    }
    case KIND_UNSET:
        ReportRuntimeError("REAL argument is unset");
        return 0.0;
    default:
        ReportRuntimeError("REAL argument incorrect type %s", RValue_KindName(value));
        return 0.0;
    }
}

int32_t DsValue_ToInt32(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        double number = value->real;
        // The bounds are exclusive and one beyond the range because the cast truncates:
        // -2147483648.5 still becomes -2147483648. The test is negated so that NaN, which fails
        // both comparisons, also gives INT32_MIN instead of reaching an undefined cast.
        if (!(number > -2147483649.0 && number < 2147483648.0)) return INT32_MIN;
        return static_cast<int32_t>(number);
    }
    case KIND_INT32:
    case KIND_REF:
    case KIND_INT64:
    case KIND_PTR:
        return DsValue_Int32Bits(value);
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        if (text == nullptr) return 0;
        int64_t number;
        // Parsing stops at the first byte that is no decimal digit, so "3.9" gives 3 and "1e3"
        // gives 1, where DsValue_ToReal gives 1000. Only the low 32 bits are kept: "4294967297"
        // gives 1.
        if (DsText_TryInt64(text, &number)) return static_cast<int32_t>(number);
        ReportRuntimeError("unable to convert string \"%s\" to integer", text);
        return 0;
    }
    case KIND_ARRAY:
        ReportRuntimeError("I32 argument is array");
        return 0;
    case KIND_UNDEFINED:
        ReportRuntimeError("I32 argument is undefined");
        return 0;
    case KIND_UNSET:
        ReportRuntimeError("I32 argument is unset");
        return 0;
    default:
        ReportRuntimeError("I32 argument incorrect type %d", static_cast<int>(RValue_Kind(value)));
        return 0;
    }
}

namespace {

// A script number from a text: the whole text, white space around it allowed; NaN otherwise.
double ScriptNumberFromText(const char* text) {
    char* end = nullptr;
    double number = std::strtod(text, &end);
    if (end == text) return NAN;
    while (*end == ' ' || (*end >= '\t' && *end <= '\r')) ++end;
    // Anything but white space after the number spoils it: "12 " gives 12, "12px" gives NaN.
    return *end == 0 ? number : NAN;
}

} // namespace

double DsValue_ReadNumberArgument(const RValue* value, const char* name, int32_t position) {
    double number;
    if (NumericKind(value, &number)) return number;
    switch (RValue_Kind(value)) {
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        // Only the first byte is checked here, so "-5", ".5" and " 5" fall through to the error,
        // while "5x" gives NaN without one.
        if (text != nullptr && *text >= '0' && *text <= '9') return ScriptNumberFromText(text);
        break;
    }
    case KIND_OBJECT:
        // Objects have no number of their own until the runtime's conversions give them one.
        return NAN;
    default:
        break;
    }
    ReportRuntimeError("%s argument %d incorrect type (%s) expecting a Number (CVQR)", name, position,
                       RValue_KindName(value));
    return 0.0;
}
