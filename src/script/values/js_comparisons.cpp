// The equalities, the relational comparison, SameValue and IsCallable, with the value predicates
// and text readers they share with the conversions.
#include <cmath>
#include <cstring>

#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/values/conversions.h"
#include "script/values/ref_string.h"

namespace {

bool IsEngineInteger(uint32_t kind) {
    return kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_REF;
}

// Bools are left out on purpose: JS_Equals turns them into numbers in a step of its own, and
// KindsDiffer adds them itself.
bool IsNumeric(uint32_t kind) {
    return kind == KIND_NUMBER || IsEngineInteger(kind);
}

// The numeric value of number, int32, int64, ref and bool values.
double NumericValue(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_INT32:
    case KIND_REF:
        return static_cast<double>(value->i32);
    case KIND_INT64:
        return static_cast<double>(value->i64);
    default:
        // The fallback reads the stored double, which is right for numbers and bools; callers must
        // not pass other kinds.
        return value->real;
    }
}

// Two values of the numeric kinds by value; two int64 exactly.
bool NumbersEqual(const RValue* x, const RValue* y) {
    // As doubles, 9007199254740992 and 9007199254740993 (2^53 and 2^53 + 1) would round to the
    // same value, so two int64 are compared as integers.
    if (RValue_Kind(x) == KIND_INT64 && RValue_Kind(y) == KIND_INT64) return x->i64 == y->i64;
    return NumericValue(x) == NumericValue(y); // NaN is never equal
}

bool TextsEqual(const RValue* x, const RValue* y) {
    const char* a = RValue_GetText(x);
    const char* b = RValue_GetText(y);
    // A null text counts as the empty text, and so equals it.
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

enum class Side { Left, Right };

// Replaces an operand of == by its number or its primitive (numeric hint); a failure is reported
// naming the side.
int32_t ConvertFor(Side side, bool toNumber, const RValue** operand, ScopedValue* slot) {
    // The result is built in a local because *operand may already point into the slot from an
    // earlier pass; the slot can be released only after the conversion has read it.
    RValue converted;
    RValue_InitUndefined(&converted);
    const int32_t code = toNumber ? JS_ToNumber(&converted, *operand, false)
                                  : F_JS_ToPrimitive(&converted, *operand, JS_HINT_NUMBER);
    // Code 2 is a pending script exception and goes up without a report of its own.
    if (code == 1) {
        const char* what = toNumber ? "number" : "primitive";
        if (side == Side::Left) {
            ReportRuntimeError("Failed to convert left-hand-side of == to a %s.", what);
        } else {
            ReportRuntimeError("Failed to convert right-hand-side of == to a %s.", what);
        }
    }
    if (code != 0) return code;
    RValue_SetUndefined(&slot->value);
    // The plain assignment hands the reference over to the slot, whose owner releases it, so
    // converted must not be released as well.
    slot->value = converted;
    *operand = &slot->value;
    return 0;
}

} // namespace

// Each pass either decides the answer or converts one operand and loops with the new kinds. For
// the number 5 against an object whose valueOf gives "5", the first pass makes the object the text
// "5", the second makes that the number 5, and the third finds them equal. The inputs themselves
// are not changed: x and y are redirected to the two scoped slots, which also release the
// temporaries on an early return.
int32_t JS_Equals(double* out, const RValue* x, const RValue* y) {
    *out = 0.0;
    ScopedValue left, right;
    for (;;) {
        const uint32_t a = RValue_Kind(x);
        const uint32_t b = RValue_Kind(y);
        // The engine's integers count as numbers: by value against a number or another integer,
        // and as a number against anything else.
        if (IsEngineInteger(a) || IsEngineInteger(b)) {
            // This also catches an int64 that a conversion produced: the text "0x100000000"
            // becomes one, and then equals the number 4294967296 here.
            if (IsNumeric(a) && IsNumeric(b)) {
                *out = NumbersEqual(x, y) ? 1.0 : 0.0;
                return 0;
            }
            if (IsEngineInteger(a)) {
                RValue_SetUndefined(&left.value);
                left.value.real = NumericValue(x);
                left.value.kind = KIND_NUMBER;
                x = &left.value;
            } else {
                RValue_SetUndefined(&right.value);
                right.value.real = NumericValue(y);
                right.value.kind = KIND_NUMBER;
                y = &right.value;
            }
            continue;
        }
        if (a == b) {
            switch (a) {
            case KIND_UNDEFINED:
            case KIND_NULL:
                *out = 1.0;
                break;
            case KIND_NUMBER:
            case KIND_BOOL:
                *out = x->real == y->real ? 1.0 : 0.0;
                break;
            case KIND_STRING:
                *out = TextsEqual(x, y) ? 1.0 : 0.0;
                break;
            case KIND_OBJECT:
                *out = x->obj == y->obj ? 1.0 : 0.0;
                break;
            // Two values of another kind, such as two arrays, keep the 0.0 set at the start, even
            // when both are the same array.
            default:
                break;
            }
            return 0;
        }
        int32_t code;
        if ((a == KIND_UNDEFINED && b == KIND_NULL) || (a == KIND_NULL && b == KIND_UNDEFINED)) {
            *out = 1.0;
            return 0;
        } else if (a == KIND_NUMBER && b == KIND_STRING) {
            code = ConvertFor(Side::Right, true, &y, &right);
        } else if (a == KIND_STRING && b == KIND_NUMBER) {
            code = ConvertFor(Side::Left, true, &x, &left);
        } else if (a == KIND_BOOL) {
            // Bools become numbers before the objects below are looked at, so true against an
            // object is settled as 1 against its primitive.
            code = ConvertFor(Side::Left, true, &x, &left);
        } else if (b == KIND_BOOL) {
            code = ConvertFor(Side::Right, true, &y, &right);
        } else if ((a == KIND_NUMBER || a == KIND_STRING) && b == KIND_OBJECT) {
            code = ConvertFor(Side::Right, false, &y, &right);
        } else if (a == KIND_OBJECT && (b == KIND_NUMBER || b == KIND_STRING)) {
            code = ConvertFor(Side::Left, false, &x, &left);
        } else {
            // No rule joins these kinds, so they are unequal without an error; undefined against 0
            // ends here.
            return 0;
        }
        if (code != 0) return code;
    }
}

bool JS_StrictEquals(const RValue* x, const RValue* y) {
    const uint32_t kind = RValue_Kind(x);
    // Past this test the kinds are equal or both numeric, so switching on the kind of x alone is
    // enough.
    if (KindsDiffer(kind, RValue_Kind(y))) return false;
    switch (kind) {
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        // Mixed kinds meet here as doubles: int32 1, the number 1.0 and true are equal to one
        // another.
        return NumbersEqual(x, y);
    case KIND_STRING:
        return TextsEqual(x, y);
    case KIND_OBJECT:
        return x->obj == y->obj;
    default:
        return false;
    }
}

int32_t JS_Less(RValue* out, const RValue* x, const RValue* y, bool leftFirst) {
    RValue_InitUndefined(out);
    // The kind is settled up front and the number filled in at the end; the NaN case below changes
    // it to undefined.
    out->kind = KIND_NUMBER;
    ScopedValue px, py;
    // The order matters because valueOf and toString can have side effects. A caller that computes
    // a > b as b < a can pass leftFirst as false, so that a is still converted first.
    int32_t code = leftFirst ? F_JS_ToPrimitive(&px.value, x, JS_HINT_NUMBER) : F_JS_ToPrimitive(&py.value, y, JS_HINT_NUMBER);
    // The second operand is not converted once the first has failed, so no more script runs with
    // an exception pending.
    if (code == 0)
        code = leftFirst ? F_JS_ToPrimitive(&py.value, y, JS_HINT_NUMBER) : F_JS_ToPrimitive(&px.value, x, JS_HINT_NUMBER);
    if (code != 0) {
        if (code == 1) ReportRuntimeError("Comparison failed to convert left argument to primitive value.");
        return code;
    }
    bool less;
    // Two texts compare as texts, so "10" is less than "9"; if either side is a number, both are
    // compared as numbers and 10 is not less than 9.
    if (RValue_Kind(&px.value) == KIND_STRING && RValue_Kind(&py.value) == KIND_STRING) {
        const char* a = RValue_GetText(&px.value);
        const char* b = RValue_GetText(&py.value);
        a = a != nullptr ? a : "";
        b = b != nullptr ? b : "";
        // A text is never less than a text it starts with, and always less than its extensions;
        // other texts order by their first differing code point (not by UTF-16 unit).
        if (std::strncmp(a, b, std::strlen(b)) == 0) {
            less = false;
        } else if (std::strncmp(a, b, std::strlen(a)) == 0) {
            less = true;
        } else {
            Utf8Cursor ca, cb;
            Utf8Cursor_Init(&ca, a);
            Utf8Cursor_Init(&cb, b);
            int32_t left = 0, right = 0;
            while (!Utf8Cursor_AtEnd(&ca) && !Utf8Cursor_AtEnd(&cb)) {
                // Decoding matters for characters beyond U+FFFF: U+FF5E sorts before U+10000 here,
                // whereas by UTF-16 units the surrogate 0xD800 would put the second one first.
                left = Utf8Cursor_GetChar(&ca);
                right = Utf8Cursor_GetChar(&cb);
                if (left != right) break;
            }
            less = left < right;
        }
    } else {
        double nx, ny;
        // Both operands are primitives by now, and for those the conversion always answers 0, so
        // the codes need no check.
        JS_ToDouble(&nx, &px.value);
        JS_ToDouble(&ny, &py.value);
        if (std::isnan(nx) || std::isnan(ny)) {
            out->kind = KIND_UNDEFINED;
            return 0;
        }
        less = nx < ny;
    }
    out->real = less ? 1.0 : 0.0;
    return 0;
}

bool JS_SameValue(const RValue* x, const RValue* y) {
    // The strict equality among values of one kind, bools excepted.
    const uint32_t kind = RValue_Kind(x);
    // The kinds must match exactly, so int32 1 and the number 1 are not the same here although
    // JS_StrictEquals calls them equal.
    return kind == RValue_Kind(y) && kind != KIND_BOOL && JS_StrictEquals(x, y);
}

bool JS_IsCallable(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    // The null test comes first because IsMethodObject reads the object without checking it.
    if (kind == KIND_OBJECT) return value->obj != nullptr && IsMethodObject(value->obj);
    if (kind != KIND_UNSET && !IsPrimitiveKind(value))
        ReportRuntimeError("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
    return false;
}

bool IsMethodObject(const CVObjectBase* object) {
    return object->m_kind == OBJECT_KIND_METHOD;
}

bool IsPrimitiveKind(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL:
    case KIND_REF:
        return true;
    default:
        return false;
    }
}

bool KindsDiffer(uint32_t a, uint32_t b) {
    if (a == b) return false;
    // Bool joins the numeric kinds here, so a bool and an int64 do not differ, while a number and
    // a string do.
    const auto numeric = [](uint32_t kind) { return IsNumeric(kind) || kind == KIND_BOOL; };
    return !(numeric(a) && numeric(b));
}

bool IsAccessorValue(const RValue* value) {
    return RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_ACCESSOR;
}

bool IsDataValue(const RValue* value) {
    return !IsUnsetValue(value) && !IsAccessorValue(value);
}

bool IsUnsetValue(const RValue* value) {
    return RValue_Kind(value) == KIND_UNSET;
}

bool IsNonFinite(double number) {
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    // The mask picks the 11 exponent bits; the sign and fraction are ignored, so both infinities
    // and any NaN match.
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

int32_t RadixDigitValue(int32_t character, int32_t radix) {
    int32_t value = -1;
    if (character >= '0' && character <= '9') {
        value = character - '0';
    } else if (character >= 'a' && character <= 'z') {
        value = character - 'a' + 10;
    } else if (character >= 'A' && character <= 'Z') {
        value = character - 'A' + 10;
    }
    // A digit must be below the radix: 'f' gives 15 in radix 16 but -1 in radix 10. The
    // terminating NUL gives -1 as well, which ends the digit loop in TextToNumber.
    return value >= 0 && value < radix ? value : -1;
}

bool IsRadixDigit(int32_t character, int32_t radix) {
    return RadixDigitValue(character, radix) >= 0;
}

void Utf8Cursor_Init(Utf8Cursor* cursor, const char* text) {
    cursor->start = text;
    cursor->current = text;
    // A null text gets length 0, so the cursor is at its end at once and reads never touch the
    // pointer.
    cursor->length = text != nullptr ? std::strlen(text) : 0;
}

int32_t Utf8Cursor_GetChar(Utf8Cursor* cursor) {
    if (Utf8Cursor_AtEnd(cursor)) return 0;
    const char* p = cursor->current;
    const auto lead = static_cast<uint8_t>(*p);
    // The lead byte tells how many bytes follow. A stray continuation byte (0x80 to 0xBF) counts
    // as a character of its own, with its byte value.
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte. For C3 A9 that is 3, and the loop then
    // makes (3 << 6) | 0x29 = 0xE9.
    int32_t value = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    // At least one byte is passed on each read, so loops that run until the end of the text always
    // finish.
    ++p;
    // A sequence cut short by the end of the text stops there.
    for (int i = 0; i < extra && *p != '\0'; ++i, ++p) value = (value << 6) | (static_cast<uint8_t>(*p) & 0x3F);
    cursor->current = p;
    return value;
}
