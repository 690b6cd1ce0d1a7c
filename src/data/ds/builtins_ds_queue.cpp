// The ds_queue built-ins, and the index-level queue functions engine code calls them through.
// Queues belong to the game thread and take no lock.
#include <cmath>
#include <cstdarg>
#include <vector>

#include "data/ds/containers/ds_queue.h"
#include "data/ds/ds_builtin_support.h"
#include "data/ds/ds_builtin_tables.h"
#include "data/ds/ds_queue_services.h"
#include "script/builtins/argument_readers.h"
#include "script/values/ref_string.h"

namespace {

BUILTIN(F_DsQueueCreate, 0) {
    // The object travels as void*, so the class created here has to be the one F_DsQueueDestroy
    // casts to before deleting.
    DsBuiltin_Create(result, DS_KIND_QUEUE, []() -> void* { return new CDS_Queue(); });
}

BUILTIN(F_DsQueueDestroy, 1) {
    DsBuiltin_Destroy(args, DS_KIND_QUEUE, [](void* structure) { delete static_cast<CDS_Queue*>(structure); });
}

BUILTIN(F_DsQueueClear, 1) {
    if (CDS_Queue* queue = DsBuiltin_Queue(ArgGetInt32(args, 0))) queue->Clear();
}

BUILTIN(F_DsQueueCopy, 2) {
    CDS_Queue* destination = DsBuiltin_Queue(ArgGetInt32(args, 0));
    // Leaving here skips the source argument altogether; it is read only once the destination is
    // known to exist.
    if (destination == nullptr) return;
    if (CDS_Queue* source = DsBuiltin_Queue(ArgGetInt32(args, 1))) destination->Copy(source);
}

BUILTIN(F_DsQueueSize, 1) {
    if (CDS_Queue* queue = DsBuiltin_Queue(ArgGetInt32(args, 0))) RValue_SetReal(result, queue->Size());
}

BUILTIN(F_DsQueueEmpty, 1) {
    if (CDS_Queue* queue = DsBuiltin_Queue(ArgGetInt32(args, 0))) RValue_SetReal(result, queue->Empty());
}

// Unlike ds_stack_push and ds_list_add, a call with nothing to enqueue quietly does nothing.
BUILTIN(F_DsQueueEnqueue, 1) {
    CDS_Queue* queue = DsBuiltin_Queue(ArgGetInt32(args, 0));
    if (queue == nullptr) return;
    // Values go in from left to right, so for (q, 1, 2, 3) the 1 is enqueued first and the 3 last.
    // With argc 1 the loop body never runs.
    for (int32_t i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

BUILTIN(F_DsQueueDequeue, 1) {
    if (CDS_Queue* queue = DsBuiltin_Queue(ArgGetInt32(args, 0))) queue->Dequeue(result);
}

BUILTIN(F_DsQueueHead, 1) {
    if (CDS_Queue* queue = DsBuiltin_Queue(ArgGetInt32(args, 0))) DsResult_Copy(result, queue->Head());
}

BUILTIN(F_DsQueueTail, 1) {
    if (CDS_Queue* queue = DsBuiltin_Queue(ArgGetInt32(args, 0))) DsResult_Copy(result, queue->Tail());
}

BUILTIN(F_DsQueueWrite, 1) {
    if (CDS_Queue* queue = DsBuiltin_Queue(ArgGetInt32(args, 0))) DsResult_Text(result, queue->WriteText());
}

BUILTIN(F_DsQueueRead, 2) {
    int32_t index = ArgGetInt32(args, 0);
    const char* text = ArgGetString(args, 1);
    // The argc test comes first so that args[2] is not touched when it was not passed. A flag of 1
    // or 2 selects the legacy form; 0 or -1 does not.
    bool legacy = argc == 3 && ArgGetInt32(args, 2) > 0;
    if (CDS_Queue* queue = DsBuiltin_Queue(index)) queue->ReadText(text, legacy);
}

// The enqueue row holds -1, unlike its BUILTIN line, and its body accepts whatever argc it is
// given. The other rows repeat their BUILTIN number.
constexpr BuiltinRow kQueueBuiltins[] = {
    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},
};

// Engine code calls the built-ins as a script would: real arguments, a result that starts
// undefined, the built-in's name for the readers' messages.
void CallQueueBuiltin(const char* name, BuiltinFn routine, RValue* result, int32_t argc, RValue* args) {
    // The scope object lives until this function returns, so the name stays in force for the whole
    // routine.
    CurrentBuiltinScope running(name);
    // This overwrites result without releasing it, so a caller passing a value already in use must
    // release that first, as DsQueue_Dequeue does.
    RValue_InitUndefined(result);
    // The second and third parameters are null, so a routine called this way must not depend on
    // them.
    routine(result, nullptr, nullptr, argc, args);
}

RValue RealValue(double value) {
    RValue real;
    RValue_InitUndefined(&real);
    RValue_SetReal(&real, value);
    return real;
}

} // namespace

std::span<const BuiltinRow> DsQueueBuiltins() { return kQueueBuiltins; }

int32_t DsQueue_Create() {
    RValue result;
    CallQueueBuiltin("ds_queue_create", F_DsQueueCreate, &result, 0, nullptr);
    // lround takes the nearest integer, where a plain cast would cut 2.999 down to 2.
    return static_cast<int32_t>(std::lround(result.real));
}

void DsQueue_Clear(int32_t index) {
    // A negative index returns before the built-in runs, so no lookup takes place.
    if (index < 0) return;
    RValue result, argument = RealValue(index);
    CallQueueBuiltin("ds_queue_clear", F_DsQueueClear, &result, 1, &argument);
}

void DsQueue_Dequeue(int32_t index, RValue* out) {
    // On this path out is left exactly as the caller passed it, not set to undefined.
    if (index < 0) return;
    RValue argument = RealValue(index);
    // Releases whatever out held, because CallQueueBuiltin only initialises it over the top.
    RValue_SetUndefined(out);
    CallQueueBuiltin("ds_queue_dequeue", F_DsQueueDequeue, out, 1, &argument);
}

int32_t DsQueue_Size(int32_t index) {
    if (index < 0) return 0;
    RValue result, argument = RealValue(index);
    CallQueueBuiltin("ds_queue_size", F_DsQueueSize, &result, 1, &argument);
    // If the queue was not found the result is still undefined, and the kind test turns that into
    // 0 instead of reading an unset real.
    return RValue_Kind(&result) == KIND_NUMBER ? static_cast<int32_t>(result.real) : 0;
}

namespace {

// Enqueues the values made from `count` pairs of the list, then releases them.
void EnqueuePairs(int32_t index, int32_t count, va_list pairs, bool pointers) {
    if (index < 0 || count < 0) return;
    // Slot 0 carries the queue index, hence one slot more than there are values.
    std::vector<RValue> args(static_cast<size_t>(count) + 1);
    args[0] = RealValue(index);
    for (int32_t i = 1; i <= count; ++i) {
        // The variadic types must be exactly double, then pointer: pass 5.0 and nullptr, since a
        // plain 5 arrives as an int and makes this read undefined behaviour.
        double real = va_arg(pairs, double);
        void* other = va_arg(pairs, void*);
        // The real stands unless the pointer is non-null. In string mode (5.0, nullptr), (0.0,
        // "hi") becomes the values 5 and "hi", called with argc 3.
        args[i] = RealValue(real);
        if (other != nullptr && pointers) {
            args[i].ptr = other;
            args[i].kind = KIND_PTR;
        } else if (other != nullptr) {
            RValue_InitString(&args[i], static_cast<const char*>(other));
        }
    }
    RValue result;
    // The slots may own strings, so they are released explicitly both on an error and on normal
    // return; the vector's destruction is not relied on for that.
    try {
        CallQueueBuiltin("ds_queue_enqueue", F_DsQueueEnqueue, &result, count + 1, args.data());
    } catch (...) {
        for (RValue& value : args) RValue_SetUndefined(&value);
        throw;
    }
    for (RValue& value : args) RValue_SetUndefined(&value);
}

} // namespace

// The count is of pairs, not of arguments: two values take four variadic arguments.
void DsQueue_EnqueueValues(int32_t index, int32_t count, ...) {
    va_list pairs;
    va_start(pairs, count);
    EnqueuePairs(index, count, pairs, false);
    va_end(pairs);
}

void DsQueue_EnqueuePointers(int32_t index, int32_t count, ...) {
    va_list pairs;
    va_start(pairs, count);
    // With true, a non-null second half is stored as a raw pointer and never read as text.
    EnqueuePairs(index, count, pairs, true);
    va_end(pairs);
}
