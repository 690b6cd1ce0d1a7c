/*
 * Gives scripts their own call stack as an array of texts. The routine fixes the number of levels
 * first, sizes the array, and then lets VM_WalkCallStack call AddLevel, which fills the elements
 * in order through the shared Filling record.
 */
#include "script/debug/builtins_callstack.h"

#include <algorithm>

#include "foundation/containers/string_builder.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/debug/call_stack.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/vm/vm_execute.h"

namespace {

constexpr int32_t kDefaultDepth = 100;

struct Filling {
    RefDynamicArrayOfRValue* array;
    int32_t next;
    int32_t count;
};

void AddLevel(const CallStackLevel& level, void* context) {
    auto* filling = static_cast<Filling*>(context);
    // The visitor cannot stop the walk, so levels past the count are dropped here. This also keeps
    // the closing 0 from being overwritten.
    if (filling->next >= filling->count) return;
    CStringBuilder text;
    const char* name = level.name != nullptr ? level.name : "";
    if (level.debugInfo != nullptr) {
        text.Printf("%s:%d", name, CallStackLevel_Line(level));
    } else {
        text.Printf("%s", name);
    }
    RValue_SetString(&filling->array->m_items[filling->next++], text.text != nullptr ? text.text : "");
    text.Free();
}

} // namespace

BUILTIN(F_DebugGetCallstack, 0) {
    const int32_t depth = argc > 0 ? ArgGetInt32(args, 0) : kDefaultDepth;
    // A negative depth becomes 0. With five running calls and an argument of 2 the count is 2 and
    // the array has three elements.
    const int32_t count = std::max(0, std::min(VM_CallDepth(), depth));
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RefDynamicArray_Resize(array, count + 1); // every element starts as the number 0
    Filling filling{array, 0, count};
    VM_WalkCallStack(AddLevel, &filling);
    RValue_SetArray(result, array);
}
