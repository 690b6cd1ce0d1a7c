// "conv": the top item, of the word's first type, becomes an item of its second type in its place.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/errors/runtime_error.h"
#include "script/values/conversions.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_string.h"
#include "script/values/text_to_number.h"
#include "script/values/value_text.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/vm_handlers.h"

namespace {

enum class From { Double, Float, Int32, Int64, Bool, String, UndefinedOrNull };

// The source as the conversion table reads it, and whether it holds a string reference to give up.
struct Source {
    From type;
    double real;
    int64_t integer; // int32, int64 and bool sources (a bool as its stored int32)
    RefString* string;
    bool ownsString;
};

// Gives up the source's string when the conversion is done, or when an error leaves it.
class StringRelease {
public:
    explicit StringRelease(Source& source) : m_source(source) {}
    ~StringRelease() {
        if (m_source.ownsString && m_source.string != nullptr) RefString_Release(m_source.string);
    }
    StringRelease(const StringRelease&) = delete;
    StringRelease& operator=(const StringRelease&) = delete;

private:
    Source& m_source;
};

const char* TextOf(const Source& source) { return source.string != nullptr ? source.string->text : nullptr; }

// Reads a variable's effective type; false (reported) for kinds the conversion does not take.
bool ResolveVariable(const RValue& value, VMFrame* frame, Source* source) {
    switch (RValue_Kind(&value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        *source = {From::Double, value.real, 0, nullptr, false};
        return true;
    case KIND_STRING:
        *source = {From::String, 0.0, 0, value.str, true};
        return true;
    case KIND_INT32:
    case KIND_REF:
        *source = {From::Int32, 0.0, value.i32, nullptr, false};
        return true;
    case KIND_INT64:
    case KIND_PTR:
    case KIND_OBJECT:
        *source = {From::Int64, 0.0, value.i64, nullptr, false};
        return true;
    case KIND_UNDEFINED:
    case KIND_NULL:
        *source = {From::UndefinedOrNull, 0.0, 0, nullptr, false};
        return true;
    case KIND_ARRAY:
        ReportRuntimeErrorInFrame(frame, "DoConv :1: illegal array use");
        return false;
    case KIND_UNSET:
        ReportRuntimeErrorInFrame(frame, "DoConv :1: Could not find variable");
        return false;
    default:
        ReportRuntimeErrorInFrame(frame, "DoConv :1: Malformed variable");
        return false;
    }
}

// Reads the source item; false (reported) when its type has no conversion.
bool ReadSource(uint32_t type, const uint8_t* item, VMFrame* frame, Source* source) {
    switch (type) {
    case VMT_DOUBLE:
        *source = {From::Double, VM_Load<double>(item), 0, nullptr, false};
        return true;
    case VMT_FLOAT:
        *source = {From::Float, VM_Load<float>(item), 0, nullptr, false};
        return true;
    case VMT_INT32:
        *source = {From::Int32, 0.0, VM_Load<int32_t>(item), nullptr, false};
        return true;
    case VMT_INT64:
        *source = {From::Int64, 0.0, VM_Load<int64_t>(item), nullptr, false};
        return true;
    case VMT_BOOL:
        *source = {From::Bool, 0.0, VM_Load<int32_t>(item), nullptr, false};
        return true;
    case VMT_STRING:
        *source = {From::String, 0.0, 0, VM_Load<RefString*>(item), true};
        return true;
    case VMT_VARIABLE: {
        // A variable the conversion cannot take is consumed: the code ends with the error.
        ItemReleaseOnError release(VMT_VARIABLE, const_cast<uint8_t*>(item));
        const bool resolved = ResolveVariable(VM_Load<RValue>(item), frame, source);
        release.Disarm();
        return resolved;
    }
    default:
        ReportRuntimeErrorInFrame(frame, "DoConv :: Execution Error");
        return false;
    }
}

// What a conversion that was reported leaves when the report returns (errors being captured, so
// the code ends after this instruction): the source is consumed and the destination type's empty
// value stands in its place, undefined for a variable.
uint8_t* PlaceDefault(uint32_t from, uint32_t to, uint8_t* stack) {
    VM_ReleaseItem(from, stack);
    // The result ends where the source ended (the code's stack check made room for it).
    uint8_t* result = stack + VM_ItemWidth(from) - VM_ItemWidth(to);
    if (to == VMT_VARIABLE) {
        VM_StoreUndefined(result);
    } else {
        std::memset(result, 0, VM_ItemWidth(to));
    }
    return result;
}

// String parses report a text they cannot read and then use 0.
double ParseReal(const Source& source) {
    bool failed;
    return String_ToReal(TextOf(source), true, &failed);
}

int64_t ParseInt64(const Source& source) {
    bool failed;
    return String_ToInt64(TextOf(source), true, &failed);
}

double ToDouble(const Source& source) {
    switch (source.type) {
    case From::Double:
        return source.real;
    case From::Float:
        return TruncateToInt32(source.real);
    case From::Int32:
    case From::Int64:
        return static_cast<double>(source.integer);
    case From::Bool:
        return source.integer != 0 ? 1.0 : 0.0;
    default:
        return ParseReal(source);
    }
}

float ToFloat(const Source& source) {
    switch (source.type) {
    case From::Double:
    case From::Float:
        return NarrowToFloat(source.real);
    case From::Int32:
    case From::Int64:
        return static_cast<float>(source.integer);
    case From::Bool:
        return source.integer != 0 ? 1.0f : 0.0f;
    default:
        return NarrowToFloat(ParseReal(source));
    }
}

int64_t ToInt64(const Source& source) {
    switch (source.type) {
    case From::Double:
    case From::Float:
        return TruncateToInt64(source.real);
    case From::Int32:
    case From::Int64:
        return source.integer;
    case From::Bool:
        return source.integer != 0 ? 1 : 0;
    default:
        return ParseInt64(source);
    }
}

int32_t ToInt32(const Source& source) {
    switch (source.type) {
    case From::Double:
    case From::Float:
        return TruncateToInt32(source.real);
    default:
        return static_cast<int32_t>(ToInt64(source));
    }
}

bool ToBool(const Source& source) {
    switch (source.type) {
    case From::Double:
    case From::Float:
        return source.real > 0.5;
    case From::Int32:
    case From::Int64:
        return source.integer > 0;
    case From::Bool:
        return source.integer != 0;
    case From::String: {
        bool failed;
        return String_ToBool(TextOf(source), true, &failed);
    }
    default:
        return false;
    }
}

RefString* ToText(Source& source) {
    char text[64];
    switch (source.type) {
    case From::Double:
    case From::Float:
        if (std::isnan(source.real)) std::snprintf(text, sizeof text, "%s", kNaNText);
        else std::snprintf(text, sizeof text, "%g", source.real);
        break;
    case From::Int32:
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(source.integer));
        break;
    case From::Int64:
        std::snprintf(text, sizeof text, "%" PRId64, source.integer);
        break;
    case From::Bool:
        std::snprintf(text, sizeof text, "%s", source.integer != 0 ? "true" : "false");
        break;
    default:
        // The string item itself: its reference moves to the result.
        source.ownsString = false;
        return source.string;
    }
    return RefString_Create(text);
}

RValue ToVariable(Source& source) {
    RValue value;
    value.flags = 0;
    switch (source.type) {
    case From::Double:
    case From::Float:
        value.real = source.real;
        value.kind = KIND_NUMBER;
        break;
    case From::Int32:
        value.real = static_cast<double>(source.integer);
        value.kind = KIND_NUMBER;
        break;
    case From::Int64:
        value.i64 = source.integer;
        value.kind = KIND_INT64;
        break;
    case From::Bool:
        value.real = source.integer != 0 ? 1.0 : 0.0;
        value.kind = KIND_BOOL;
        break;
    default:
        value.str = source.string;
        value.kind = KIND_STRING;
        source.ownsString = false;
        break;
    }
    return value;
}

// The ECMAScript forms: ToBoolean into a bool item, ToNumber into a number variable.
uint8_t* ConvertScriptStyle(uint32_t word, uint8_t* stack) {
    const uint32_t type = VM_FirstType(word);
    RValue value;
    RValue_InitUnset(&value);
    const uint8_t* end = VM_ReadTypedItem(&value, type, stack);
    if (RValue_Kind(&value) == KIND_UNSET) ReportReferenceError("could not find lhs variable on conv");
    const bool toBoolean = (VM_Subcode(word) & 1) != 0;
    // The result ends where the source ended.
    const size_t resultWidth = toBoolean ? 4 : 16;
    uint8_t* result = const_cast<uint8_t*>(end) - resultWidth;
    if (toBoolean) {
        const bool truth = JS_ToBoolean(&value);
        RValue_SetUndefined(&value);
        VM_Store<int32_t>(result, truth ? 1 : 0);
        return result;
    }
    RValue number;
    RValue_InitUndefined(&number);
    const int32_t status = JS_ToNumber(&number, &value, false);
    RValue_SetUndefined(&value);
    if (status != 0) ReportRuntimeError("DoConv - could not convert expr to a number");
    VM_StoreNumber(result, RValue_Kind(&number) == KIND_INT64 ? static_cast<double>(number.i64) : number.real);
    return result;
}

} // namespace

uint8_t* DoConv(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    if ((VM_Subcode(word) & 3) != 0) return ConvertScriptStyle(word, stack);
    const uint32_t from = VM_FirstType(word);
    const uint32_t to = VM_SecondType(word);
    Source source;
    if (!ReadSource(from, stack, frame, &source)) return PlaceDefault(from, to, stack);
    StringRelease release(source);
    const uint32_t fromWidth = VM_ItemWidth(from);
    const uint32_t toWidth = VM_ItemWidth(to);
    if (toWidth == 0 || to == VMT_DEBUG_STRING) {
        // The item is consumed (its string released on the way out) and no result stands for it:
        // the code ends with the error.
        ReportRuntimeErrorInFrame(frame, "DoConv :: Execution Error");
        return stack + fromWidth;
    }
    if (source.type == From::UndefinedOrNull && to != VMT_BOOL) {
        ReportRuntimeErrorInFrame(frame, "DoConv :1: illegal undefined/null use");
        return PlaceDefault(from, to, stack);
    }
    // The result ends where the source ended.
    uint8_t* result = stack + fromWidth - toWidth;
    switch (to) {
    case VMT_DOUBLE:
        VM_Store(result, ToDouble(source));
        break;
    case VMT_FLOAT:
        VM_Store(result, ToFloat(source));
        break;
    case VMT_INT32:
        VM_Store(result, ToInt32(source));
        break;
    case VMT_INT64:
        VM_Store(result, ToInt64(source));
        break;
    case VMT_BOOL:
        VM_Store<int32_t>(result, ToBool(source) ? 1 : 0);
        break;
    case VMT_STRING:
        VM_Store(result, ToText(source));
        break;
    default:
        VM_Store(result, ToVariable(source));
        break;
    }
    return result;
}

uint8_t* DoConvInt32ToVariable(uint32_t, uint8_t* stack, uint8_t*, VMFrame*) {
    const int32_t value = VM_Load<int32_t>(stack);
    stack -= 12;
    VM_StoreNumber(stack, value);
    return stack;
}
