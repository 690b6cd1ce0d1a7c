/*
 * Writes a struct as text by walking its property map and passing each readable value to
 * RValue_ToText, which in turn calls the toString of a nested struct. The recursion guard is only
 * consulted here; the object branch behind RValue_ToText enters a struct into it before calling
 * toString.
 */
#include "script/structs/struct_natives.h"


#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_base.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value_text.h"

void Struct_AppendMembers(TextBuffer* buffer, CVObjectBase* holder, CVObjectBase* self) {
    if (holder->m_propertyMap == nullptr) return;
    bool first = true;
    for (auto& entry : *holder->m_propertyMap) {
        RValue* slot = entry.value;
        if (RValue_Kind(slot) == KIND_UNSET) continue;
        if (!first) TextBuffer_Append(buffer, ", ");
        // Cleared only after the unset check, so a leading unset member leaves no stray comma.
        first = false;
        TextBuffer_Append(buffer, Variable_FindName(entry.key));
        TextBuffer_Append(buffer, " : ");
        if (RValue_Kind(slot) == KIND_UNDEFINED) {
            TextBuffer_Append(buffer, "undefined");
            continue;
        }
        // If a holds b and b holds a, converting a prints the warning at b's member a.
        if (RValue_Kind(slot) == KIND_OBJECT && slot->obj != nullptr && RecursionGuard_Contains(slot->obj)) {
            TextBuffer_Append(buffer, "\"Warning: recursive struct found\"");
            continue;
        }
        RValue read;
        RValue_InitUndefined(&read);
        RValue_GetElement(&read, slot, self, ARRAY_INDEX_NONE, false, false);
        // A stored undefined was handled above, so this is a native property whose getter gave
        // undefined.
        if (RValue_Kind(&read) == KIND_UNDEFINED) {
            ReportRuntimeError("unable to add undefined to a string");
        } else {
            RValue_ToText(buffer, &read);
        }
        RValue_SetUndefined(&read);
    }
}

void Struct_ToString(RValue* result, CVObjectBase* self, CVObjectBase*, int32_t, RValue*) {
    ScopedTextBuffer text(256);
    TextBuffer_Append(text.Get(), "{ ");
    if (self != nullptr) Struct_AppendMembers(text.Get(), self, self);
    TextBuffer_Append(text.Get(), " }");
    RValue_SetString(result, text->start);
}

