/*
 * Turns script values into primitives, numbers, booleans and integers by ECMAScript-like rules,
 * with the engine's own integer kinds counted as numbers. An object other than a game instance is
 * first reduced by F_JS_ToPrimitive, which has JS_DefaultValue call its valueOf or toString, and
 * the primitive then goes through JS_ToNumber. JS_ToDouble wraps JS_ToNumber and is the base of
 * the 32-bit and whole-number conversions. Because these steps can run script code, a nonzero code
 * must be checked before the output is used.
 */
#include "script/values/conversions.h"

#include <cmath>
#include <cstring>

#include "script/calls/instance_seam.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/gc/object_base.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"
#include "script/structs/object_model.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_string.h"
#include "script/values/text_to_number.h"
#include "script/values/unicode.h"

namespace {

const char* SkipWhiteSpace(const char* p) {
    Utf8Cursor cursor;
    Utf8Cursor_Init(&cursor, p);
    while (!Utf8Cursor_AtEnd(&cursor)) {
        // The cursor moves past a character as it reads it, so the position is saved first and the
        // first non-blank character is not swallowed.
        const char* before = cursor.current;
        if (!Unicode_IsWhiteSpace(Utf8Cursor_GetChar(&cursor))) return before;
    }
    return cursor.current;
}

// Each branch moves p past what it understood, and the last line then demands that only white
// space is left. A null or blank text returns early with the 0 set here.
void TextToNumber(RValue* out, const char* text, bool int64Result) {
    *out = RValue_Number(0.0);
    if (text == nullptr) return;
    const char* p = SkipWhiteSpace(text);
    if (*p == '\0') return;
    // Setting bit 0x20 folds 'X' to 'x', so both "0x1F" and "0X1F" are taken as 31.
    if (p[0] == '0' && (p[1] | 0x20) == 'x') {
        p += 2;
        // A bare "0x" has no digits and is NaN, not 0.
        if (!IsRadixDigit(static_cast<uint8_t>(*p), 16)) {
            *out = RValue_Number(JS_TextNaN());
            return;
        }
        // 64-bit arithmetic: more than sixteen digits wrap around.
        uint64_t accumulated = 0;
        for (int32_t digit; (digit = RadixDigitValue(static_cast<uint8_t>(*p), 16)) >= 0; ++p)
            accumulated = accumulated * 16 + static_cast<uint64_t>(digit);
        auto value = static_cast<int64_t>(accumulated);
        // "0x7FFFFFFF" still fits 32 bits and becomes a number, while "0x80000000" is 2147483648
        // and becomes an int64. With int64Result set, even "0x10" gives an int64.
        if (!int64Result && value >= INT32_MIN && value <= INT32_MAX) {
            *out = RValue_Number(static_cast<double>(value));
        } else {
            out->i64 = value;
            out->flags = 0;
            out->kind = KIND_INT64;
        }
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        *out = RValue_Number(HUGE_VAL);
        p += 8;
    } else if ((p[0] == '-' || p[0] == '+') && std::strncmp(p + 1, "Infinity", 8) == 0) {
        *out = RValue_Number(p[0] == '-' ? -HUGE_VAL : HUGE_VAL);
        p += 9;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        double number = 0.0;
        // The parser answers how many characters it used: for "12abc" that is 2, and the leftover
        // "abc" makes the result NaN below.
        p += Text_ParseRealPrefix(p, &number);
        *out = RValue_Number(number);
    }
    // A text that matched no branch, such as "abc", has not moved p, so it also ends as NaN here.
    if (*SkipWhiteSpace(p) != '\0') *out = RValue_Number(JS_TextNaN());
}

} // namespace

double JS_TextNaN() {
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double nan;
    // Copying the bytes keeps this exact bit pattern, which a NaN from the library need not have.
    std::memcpy(&nan, &bits, sizeof nan);
    return nan;
}

int32_t JS_DefaultValue(CVObjectBase* object, RValue* out, int32_t hint) {
    GCRootScope root(object);
    bool textFirst;
    if (hint == JS_HINT_STRING) {
        textFirst = true;
    } else if (hint == KIND_NUMBER || hint == KIND_INT32 || hint == KIND_INT64) {
        textFirst = false;
    } else {
        // With no hint, a "Date" object is asked for its text first and any other object for its
        // value first.
        textFirst = object->m_className != nullptr && std::strcmp(object->m_className, "Date") == 0;
    }
    const char* const order[2] = {textFirst ? "toString" : "valueOf", textFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        // Through the prototype chain, an accessor read by its getter; unset when absent. A name
        // no script or object has used yet is no member of anything (and the lookup would add it).
        if (Variable_FindId(name) < 0) continue;
        RValue member;
        JS_GetValue(object, &member, name);
        const uint32_t kind = RValue_Kind(&member);
        if (kind == KIND_OBJECT && member.obj != nullptr && member.obj->m_kind == OBJECT_KIND_METHOD) {
            auto* function = dynamic_cast<CScriptRef*>(member.obj);
            // The member's reference keeps the function alive through the call.
            RValue result;
            RValue_InitUndefined(&result);
            // A throw or an error inside the method comes back only while errors are captured:
            // an exception left pending, or the captured error, means the method gave no value.
            const bool pendingBefore = Exception_IsPending();
            const bool errorBefore = ErrorPendingFlag;
            const int32_t code = function != nullptr ? Call_ScriptRef(object, object, &result, function, 0, nullptr) : 0;
            RValue_SetUndefined(&member);
            const bool raised =
                (!pendingBefore && Exception_IsPending()) || (ErrorCaptureFlag && !errorBefore && ErrorPendingFlag);
            if (code == 2 || raised) {
                RValue_SetUndefined(&result);
                return 2;
            }
            if (IsPrimitiveKind(&result)) {
                *out = result; // the reference moves to out
                return 0;
            }
            // The method answered an object or another non-primitive, so its result is released
            // and the next name is tried.
            RValue_SetUndefined(&result);
            continue;
        }
        // Unset and primitive members are passed over silently; other kinds, such as an array, are
        // reported before the search goes on.
        if (kind != KIND_OBJECT && kind != KIND_UNSET && !IsPrimitiveKind(&member))
            ReportRuntimeError("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
        RValue_SetUndefined(&member);
    }
    return 1;
}

int32_t F_JS_ToPrimitive(RValue* out, const RValue* value, int32_t hint) {
    RValue_InitUndefined(out);
    const uint32_t kind = RValue_Kind(value);
    if (IsPrimitiveKind(value)) {
        RValue_Assign(out, value);
        return 0;
    }
    if (kind == KIND_OBJECT) {
        if (value->obj == nullptr) {
            // There is no object to ask: the value stands for null.
            out->kind = KIND_NULL;
            return 0;
        }
        return JS_DefaultValue(value->obj, out, hint);
    }
    ReportRuntimeError("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(kind));
    return 1;
}

int32_t JS_ToNumber(RValue* out, const RValue* value, bool int64Result) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        *out = RValue_Number(value->real);
        return 0;
    case KIND_INT32:
    case KIND_REF:
        *out = RValue_Number(static_cast<double>(value->i32));
        return 0;
    case KIND_INT64:
        *out = RValue_Number(static_cast<double>(value->i64));
        return 0;
    case KIND_NULL:
    case KIND_UNDEFINED:
        *out = RValue_Number(0.0);
        return 0;
    case KIND_STRING:
        TextToNumber(out, RValue_GetText(value), int64Result);
        return 0;
    case KIND_OBJECT: {
        if (value->obj == nullptr) {
            *out = RValue_Number(0.0);
            return 0;
        }
        // Instances are answered by id before ToPrimitive is tried, so no valueOf or toString of
        // theirs is called for a number.
        if (value->obj->m_kind == OBJECT_KIND_INSTANCE) {
            *out = RValue_Number(static_cast<double>(Instances().idOf(value->obj)));
            return 0;
        }
        RValue primitive;
        const int32_t code = F_JS_ToPrimitive(&primitive, value, JS_HINT_NUMBER);
        // On failure nothing was stored in primitive, so there is nothing to release, and out
        // keeps what it held.
        if (code != 0) return code;
        // This recurses one level at most, because a successful ToPrimitive always leaves a
        // primitive kind. The int64Result flag is not passed on, so an object whose valueOf gives
        // "0x10" converts to the number 16.
        const int32_t converted = JS_ToNumber(out, &primitive, false);
        RValue_SetUndefined(&primitive);
        return converted;
    }
    default:
        return 0;
    }
}

int32_t JS_ToDouble(double* out, const RValue* value) {
    RValue number;
    // JS_ToNumber leaves its output untouched for kinds without a number, so this preset NaN is
    // what the caller gets for an array.
    number.real = std::nan("");
    number.kind = KIND_NUMBER;
    const int32_t code = JS_ToNumber(&number, value, false);
    *out = RValue_Kind(&number) == KIND_INT64 ? static_cast<double>(number.i64) : number.real;
    return code;
}

bool JS_ToBoolean(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    switch (kind) {
    case KIND_NUMBER:
        // NaN compares unequal to 0.0 and would count as true without the second test.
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

// The low 32 bits of the value truncated toward zero to 64 bits (magnitudes of 2^63 and more
// truncate to the 64-bit minimum, whose low bits are 0); NaN, infinities and zeros give 0.
uint32_t Low32Bits(double number) {
    if (IsNonFinite(number) || number == 0.0) return 0;
    const double whole = std::trunc(number);
    // Casting a double outside the int64 range is undefined in C++, so such values are answered
    // before the cast. Leaving out exactly -2^63 changes nothing, as its low 32 bits are 0 too.
    if (!(whole > -9223372036854775808.0 && whole < 9223372036854775808.0)) return 0;
    // Going through int64 wraps modulo 2^32: 4294967301.0 (2^32 + 5) gives 5, and -1.0 gives
    // 0xFFFFFFFF, which JS_NumberToInt32 reads as -1 and JS_NumberToUint32 as 4294967295.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)));
}

} // namespace

int32_t JS_NumberToInt32(double number) {
    return static_cast<int32_t>(Low32Bits(number));
}

uint32_t JS_NumberToUint32(double number) {
    return Low32Bits(number);
}

namespace {

// On a failed conversion the code is handed up and out is not written.
int32_t ToWord(RValue* out, const RValue* value, bool isSigned) {
    double number;
    const int32_t code = JS_ToDouble(&number, value);
    if (code != 0) return code;
    *out = RValue_Number(isSigned ? static_cast<double>(JS_NumberToInt32(number)) : JS_NumberToUint32(number));
    return 0;
}

} // namespace

int32_t JS_ToInt32(RValue* out, const RValue* value) {
    return ToWord(out, value, true);
}

int32_t JS_ToUint32(RValue* out, const RValue* value) {
    return ToWord(out, value, false);
}

double JS_ToInteger(const RValue* value) {
    double number;
    // A failed conversion and NaN both give 0.0, so the caller cannot tell them from a real zero.
    if (JS_ToDouble(&number, value) != 0 || std::isnan(number)) return 0.0;
    if (std::isinf(number) || number == 0.0) return number;
    return std::trunc(number);
}
