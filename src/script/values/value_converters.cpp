/*
 * Reads one script value as a bool, integer, pointer or real by switching on its kind with the
 * mark bits masked off. Numbers are truncated or compared, texts go through the prefix parsers,
 * and the numeric converters turn a struct into a number with StructNumber and then call
 * themselves on it. Kinds without a reading end in a runtime error, and each converter still
 * returns a plain fallback in case the report returns.
 */
#include "script/values/value_converters.h"

#include "script/errors/runtime_error.h"
#include "script/values/conversions.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_string.h"
#include "script/values/text_to_number.h"

namespace {

// The number a struct stands for; false when it has none.
bool StructNumber(const RValue* value, RValue* number) {
    // JS_ToNumber gets a slot in a defined state, and an undefined answer counts as no number even
    // when the call itself succeeds with 0.
    RValue_InitUndefined(number);
    return JS_ToNumber(number, value, false) == 0 && RValue_Kind(number) != KIND_UNDEFINED;
}

// Passing through intptr_t gives the integer the width of a pointer before the cast.
void* PointerOf(int64_t bits) { return reinterpret_cast<void*>(static_cast<intptr_t>(bits)); }

} // namespace

bool RValue_ToBool(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        // The threshold is strict: 0.5 and -1 are false, 0.6 is true.
        return value->real > 0.5;
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        if (text == nullptr) return false;
        // String_TryBool leaves its out value alone on failure, so this initial false is what a
        // failed conversion returns.
        bool result = false;
        if (!String_TryBool(text, &result)) ReportRuntimeError("unable to convert string \"%s\" to bool", text);
        return result;
    }
    case KIND_ARRAY:
        ReportRuntimeError("bool argument is array");
        return false;
    case KIND_PTR:
    case KIND_OBJECT:
        // Pointer and object share the payload union, so one null test through ptr serves both.
        return value->ptr != nullptr;
    // Undefined is quietly false here, while the other converters report an error for it.
    case KIND_UNDEFINED:
        return false;
    case KIND_INT32:
    case KIND_REF:
        return value->i32 > 0;
    case KIND_INT64:
        return value->i64 > 0;
    case KIND_UNSET:
        ReportRuntimeError("bool argument is unset");
        return false;
    default:
        ReportRuntimeError("bool argument incorrect type %d", static_cast<int>(RValue_Kind(value)));
        return false;
    }
}

int32_t RValue_ToInt32(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return TruncateToInt32(value->real);
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        if (text == nullptr) return 0;
        int32_t result = 0;
        // Only a count of 0 bytes is a failure: "12abc" gives 12, "99999999999" saturates to
        // 2147483647, and "abc" is reported and gives 0.
        if (Text_ParseInt32Prefix(text, &result) == 0)
            ReportRuntimeError("unable to convert string \"%s\" to integer", text);
        return result;
    }
    case KIND_ARRAY:
        ReportRuntimeError("I32 argument is array");
        return 0;
    case KIND_PTR:
    case KIND_INT64:
        // Keeps the low 32 bits without a range check: 4294967301 becomes 5, and 2147483648
        // becomes -2147483648.
        return static_cast<int32_t>(static_cast<uint32_t>(value->i64));
    case KIND_UNDEFINED:
        ReportRuntimeError("I32 argument is undefined");
        return 0;
    case KIND_OBJECT: {
        RValue number;
        if (StructNumber(value, &number)) return RValue_ToInt32(&number);
        // A struct without a number leaves the switch and shares the incorrect type report below
        // with the unlisted kinds.
        break;
    }
    case KIND_INT32:
    case KIND_REF:
        return value->i32;
    case KIND_UNSET:
        ReportRuntimeError("I32 argument is unset");
        return 0;
    default:
        break;
    }
    ReportRuntimeError("I32 argument incorrect type %d", static_cast<int>(RValue_Kind(value)));
    return 0;
}

int64_t RValue_ToInt64(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return TruncateToInt64(value->real);
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        if (text == nullptr) return 0;
        int64_t result = 0;
        if (Text_ParseInt64Prefix(text, &result) == 0) ReportRuntimeError("unable to convert string \"%s\" to int64", text);
        return result;
    }
    case KIND_ARRAY:
        ReportRuntimeError("INT64 argument is array");
        return 0;
    case KIND_PTR:
    case KIND_INT64:
        return value->i64;
    case KIND_UNDEFINED:
        ReportRuntimeError("I64 argument is undefined");
        return 0;
    case KIND_OBJECT: {
        RValue number;
        if (StructNumber(value, &number)) return RValue_ToInt64(&number);
        break;
    }
    case KIND_INT32:
    case KIND_REF:
        // Widening keeps the sign, so an int32 of -1 stays -1.
        return value->i32;
    case KIND_UNSET:
        ReportRuntimeError("I64 argument is unset");
        return 0;
    default:
        break;
    }
    ReportRuntimeError("I64 argument incorrect type %d", static_cast<int>(RValue_Kind(value)));
    return 0;
}

void* RValue_ToPtr(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return PointerOf(TruncateToInt64(value->real));
    case KIND_STRING: {
        uint64_t bits = 0;
        // The byte count is ignored, so a text without hexadecimal digits gives a null pointer and
        // no message; "ff" gives address 255.
        Text_ParseHexPrefix(RValue_GetText(value), &bits);
        return PointerOf(static_cast<int64_t>(bits));
    }
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_OBJECT:
    case KIND_INT64:
        return value->ptr;
    case KIND_UNDEFINED:
        ReportRuntimeError("PTR argument is undefined");
        return nullptr;
    case KIND_INT32:
    case KIND_REF:
        // The int32 is sign-extended on its way to 64 bits, so -1 sets all the pointer's bits.
        return PointerOf(value->i32);
    case KIND_UNSET:
        ReportRuntimeError("PTR argument is unset");
        return nullptr;
    default:
        ReportRuntimeError("PTR argument incorrect type %d", static_cast<int>(RValue_Kind(value)));
        return nullptr;
    }
}

double RValue_ToReal(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return value->real;
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        if (text == nullptr) return 0.0;
        double result = 0.0;
        // String_TryReal writes 0 on failure, so the result is defined even when the report
        // returns; "1.5kg" reads as 1.5.
        if (!String_TryReal(text, &result)) ReportRuntimeError("unable to convert string \"%s\" to number", text);
        return result;
    }
    case KIND_OBJECT: {
        RValue number;
        if (StructNumber(value, &number)) return RValue_ToReal(&number);
        break;
    }
    case KIND_INT32:
    case KIND_REF:
        return value->i32;
    case KIND_INT64:
        // Above 2^53 not every integer has a double: 9007199254740993 becomes 9007199254740992.
        return static_cast<double>(value->i64);
    case KIND_UNSET:
        ReportRuntimeError("REAL argument is unset");
        return 0.0;
    default:
        break;
    }
    // Arrays, pointers and undefined have no case of their own and arrive here, where the message
    // names the kind instead of giving its number.
    ReportRuntimeError("REAL argument incorrect type %s", RValue_KindName(value));
    return 0.0;
}
