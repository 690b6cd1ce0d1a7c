/*
 * Turns one script argument, a string or an array, into a C list of text pointers. The count is
 * the sole record of how many entries are filled, as the list has no terminator.
 */
#include "objects/string_array_argument.h"

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"

const char** GetStringArrayArgument(const RValue* arguments, int32_t i, const char* name, int32_t* count) {
    *count = 0;
    // The index is zero-based here, while the messages below print i + 1, so argument 0 is
    // reported as parameter 1.
    const RValue* argument = &arguments[i];
    if (RValue_Kind(argument) == KIND_STRING) {
        auto* texts = static_cast<const char**>(MEMORY_ALLOC(sizeof(char*)));
        texts[0] = RValue_GetText(argument);
        *count = 1;
        return texts;
    }
    if (RValue_Kind(argument) == KIND_ARRAY && argument->arr != nullptr) {
        const RefDynamicArrayOfRValue* array = argument->arr;
        if (array->m_items == nullptr) {
            OutputConsole->Output("%s: array parameter %d invalid\n", name, i + 1);
            return nullptr;
        }
        // One slot per element, strings or not, so the list can be longer than the count: for "a",
        // 5, "b" three slots are allocated, two are filled and *count ends at 2.
        auto* texts = static_cast<const char**>(MEMORY_ALLOC(static_cast<size_t>(array->m_length) * sizeof(char*)));
        for (int32_t k = 0; k < array->m_length; ++k) {
            if (RValue_Kind(&array->m_items[k]) == KIND_STRING) texts[(*count)++] = RValue_GetText(&array->m_items[k]);
        }
        return texts;
    }
    OutputConsole->Output("%s: parameter %d should be string or array of strings\n", name, i + 1);
    return nullptr;
}
