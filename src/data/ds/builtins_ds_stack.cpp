// The ds_stack built-ins. Stacks belong to the game thread and take no lock.
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_builtin_support.h"
#include "data/ds/ds_builtin_tables.h"
#include "data/ds/ds_pools.h"
#include "script/builtins/argument_readers.h"

namespace {

BUILTIN(F_DsStackCreate, 0) {
    DsBuiltin_Create(result, DS_KIND_STACK, []() -> void* { return new CDS_Stack(); });
}

BUILTIN(F_DsStackDestroy, 1) {
    // The lambda restores the real type before delete, so it must name the same class that
    // F_DsStackCreate allocates.
    DsBuiltin_Destroy(args, DS_KIND_STACK, [](void* structure) { delete static_cast<CDS_Stack*>(structure); });
}

BUILTIN(F_DsStackClear, 1) {
    if (CDS_Stack* stack = DsBuiltin_Stack(ArgGetInt32(args, 0))) stack->Clear();
}

BUILTIN(F_DsStackCopy, 2) {
    CDS_Stack* destination = DsBuiltin_Stack(ArgGetInt32(args, 0));
    if (destination == nullptr) return;
    // Reached only with a live destination; a source that cannot be found leaves that destination
    // unchanged.
    if (CDS_Stack* source = DsBuiltin_Stack(ArgGetInt32(args, 1))) destination->Copy(source);
}

BUILTIN(F_DsStackSize, 1) {
    if (CDS_Stack* stack = DsBuiltin_Stack(ArgGetInt32(args, 0))) RValue_SetReal(result, stack->Size());
}

BUILTIN(F_DsStackEmpty, 1) {
    if (CDS_Stack* stack = DsBuiltin_Stack(ArgGetInt32(args, 0))) RValue_SetReal(result, stack->Empty());
}

BUILTIN(F_DsStackPush, 1) {
    int32_t index = ArgGetInt32(args, 0);
    // A call with nothing to push is reported as a bad index, live stack or not.
    CDS_Stack* stack = argc >= 2 ? DsBuiltin_Stack(index) : nullptr;
    // Null has two causes here: too few arguments, or a lookup that found no stack. Only the first
    // is reported at this point.
    if (stack == nullptr) {
        if (argc < 2) DS_ReportBadIndex();
        return;
    }
    // Arguments are pushed from left to right, so for (s, 1, 2, 3) the 3 is pushed last.
    for (int32_t i = 1; i < argc; ++i) stack->Push(&args[i]);
}

BUILTIN(F_DsStackPop, 1) {
    // Pop writes result itself, while F_DsStackTop passes the pointer it gets from Top to
    // DsResult_Copy.
    if (CDS_Stack* stack = DsBuiltin_Stack(ArgGetInt32(args, 0))) stack->Pop(result);
}

BUILTIN(F_DsStackTop, 1) {
    if (CDS_Stack* stack = DsBuiltin_Stack(ArgGetInt32(args, 0))) DsResult_Copy(result, stack->Top());
}

BUILTIN(F_DsStackWrite, 1) {
    if (CDS_Stack* stack = DsBuiltin_Stack(ArgGetInt32(args, 0))) DsResult_Text(result, stack->WriteText());
}

BUILTIN(F_DsStackRead, 2) {
    int32_t index = ArgGetInt32(args, 0);
    // The text is read before the lookup, so its reader runs even for an index without a stack.
    const char* text = ArgGetString(args, 1);
    bool legacy = argc == 3 && ArgGetInt32(args, 2) > 0;
    if (CDS_Stack* stack = DsBuiltin_Stack(index)) stack->ReadText(text, legacy);
}

// Push holds -1 here although its BUILTIN line says 1, and its body checks argc for itself. The
// other rows repeat their BUILTIN number.
constexpr BuiltinRow kStackBuiltins[] = {
    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},
};

} // namespace

// The span points at a static table, so callers may keep it.
std::span<const BuiltinRow> DsStackBuiltins() { return kStackBuiltins; }
