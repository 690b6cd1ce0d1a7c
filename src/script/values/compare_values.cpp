#include "script/values/compare_values.h"

#include <cmath>
#include <cstring>

#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "script/values/text_to_number.h"

namespace {

enum Group {
    GROUP_NUMBER, // number (0)
    GROUP_BOOL,   // bool (13): a double 0 or 1
    GROUP_INT32,  // int32 (7)
    GROUP_REF,    // ref (15): a 32-bit integer in arithmetic, its 64-bit payload against another ref
    GROUP_INT64,  // int64 (10)
    GROUP_STRING,
    GROUP_ARRAY,
    GROUP_POINTER,
    GROUP_UNDEFINED,
    GROUP_OBJECT,
    GROUP_UNSET,
    GROUP_OTHER,
};

Group GroupOf(uint32_t kind) {
    switch (kind) {
    case KIND_NUMBER: return GROUP_NUMBER;
    case KIND_BOOL: return GROUP_BOOL;
    case KIND_INT32: return GROUP_INT32;
    case KIND_REF: return GROUP_REF;
    case KIND_INT64: return GROUP_INT64;
    case KIND_STRING: return GROUP_STRING;
    case KIND_ARRAY: return GROUP_ARRAY;
    case KIND_PTR: return GROUP_POINTER;
    case KIND_UNDEFINED: return GROUP_UNDEFINED;
    case KIND_OBJECT: return GROUP_OBJECT;
    case KIND_UNSET: return GROUP_UNSET;
    default: return GROUP_OTHER;
    }
}

bool IsDouble(Group g) { return g == GROUP_NUMBER || g == GROUP_BOOL; }
bool IsInt32(Group g) { return g == GROUP_INT32 || g == GROUP_REF; }
// The kinds that meet arrays, undefined and unset in the table's "scalar" rows.
bool IsScalar(Group g) {
    return g == GROUP_NUMBER || g == GROUP_OBJECT || g == GROUP_INT32 || g == GROUP_INT64 || g == GROUP_BOOL ||
           g == GROUP_REF;
}

int32_t Sign(double d) { return d < 0 ? -1 : 1; }

int32_t WithinEpsilon(double d, double epsilon) { return std::fabs(d) <= epsilon ? 0 : Sign(d); }

// The exact order of two integers. A plain subtraction would wrap for operands far apart (the
// smallest 32-bit integer would compare above 1), which no sort can work with.
int32_t CompareIntegers(int64_t left, int64_t right) { return left < right ? -1 : (left > right ? 1 : 0); }

// Refs count by their low 32 bits, as 32-bit integers do.
int64_t Int32Of(const RValue* value) { return value->i32; }
// A bool's double truncated toward zero, as the integer rows take it.
int64_t BoolAsInteger(const RValue* value) {
    double d = value->real;
    if (!(d > -9.2e18 && d < 9.2e18)) return 0;
    return static_cast<int64_t>(d);
}

const char* TextOf(const RValue* value) { return RValue_GetText(value); }

// Conversions of a string operand with the runtime's own text rules; false when the text holds no
// number (after the conversion's own error when reporting).
bool StringReal(const RValue* value, bool report, double* out) {
    bool failed = false;
    *out = String_ToReal(TextOf(value), report, &failed);
    return !failed;
}

bool StringInt64(const RValue* value, bool report, int64_t* out) {
    bool failed = false;
    *out = String_ToInt64(TextOf(value), report, &failed);
    return !failed;
}

bool StringBool(const RValue* value, bool report, int64_t* out) {
    bool failed = false;
    *out = String_ToBool(TextOf(value), report, &failed) ? 1 : 0;
    return !failed;
}

// A number against a parsed text, with no tolerance: a difference that is not a number is 1, two
// equal infinities are equal.
int32_t CompareExact(double left, double right) {
    double d = left - right;
    if (std::isnan(d)) return std::isinf(left) && std::isinf(right) ? 0 : 1;
    return d == 0 ? 0 : Sign(d);
}

int32_t CompareStrings(const RValue* left, const RValue* right) {
    const char* a = TextOf(left);
    const char* b = TextOf(right);
    // A string with no text equals the empty text and stands above every other text, on either side.
    if (a == nullptr || b == nullptr) {
        const char* other = a == nullptr ? b : a;
        return other == nullptr || *other == 0 ? 0 : 1;
    }
    int c = std::strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t CompareAddresses(const void* left, const void* right) {
    auto a = reinterpret_cast<uintptr_t>(left);
    auto b = reinterpret_cast<uintptr_t>(right);
    if (a == b) return 0;
    return a < b ? 1 : -1;
}

} // namespace

int32_t CompareValues(const RValue* left, const RValue* right, double epsilon, bool report) {
    Group l = GroupOf(RValue_Kind(left));
    Group r = GroupOf(RValue_Kind(right));

    if (IsDouble(l) && IsDouble(r)) {
        double d = left->real - right->real;
        if (std::isnan(d)) {
            if (std::isinf(left->real) && std::isinf(right->real)) return 0;
            d = 2 * epsilon;
        }
        return WithinEpsilon(d, epsilon);
    }
    if ((l == GROUP_NUMBER && IsInt32(r)) || (IsInt32(l) && r == GROUP_NUMBER)) {
        float a = l == GROUP_NUMBER ? static_cast<float>(left->real) : static_cast<float>(Int32Of(left));
        float b = r == GROUP_NUMBER ? static_cast<float>(right->real) : static_cast<float>(Int32Of(right));
        float d = a - b;
        return std::fabs(static_cast<double>(d)) <= epsilon ? 0 : (d < 0 ? -1 : 1);
    }
    if (l == GROUP_NUMBER && r == GROUP_INT64) return WithinEpsilon(left->real - static_cast<double>(right->i64), epsilon);
    if (l == GROUP_INT64 && r == GROUP_NUMBER) return WithinEpsilon(static_cast<double>(left->i64) - right->real, epsilon);
    if (l == GROUP_INT32 && r == GROUP_INT32) return CompareIntegers(Int32Of(left), Int32Of(right));
    if (IsInt32(l) && r == GROUP_INT64) return CompareIntegers(Int32Of(left), right->i64);
    if (l == GROUP_INT64 && (IsInt32(r) || r == GROUP_INT64))
        return CompareIntegers(left->i64, r == GROUP_INT64 ? right->i64 : Int32Of(right));
    if (l == GROUP_REF && r == GROUP_REF) return CompareIntegers(left->i64, right->i64);
    if (l == GROUP_BOOL && IsInt32(r)) return CompareIntegers(BoolAsInteger(left), Int32Of(right));
    if (IsInt32(l) && r == GROUP_BOOL) return CompareIntegers(Int32Of(left), BoolAsInteger(right));
    if (l == GROUP_BOOL && r == GROUP_INT64) return CompareIntegers(BoolAsInteger(left), right->i64);
    if (l == GROUP_INT64 && r == GROUP_BOOL) return CompareIntegers(left->i64, BoolAsInteger(right));

    if (l == GROUP_STRING || r == GROUP_STRING) {
        if (l == GROUP_STRING && r == GROUP_STRING) return CompareStrings(left, right);
        bool stringLeft = l == GROUP_STRING;
        const RValue* text = stringLeft ? left : right;
        const RValue* other = stringLeft ? right : left;
        Group o = stringLeft ? r : l;
        if (o == GROUP_NUMBER) {
            double parsed;
            if (!StringReal(text, report, &parsed)) return 1;
            return stringLeft ? CompareExact(parsed, other->real) : CompareExact(other->real, parsed);
        }
        if (IsInt32(o) || o == GROUP_INT64 || o == GROUP_BOOL) {
            int64_t parsed;
            bool ok = o == GROUP_BOOL ? StringBool(text, report, &parsed) : StringInt64(text, report, &parsed);
            if (!ok) return 1;
            int64_t value = o == GROUP_INT64 ? other->i64 : (o == GROUP_BOOL ? BoolAsInteger(other) : Int32Of(other));
            return stringLeft ? CompareIntegers(parsed, value) : CompareIntegers(value, parsed);
        }
        // Any other partner falls through to the unset and default rows.
    }

    if (l == GROUP_ARRAY && r == GROUP_ARRAY) return left->arr == right->arr ? 0 : 1;
    if (l == GROUP_ARRAY && r == GROUP_UNDEFINED) return left->arr != nullptr ? 1 : 0;
    if (l == GROUP_UNDEFINED && r == GROUP_ARRAY) return right->arr != nullptr ? 1 : 0;
    if ((l == GROUP_ARRAY && IsScalar(r)) || (IsScalar(l) && r == GROUP_ARRAY)) {
        if (report) ReportRuntimeError("Illegal array use");
        return 1;
    }
    if (l == GROUP_UNDEFINED && r == GROUP_UNDEFINED) return 0;
    if ((l == GROUP_UNDEFINED && IsScalar(r)) || (IsScalar(l) && r == GROUP_UNDEFINED)) return -2;
    if (l == GROUP_POINTER && r == GROUP_POINTER) return CompareAddresses(left->ptr, right->ptr);
    if (l == GROUP_OBJECT && r == GROUP_OBJECT) return CompareAddresses(left->obj, right->obj);
    bool unsetPartner = IsScalar(r) || r == GROUP_ARRAY || r == GROUP_UNSET;
    bool unsetPartnerLeft = IsScalar(l) || l == GROUP_ARRAY;
    if ((l == GROUP_UNSET && unsetPartner) || (r == GROUP_UNSET && unsetPartnerLeft)) {
        ReportRuntimeError("Cannot compare unset variables");
        return 0;
    }
    return l == GROUP_NUMBER ? -1 : 1;
}
