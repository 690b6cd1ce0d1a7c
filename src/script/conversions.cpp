/*
 * Converts script values to numbers and truth values, and answers sameness and callability, each
 * by a switch on the value's kind. JS_ToNumber sends texts to TextToNumber and objects to
 * DefaultNumberValue, which calls the object's own script methods and hands back a primitive for
 * JS_ToNumber to convert in a second pass. Nonzero codes travel up unchanged, so a pending script
 * exception reaches the caller as 2.
 */
#include "script/conversions.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/object_model.h"
#include "script/ref_string.h"
#include "script/function_object.h"
#include "script/script_ref.h"
#include "script/text_to_number.h"
#include "script/unicode.h"
#include "script/variable_names.h"

namespace {

void SetNumber(RValue* out, double number) {
    out->real = number;
    out->flags = 0;
    out->kind = KIND_NUMBER;
}

// This list serves two callers: DefaultNumberValue accepts a method's answer of these kinds, and
// JS_IsCallable says no to them without a report. A kind added here changes both.
bool IsPrimitiveKind(uint32_t kind) {
    switch (kind) {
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

// One code point at `p` (lead byte decides the length; continuation bytes are not checked, but a
// NUL always ends the text). Returns where the next one starts.
const char* ReadCodePoint(const char* p, int32_t* codePoint) {
    auto lead = static_cast<uint8_t>(*p);
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte, and each continuation byte adds six more:
    // E2 82 AC gives 2, then 0x82, then 0x20AC.
    int32_t value = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    ++p;
    for (int i = 0; i < extra && *p != '\0'; ++i, ++p) value = (value << 6) | (static_cast<uint8_t>(*p) & 0x3F);
    *codePoint = value;
    return p;
}

const char* SkipWhiteSpace(const char* p) {
    while (*p != '\0') {
        int32_t codePoint = 0;
        const char* next = ReadCodePoint(p, &codePoint);
        if (!Unicode_IsWhiteSpace(codePoint)) break;
        p = next;
    }
    return p;
}

int32_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Setting bit 0x20 folds upper case onto lower case: 'F' (0x46) becomes 'f' (0x66) and gives
    // 15.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') return (c | 0x20) - 'a' + 10;
    return -1;
}

void TextToNumber(RValue* out, const char* text, bool int64Result) {
    // Starting from 0 lets null and blank texts return at once. It also clears the flags for the
    // int64 branch below, which writes just the value and the kind.
    SetNumber(out, 0.0);
    if (text == nullptr) return;
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') return;
    if (p[0] == '0' && (p[1] | 0x20) == 'x') {
        p += 2;
        // At least one digit is required: without this test a bare "0x" would fall through the
        // digit loop and come out as 0.
        if (HexDigitValue(*p) < 0) {
            SetNumber(out, JS_TextNaN());
            return;
        }
        // Accumulating unsigned keeps overflow well defined: past sixteen significant digits the
        // oldest ones are shifted out at the top.
        uint64_t accumulated = 0;
        for (int32_t digit; (digit = HexDigitValue(*p)) >= 0; ++p) accumulated = accumulated * 16 + static_cast<uint64_t>(digit);
        auto value = static_cast<int64_t>(accumulated);
        // "0x7FFFFFFF" still fits and becomes the number 2147483647, while "0x80000000" is one
        // past the range and becomes an int64. With int64Result set, both are int64.
        if (!int64Result && value >= INT32_MIN && value <= INT32_MAX) {
            SetNumber(out, static_cast<double>(value));
        } else {
            out->i64 = value;
            out->kind = KIND_INT64;
        }
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        SetNumber(out, HUGE_VAL);
        p += 8;
    } else if ((p[0] == '-' || p[0] == '+') && std::strncmp(p + 1, "Infinity", 8) == 0) {
        SetNumber(out, p[0] == '-' ? -HUGE_VAL : HUGE_VAL);
        p += 9;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        double number = 0.0;
        // The parser answers how many characters it took, which leaves p at the first one that is
        // not part of the number.
        p += Text_ParseRealPrefix(p, &number);
        SetNumber(out, number);
    }
    // This check covers all the branches above. "12 " stays 12, "0x1G" loses its value to NaN, and
    // "abc", which no branch took, still has p on its first letter and so becomes NaN too.
    if (*SkipWhiteSpace(p) != '\0') SetNumber(out, JS_TextNaN());
}

// The default-value step with the numeric hint: "valueOf", then "toString"; the first that is a
// method and answers a primitive gives it. Accessor members are passed over until accessor pairs
// can be called.
int32_t DefaultNumberValue(CVObjectBase* object, RValue* out) {
    // The methods called below run script code, so the object is rooted for as long as this
    // function still uses it.
    GCRootScope root(object);
    for (const char* name : {"valueOf", "toString"}) {
        int32_t id = Variable_FindId(name);
        const RValue* member = id >= 0 ? Object_FindInheritedSlot(object, id) : nullptr;
        // A missing member, or one that is not a method, is no failure; the loop just goes on to
        // the next name.
        if (member == nullptr || member->kind != KIND_OBJECT || member->obj == nullptr ||
            member->obj->m_kind != OBJECT_KIND_METHOD)
            continue;
        auto* function = dynamic_cast<CScriptRef*>(member->obj);
        if (function == nullptr) continue;
        RValue result;
        RValue_InitUndefined(&result);
        if (Call_ScriptRef(object, object, &result, function, 0, nullptr) == 2) {
            RValue_SetUndefined(&result);
            return 2;
        }
        // An answer that is not primitive is released below and the next name gets its turn. Code
        // 1 is reached when neither name gave a primitive.
        if (IsPrimitiveKind(RValue_Kind(&result))) {
            *out = result; // the reference moves to out
            return 0;
        }
        RValue_SetUndefined(&result);
    }
    return 1;
}

} // namespace

double JS_TextNaN() {
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double nan;
    // Copying the bytes gives exactly this bit pattern without breaking the aliasing rules, as a
    // pointer cast would.
    std::memcpy(&nan, &bits, sizeof nan);
    return nan;
}

int32_t JS_ToNumber(RValue* out, const RValue* value, bool int64Result) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    // A bool keeps its value in the same real field as a number, so both are read alike.
    case KIND_BOOL:
        SetNumber(out, value->real);
        return 0;
    case KIND_INT32:
    case KIND_REF:
        SetNumber(out, static_cast<double>(value->i32));
        return 0;
    case KIND_INT64:
        SetNumber(out, static_cast<double>(value->i64));
        return 0;
    case KIND_NULL:
    case KIND_UNDEFINED:
        SetNumber(out, 0.0);
        return 0;
    case KIND_STRING:
        TextToNumber(out, RValue_GetText(value), int64Result);
        return 0;
    case KIND_OBJECT: {
        if (value->obj == nullptr) {
            SetNumber(out, 0.0);
            return 0;
        }
        RValue primitive;
        RValue_InitUndefined(&primitive);
        int32_t code = DefaultNumberValue(value->obj, &primitive);
        // On failure or a pending exception out has not been written, and primitive is still
        // undefined, so there is nothing to release.
        if (code != 0) return code;
        // The primitive is never an object, so the recursion goes one level deep. Because false is
        // passed, a hexadecimal text given by a method becomes an int64 just when it leaves the
        // 32-bit range, whatever the caller asked for.
        code = JS_ToNumber(out, &primitive, false);
        RValue_SetUndefined(&primitive);
        return code;
    }
    default:
        return 0;
    }
}

bool JS_ToBoolean(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    switch (kind) {
    case KIND_NUMBER:
        // NaN compares unequal to 0, so without its own test it would count as true.
        return value->real != 0.0 && !std::isnan(value->real);
    case KIND_INT32:
    case KIND_REF:
        return value->i32 != 0;
    case KIND_INT64:
        return value->i64 != 0;
    case KIND_STRING:
        return value->str != nullptr && value->str->length > 0;
    case KIND_BOOL:
        return value->real != 0.0;
    case KIND_OBJECT:
        return true;
    case KIND_UNDEFINED:
    case KIND_NULL:
        return false;
    default:
        ReportRuntimeError("unhandled type (%d) for JS_ToBoolean", static_cast<int>(kind));
        return false;
    }
}

namespace {

// The numeric value of a kind SameValue compares as a number.
double NumericValue(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_INT32:
    case KIND_REF:
        return static_cast<double>(value->i32);
    case KIND_INT64:
        return static_cast<double>(value->i64);
    default:
        return value->real;
    }
}

} // namespace

bool JS_SameValue(const RValue* x, const RValue* y) {
    const uint32_t kind = RValue_Kind(x);
    // Kinds are compared before values, so the number 1 and the int32 1 are not the same.
    if (kind != RValue_Kind(y)) return false;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_REF:
        return NumericValue(x) == NumericValue(y);
    case KIND_STRING: {
        const char* a = RValue_GetText(x);
        const char* b = RValue_GetText(y);
        // A null text matches just another null text, not an empty one. The test also keeps null
        // away from strcmp.
        if (a == nullptr || b == nullptr) return a == b;
        return std::strcmp(a, b) == 0;
    }
    case KIND_UNDEFINED:
    case KIND_NULL:
        return true;
    case KIND_OBJECT:
        return x->obj == y->obj;
    default:
        return false;
    }
}

bool JS_IsCallable(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    switch (kind) {
    case KIND_OBJECT:
        return value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_METHOD;
    case KIND_UNSET:
        return false;
    default:
        // The primitive kinds are an ordinary no; what remains, such as an array, is reported
        // first and then answered the same way.
        if (!IsPrimitiveKind(kind)) ReportRuntimeError("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
        return false;
    }
}
