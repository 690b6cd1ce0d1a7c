// The ds_priority built-ins. Priority queues belong to the game thread and take no lock.
#include "data/ds/containers/ds_priority.h"
#include "data/ds/ds_builtin_support.h"
#include "data/ds/ds_builtin_tables.h"
#include "script/builtins/argument_readers.h"

namespace {

// The lambda captures nothing and hands the new object over as void*. The kind and class named
// here must match those in F_DsPriorityDestroy, which casts the pointer back.
BUILTIN(F_DsPriorityCreate, 0) {
    DsBuiltin_Create(result, DS_KIND_PRIORITY, []() -> void* { return new CDS_Priority(); });
}

BUILTIN(F_DsPriorityDestroy, 1) {
    // Casting back to CDS_Priority* is what lets delete run the destructor; deleting through void*
    // would be undefined behaviour.
    DsBuiltin_Destroy(args, DS_KIND_PRIORITY, [](void* structure) { delete static_cast<CDS_Priority*>(structure); });
}

BUILTIN(F_DsPriorityClear, 1) {
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0))) priority->Clear();
}

BUILTIN(F_DsPriorityCopy, 2) {
    CDS_Priority* destination = DsBuiltin_Priority(ArgGetInt32(args, 0));
    // A destination that cannot be found ends the call before args[1] is read, so the source index
    // is then neither converted nor looked up.
    if (destination == nullptr) return;
    if (CDS_Priority* source = DsBuiltin_Priority(ArgGetInt32(args, 1))) destination->Copy(source);
}

BUILTIN(F_DsPrioritySize, 1) {
    // When the lookup gives null, result is not written and keeps what it held on entry. The other
    // getters here follow the same rule.
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0))) RValue_SetReal(result, priority->Size());
}

BUILTIN(F_DsPriorityEmpty, 1) {
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0))) RValue_SetReal(result, priority->Empty());
}

BUILTIN(F_DsPriorityAdd, 3) {
    // Both arguments go on as pointers to the raw script values. No ArgGet reader sits in between,
    // so their kinds reach the container unconverted.
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0))) priority->Add(&args[1], &args[2]);
}

BUILTIN(F_DsPriorityChangePriority, 3) {
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0)))
        priority->ChangePriority(&args[1], &args[2]);
}

BUILTIN(F_DsPriorityFindPriority, 2) {
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0)))
        DsResult_Copy(result, priority->FindPriority(&args[1]));
}

BUILTIN(F_DsPriorityDeleteValue, 2) {
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0))) priority->DeleteValue(&args[1]);
}

BUILTIN(F_DsPriorityDeleteMin, 1) {
    // The container fills result itself as part of the removal, whereas F_DsPriorityFindMin is
    // given a pointer to an element and passes it to DsResult_Copy.
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0))) priority->DeleteMin(result);
}

BUILTIN(F_DsPriorityFindMin, 1) {
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0))) DsResult_Copy(result, priority->FindMin());
}

BUILTIN(F_DsPriorityDeleteMax, 1) {
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0))) priority->DeleteMax(result);
}

BUILTIN(F_DsPriorityFindMax, 1) {
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0))) DsResult_Copy(result, priority->FindMax());
}

BUILTIN(F_DsPriorityWrite, 1) {
    if (CDS_Priority* priority = DsBuiltin_Priority(ArgGetInt32(args, 0)))
        DsResult_Text(result, priority->WriteText());
}

BUILTIN(F_DsPriorityRead, 2) {
    int32_t index = ArgGetInt32(args, 0);
    // Both fixed arguments are read ahead of the lookup, so their readers run even when the index
    // names no priority queue.
    const char* text = ArgGetString(args, 1);
    // Unlike the other structures' read, the legacy flag is read as a bool (true above 0.5).
    bool legacy = argc == 3 && ArgGetBool(args, 2);
    if (CDS_Priority* priority = DsBuiltin_Priority(index)) priority->ReadText(text, legacy);
}

// Each row's count repeats the number on that routine's BUILTIN line, so the two have to be
// changed together.
constexpr BuiltinRow kPriorityBuiltins[] = {
    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},
};

} // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const BuiltinRow> DsPriorityBuiltins() { return kPriorityBuiltins; }
