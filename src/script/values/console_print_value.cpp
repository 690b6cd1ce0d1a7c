/*
 * Writes one script value to a console as readable text, choosing the form by the value's kind.
 * Scalars and strings take a single Output call, while an array is written in pieces: the function
 * calls itself for the shown elements, so nested arrays come out as nested braces.
 */
#include <cinttypes>
#include <cmath>

#include "foundation/text/console.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value_text.h"

namespace {

constexpr int32_t kShownElements = 30;

} // namespace

void Console_PrintValue(tagIConsole* console, const RValue* value) {
    switch (value->kind) {
    case KIND_NUMBER: {
        double number = value->real;
        // NaN fails the range comparisons below and would reach "%f", whose spelling of NaN
        // depends on the C library.
        if (std::isnan(number)) {
            console->Output("%s", kNaNText);
        } else if (number >= INT32_MIN && number <= INT32_MAX && number == static_cast<double>(static_cast<int32_t>(number))) {
            // The range is tested before the cast because converting an out-of-range double to
            // int32_t is undefined. So 3.0 prints as 3, but 2.5 as 2.500000.
            console->Output("%d", static_cast<int32_t>(number));
        } else {
            console->Output("%f", number);
        }
        break;
    }
    case KIND_STRING: {
        const char* text = RValue_GetText(value);
        console->Output("\"%s\"", text != nullptr ? text : "");
        break;
    }
    case KIND_ARRAY: {
        console->Output("{ ");
        if (RefDynamicArrayOfRValue* array = value->arr) {
            // An array of 31 elements prints its first 30 and then " ... "; an array holding 1 and
            // 2 prints "{ 1 ,2 }".
            int32_t shown = array->m_length < kShownElements ? array->m_length : kShownElements;
            for (int32_t i = 0; i < shown; ++i) {
                if (i > 0) console->Output(" ,");
                Console_PrintValue(console, &array->m_items[i]);
            }
            if (array->m_length > kShownElements) console->Output(" ... ");
        }
        console->Output(" }");
        break;
    }
    case KIND_PTR:
        console->Output("%p", value->ptr);
        break;
    case KIND_UNDEFINED:
        console->Output("undefined");
        break;
    case KIND_OBJECT:
        console->Output("[[Object %p]]", static_cast<void*>(value->obj));
        break;
    case KIND_INT32:
    case KIND_REF:
        console->Output("%d", value->i32);
        break;
    case KIND_INT64:
        console->Output("%" PRId64, value->i64);
        break;
    case KIND_BOOL:
        console->Output(value->real != 0.0 ? "true" : "false");
        break;
    case KIND_ITERATOR:
        console->Output("iterator");
        break;
    case KIND_UNSET:
        console->Output("unset");
        break;
    default:
        console->Output("UNKNOWN TYPE!!!");
        break;
    }
}
