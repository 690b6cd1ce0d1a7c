/*
 * Reads argument i of a built-in as the C++ type the routine needs. Each reader goes by the
 * value's kind and answers the direct kinds at once; the numeric ones turn a struct, or text
 * starting with a digit, into a number through ToNumber and then read that number again. A kind
 * that does not fit is reported through ReportType, and the reader still returns a fallback such
 * as 0, false, null or empty text. No reader checks i against the argument count, so callers must
 * do that first.
 */
#include "script/builtins/argument_readers.h"

#include <cstring>

#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/values/conversions.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_string.h"
#include "script/values/scratch_arena.h"
#include "script/values/value_text.h"

namespace {

// The formats take the same three values in this order: built-in name, argument number, kind name.
// The number counts from 1, so index 0 is reported as argument 1.
void ReportType(const char* format, int32_t i, const RValue* value) {
    ReportRuntimeError(format, CurrentBuiltinName, i + 1, RValue_KindName(value));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A string whose first byte is a decimal digit.
bool IsNumericText(const RValue* value) {
    // The first byte alone decides: "12abc" passes, while " 12", "-5" and ".5" do not. Empty text
    // fails on its terminator.
    const char* text = RValue_GetText(value);
    return text != nullptr && IsDigit(text[0]);
}

// The number a numeric text or a struct stands for; false when it has none.
bool ToNumber(const RValue* value, RValue* number, bool int64Result) {
    // Starts undefined, so a conversion that reports success without giving a value still counts
    // as none.
    RValue_InitUndefined(number);
    return JS_ToNumber(number, value, int64Result) == 0 && RValue_Kind(number) != KIND_UNDEFINED;
}

// Whether a kind is one the numeric readers convert before reading again.
bool Converts(const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    return kind == KIND_OBJECT || (kind == KIND_STRING && IsNumericText(value));
}

// Wraps instead of clamping: 4294967297 gives 1.
int32_t Low32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

} // namespace

bool ArgGetBool(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
        // 0.5 is false and 0.6 is true, whereas a KIND_BOOL needs only to differ from 0.
        return value->real > 0.5;
    case KIND_BOOL:
        return value->real != 0.0;
    case KIND_INT32:
    case KIND_REF:
        // Negative integers are false, so -1 reads false.
        return value->i32 > 0;
    case KIND_INT64:
        return value->i64 > 0;
    case KIND_OBJECT:
    case KIND_PTR:
        return value->ptr != nullptr;
    case KIND_UNDEFINED:
        return false;
    default:
        // Text ends here, even "1", because this reader converts nothing.
        ReportType("%s argument %d incorrect type (%s) expecting a Boolean (CVQB)", i, value);
        return false;
    }
}

float ArgGetFloatOfOther(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return static_cast<float>(value->real);
    case KIND_INT32:
    case KIND_REF:
        return static_cast<float>(value->i32);
    case KIND_INT64:
        return static_cast<float>(value->i64);
    default: {
        const char* text = RValue_GetText(value);
        // Text with a minus before a digit is taken by this reader alone: "-3" is converted here
        // but reported by ArgGetReal. text[1] is read only after text[0] matched, so it is at
        // worst the terminator.
        bool negativeText = RValue_Kind(value) == KIND_STRING && text != nullptr && text[0] == '-' && IsDigit(text[1]);
        RValue number;
        // The converted number stands alone, so it is read again as index 0.
        if ((Converts(value) || negativeText) && ToNumber(value, &number, false)) return ArgGetFloat(&number, 0);
        ReportType("%s argument %d incorrect type (%s) expecting a Number (CVQF)", i, value);
        return 0.0f;
    }
    }
}

int32_t ArgGetInt32OfOther(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // Goes through 64 bits and keeps the low 32, so 4294967297.0 reads 1. The fraction is cut
        // towards zero: -2.7 reads -2.
        return Low32(TruncateToInt64(value->real));
    case KIND_INT32:
    case KIND_REF:
        return value->i32;
    case KIND_INT64:
        return Low32(value->i64);
    default: {
        RValue number;
        if (Converts(value) && ToNumber(value, &number, false)) return ArgGetInt32(&number, 0);
        ReportType("%s argument %d incorrect type (%s) expecting a Number (CVQI32)", i, value);
        return 0;
    }
    }
}

int64_t ArgGetInt64(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return TruncateToInt64(value->real);
    case KIND_INT32:
    case KIND_REF:
        return value->i32;
    case KIND_INT64:
        return value->i64;
    default: {
        RValue number;
        // Passes true for int64Result, where the other numeric readers pass false.
        if (Converts(value) && ToNumber(value, &number, true)) return ArgGetInt64(&number, 0);
        ReportType("%s argument %d incorrect type (%s) expecting a Number", i, value);
        return 0;
    }
    }
}

double ArgGetReal(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return value->real;
    case KIND_INT32:
    case KIND_REF:
        return value->i32;
    case KIND_INT64:
        // Beyond 2^53 a double cannot hold every integer: 9007199254740993 reads 9007199254740992.
        return static_cast<double>(value->i64);
    default: {
        RValue number;
        if (Converts(value) && ToNumber(value, &number, false)) return ArgGetReal(&number, 0);
        ReportType("%s argument %d incorrect type (%s) expecting a Number (CVQR)", i, value);
        return 0.0;
    }
    }
}

uint32_t ArgGetUInt32(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // Negatives go through int32_t and wrap, so -1 reads 4294967295. The rest go through
        // int64_t, since values from 2147483648 up do not fit 32 signed bits.
        if (value->real < 0) return static_cast<uint32_t>(TruncateToInt32(value->real));
        return static_cast<uint32_t>(TruncateToInt64(value->real));
    case KIND_INT32:
    case KIND_REF:
        return static_cast<uint32_t>(value->i32);
    case KIND_INT64:
        return static_cast<uint32_t>(value->i64);
    default: {
        RValue number;
        if (Converts(value) && ToNumber(value, &number, false)) return ArgGetUInt32(&number, 0);
        ReportType("%s argument %d incorrect type (%s) expecting a Number (CVQU32)", i, value);
        return 0;
    }
    }
}

void* ArgGetPtr(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    // Nothing is converted: even the number 0 is reported, with null returned.
    if (RValue_Kind(value) == KIND_PTR) return value->ptr;
    ReportType("%s argument %d incorrect type (%s) expecting a Pointer", i, value);
    return nullptr;
}

int64_t ArgGetPtrOrInt(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
        return TruncateToInt64(value->real);
    case KIND_INT32:
    case KIND_REF:
        return value->i32;
    case KIND_INT64:
    case KIND_PTR:
        // A pointer comes back as the bits of the value's 64-bit field. KIND_BOOL is not listed,
        // so it is reported and gives -1.
        return value->i64;
    default:
        ReportType("%s argument %d incorrect type (%s) expecting a Number or Pointer", i, value);
        return -1;
    }
}

const char* ArgGetString(const RValue* arguments, int32_t i) {
    const RValue* value = &arguments[i];
    switch (RValue_Kind(value)) {
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        // Hands out the value's own text and not a copy, so the caller must neither change nor
        // free it.
        return text != nullptr ? text : "";
    }
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_REF:
    case KIND_INT64: {
        ScopedTextBuffer text(16);
        RValue_ToText(text.Get(), value);
        // The text buffer ends with this scope, so the text has to move to scratch memory before
        // the return.
        auto* copy = static_cast<char*>(Scratch_Alloc(text->capacity));
        if (copy == nullptr) return "";
        // The extra 1 takes the terminator along: "12.5" copies 5 bytes.
        std::memcpy(copy, text->start, static_cast<size_t>(text->cursor - text->start) + 1);
        return copy;
    }
    default:
        ReportType("%s argument %d incorrect type (%s) expecting a String (CVQS)", i, value);
        return "";
    }
}
