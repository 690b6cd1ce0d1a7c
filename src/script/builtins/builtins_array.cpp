// The array built-ins: measuring, making, copying, comparing, growing, shrinking and sorting script
// arrays, and the element get and set built-ins (one and two dimensions, with pre- and
// post-assignment results) that compiled code of older games calls instead of element
// instructions. Element reads and writes go through the runtime's own element routines, so growth,
// copy-on-write, native properties and the out-of-range record behave as they do for instructions.
#include "script/builtins/builtins_array.h"
#include "script/calls/access_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/call_method.h"
#include "script/errors/runtime_error.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/structs/method_values.h"
#include "script/values/compare_values.h"
#include "script/values/conversions.h"
#include "script/values/position_sort.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"
#include "script/values/value_nesting.h"
#include "script/vm/calls/vm_frame.h"

namespace {

// A value a routine owns for one scope; released also when an error leaves the scope.
class LocalValue {
public:
    LocalValue() { RValue_InitUndefined(&value); }
    ~LocalValue() { RValue_SetUndefined(&value); }
    LocalValue(const LocalValue&) = delete;
    LocalValue& operator=(const LocalValue&) = delete;
    RValue value;
};

// The current array owner for one scope.
class ArrayOwnerScope {
public:
    explicit ArrayOwnerScope(intptr_t owner) : m_saved(g_Access.CurrentArrayOwner) { g_Access.CurrentArrayOwner = owner; }
    ~ArrayOwnerScope() { g_Access.CurrentArrayOwner = m_saved; }
    ArrayOwnerScope(const ArrayOwnerScope&) = delete;
    ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;

private:
    intptr_t m_saved;
};

intptr_t OwnerOf(const RValue* arrayValue) {
    return arrayValue->arr != nullptr ? arrayValue->arr->m_owner : g_Access.CurrentArrayOwner;
}

// The get and set built-ins accept a pointer value to the value that holds the array: an element
// slot that an element read for writing lent. Null (after the error) for any other pointer.
RValue* Referred(RValue* value) {
    return value->kind == KIND_PTR && value->ptr != nullptr ? ScriptPointer_Slot(value) : value;
}

// Some tests compare the whole kind word (marks included), others only its kind bits.
bool IsArrayWord(const RValue* value) { return value->kind == KIND_ARRAY; }
bool IsArrayKind(const RValue* value) { return RValue_Kind(value) == KIND_ARRAY; }

// The running built-in's error for argument i that is not an array.
void ReportNotAnArray(int32_t i) { ReportRuntimeError("%s :: argument %d is not an array", CurrentBuiltinName, i); }

// The array behind a value of kind array, for the built-ins that change a length; null (after
// the built-in's error) when there is none.
RefDynamicArrayOfRValue* ArrayArgument(const RValue* value) {
    if (!IsArrayKind(value) || value->arr == nullptr) {
        ReportNotAnArray(0);
        return nullptr;
    }
    return value->arr;
}

bool RefusesResize(const RefDynamicArrayOfRValue* array) {
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) == 0) return false;
    ReportRuntimeError("Unable to resize an immutable array");
    return true;
}

void ClearIndexError() { g_Access.ArrayIndexError.set = 0; }

// Sizes and indexes are read whole. The 32-bit reader keeps only the low 32 bits, so 2^32 read as
// 0 (array_resize emptied the array) and 1e10 as 1,410,065,408 (array_create asked for 22 GB).
// A number is truncated toward zero (NaN reads as 0, as it always did); the kinds the reader
// converts or refuses are its own, with its errors.
double WholeArgument(const RValue* args, int32_t i) {
    const RValue* value = &args[i];
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return std::isnan(value->real) ? 0.0 : std::trunc(value->real);
    case KIND_INT64:
        return static_cast<double>(value->i64);
    default:
        return ArgGetInt32(args, i);
    }
}

// A size (`what` names it: size, count, length) into `size`: one past what an array can hold is
// the built-in's runtime error naming it, raised before anything is allocated, and the answer
// false, on which the built-in ends: while errors are captured (a debugger's watch) the report
// returns, and the built-in changes nothing. A negative size stays negative for the built-in's own
// rule.
bool SizeArgument(const RValue* args, int32_t i, int32_t* size, const char* what = "size") {
    const double value = WholeArgument(args, i);
    if (value > kArrayMostElements) {
        ReportRuntimeError("%s :: %s %.15g is more than an array can hold (%d elements)", CurrentBuiltinName,
                           what, value, kArrayMostElements);
        return false;
    }
    *size = value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
    return true;
}

// An index into `index`: one outside the 32-bit range is the built-in's runtime error naming it,
// and false, as for a size. Inside it, the element routines record what is out of range (the last
// 32-bit index included, which no array reaches) and the built-in reports that as it reports any
// index.
bool IndexArgument(const RValue* args, int32_t i, int32_t* index) {
    const double value = WholeArgument(args, i);
    if (value > INT32_MAX || value < INT32_MIN) {
        ReportRuntimeError("%s :: index %.15g is outside what an array can hold (0 to %d)",
                           CurrentBuiltinName, value, kArrayMostElements - 1);
        return false;
    }
    *index = static_cast<int32_t>(value);
    return true;
}

// Reports the out-of-range record, when one was made: "<name> :: <what> [<index>] out of range
// [<length>]".
bool ReportIndexError(const char* name, const char* what = "variable Index") {
    if (g_Access.ArrayIndexError.set == 0) return false;
    ReportRuntimeError("%s :: %s [%d] out of range [%d]", name, what, g_Access.ArrayIndexError.index, g_Access.ArrayIndexError.length);
    return true;
}

// Array equality ---------------------------------------------------------------------------------

struct ArrayPair {
    const RefDynamicArrayOfRValue* x;
    const RefDynamicArrayOfRValue* y;
};

struct ArrayPairTraits {
    static uint32_t Hash(const ArrayPair& pair) {
        const auto x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pair.x)) >> 4;
        const auto y = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pair.y)) >> 4;
        return static_cast<uint32_t>(x * 0x9E3779B97F4A7C15ull ^ y * 0xC2B2AE3D27D4EB4Full ^ (x >> 29));
    }
    static bool Equals(const ArrayPair& a, const ArrayPair& b) { return a.x == b.x && a.y == b.y; }
};

using ArrayPairSet = CProbeHashMap<ArrayPair, uint8_t, ArrayPairTraits>;

// One pair of arrays whose elements are being compared, and the next element.
struct CompareFrame {
    ArrayPair pair;
    int32_t next;
    int32_t length;
};

// The walk keeps the pairs it has entered. A pair met again counts as equal: on its own path it is
// a cycle (arrays that contain themselves), anywhere else it compared equal already, since the walk
// ends at the first difference. So each pair is walked once and the time follows the size of what
// is compared, however the arrays share or repeat their parts.
int32_t CompareArrays(const RefDynamicArrayOfRValue* x, const RefDynamicArrayOfRValue* y) {
    NestingStack<CompareFrame> path;
    std::unique_ptr<ArrayPairSet> entered;
    // The difference of the lengths; with equal lengths the pair's elements are next.
    auto open = [&path](ArrayPair pair) -> int32_t {
        const int32_t length = pair.x != nullptr ? pair.x->m_length : 0;
        const int32_t difference = length - (pair.y != nullptr ? pair.y->m_length : 0);
        if (difference != 0 || length == 0) return difference;
        if (path.Size() >= VALUE_NESTING_LIMIT) {
            ReportNestingTooDeep("array_equals");
            return 1;
        }
        return path.Push(CompareFrame{pair, 0, length}) ? 0 : 1;
    };
    int32_t result = open(ArrayPair{x, y});
    while (result == 0 && !path.Empty()) {
        CompareFrame& frame = path.Top();
        if (frame.next == frame.length) {
            path.Pop();
            continue;
        }
        const RValue* a = &frame.pair.x->m_items[frame.next];
        const RValue* b = &frame.pair.y->m_items[frame.next];
        ++frame.next;
        if (!IsArrayWord(a) || !IsArrayWord(b)) {
            result = CompareValues(a, b, g_VM.MathEpsilon, false);
            continue;
        }
        if (entered == nullptr) {
            // The first nested pair: the pairs on the path so far are entered too.
            entered = std::make_unique<ArrayPairSet>(16);
            for (int32_t i = 0; i < path.Size(); ++i) entered->Insert(path[i].pair, 1);
        }
        const ArrayPair inner{a->arr, b->arr};
        if (entered->Find(inner) != nullptr) continue;
        entered->Insert(inner, 1);
        result = open(inner);
    }
    return result;
}

// Sorting ----------------------------------------------------------------------------------------

struct DirectionOrder {
    const RValue* items;
    int32_t direction; // 1 ascending, -1 descending
};

int32_t CompareInDirection(int32_t a, int32_t b, void* context) {
    const auto* order = static_cast<const DirectionOrder*>(context);
    return CompareValues(&order->items[a], &order->items[b], g_VM.MathEpsilon, false) * order->direction;
}

// One sort's comparison function, kept for that call alone (a comparison may sort other arrays).
struct FunctionOrder {
    CVObjectBase* self;
    CVObjectBase* other;
    RValue* function;
    RValue* items;
};

int32_t CompareByFunction(int32_t a, int32_t b, void* context) {
    const auto* order = static_cast<const FunctionOrder*>(context);
    RValue* arguments[2] = {&order->items[a], &order->items[b]};
    LocalValue answer;
    Call_Method(order->self, order->other, &answer.value, 2, order->function, arguments);
    return RValue_ToInt32(&answer.value);
}

struct BlockDeleter {
    void operator()(void* block) const { MemoryManager_Free(block); }
};

// A comparison function runs script code, which may read, resize or refill the array being sorted.
// So the sort orders a private copy of the elements (an array of its own, rooted, so that the
// collector keeps what the script drops meanwhile) and touches the array only once the whole order
// is known: the array then holds its original elements in that order, at their original positions
// (restored when the script shortened it); anything the script added past them stays after them.
// The merge sort reads positions only inside its runs, whatever the function answers.
void SortByFunction(CVObjectBase* self, CVObjectBase* other, RefDynamicArrayOfRValue* array, RValue* function) {
    int32_t count = array->m_length;
    RValue callee = *function; // the argument slot keeps the caller's reference for the whole call
    CVObjectBase* callSelf = self;
    CVObjectBase* callOther = other;
    bool madeMethod = RValue_Kind(&callee) != KIND_OBJECT;
    if (madeMethod) {
        // A function index becomes a new method value, made once per sort and kept from the
        // collector while only this routine holds it.
        Method_FromCallValue(&callee);
        if (RValue_Kind(&callee) != KIND_OBJECT) return; // no such function, reported
        GC_PushRoot(callee.obj);
    } else {
        callSelf = callOther = callee.obj;
    }
    struct PopMethod {
        bool pop;
        ~PopMethod() {
            if (pop) GC_PopRoots(1);
        }
    } popMethod{madeMethod};

    RefDynamicArrayOfRValue* copy = RefDynamicArray_Create();
    GCRootScope keepCopy(copy);
    if (!RefDynamicArray_Resize(copy, count)) return;
    for (int32_t i = 0; i < count; ++i) RValue_Assign(&copy->m_items[i], &array->m_items[i]);

    std::unique_ptr<int32_t[], BlockDeleter> order(
        static_cast<int32_t*>(MEMORY_ALLOC(static_cast<size_t>(count) * sizeof(int32_t))));
    if (order == nullptr) return;
    FunctionOrder context{callSelf, callOther, &callee, copy->m_items};
    if (!SortPositions(count, CompareByFunction, &context, order.get())) return;

    if (RefusesResize(array)) return;
    if (array->m_length < count && !RefDynamicArray_Resize(array, count)) return;
    GCRootScope keepArray(array);
    for (int32_t i = 0; i < count; ++i) {
        RValue* slot = &array->m_items[i];
        RValue_SetUndefined(slot);
        RValue_Assign(slot, &copy->m_items[order[i]]);
    }
}

// Two-dimensional writes ---------------------------------------------------------------------------

enum class Set2DResult { None, Value, Previous };

// The names the two errors of a two-dimensional write give (the engine spells them differently).
struct Set2DNames {
    const char* notRow;     // "<name> :: first referenced entry is not an array"
    const char* indexError; // the out-of-range record
};

// The row slot is fetched for writing with growth (a non-array row becomes a new empty array) under
// the outer array's owner, so that copy-on-write does not clone it; element `column` of the row is
// then written.
void Set2D(RValue* result, RValue* outer, int32_t row, int32_t column, const RValue* element, Set2DResult mode,
           const Set2DNames& names) {
    ClearIndexError();
    LocalValue slot;
    {
        ArrayOwnerScope owner(OwnerOf(outer));
        RValue_GetElement(&slot.value, outer, nullptr, row, true, true);
    }
    RValue* rowValue = slot.value.kind == KIND_PTR ? static_cast<RValue*>(slot.value.ptr) : nullptr;
    if (rowValue == nullptr || !IsArrayKind(rowValue) || rowValue->arr == nullptr)
        return ReportRuntimeError("%s :: first referenced entry is not an array", names.notRow);
    if (mode == Set2DResult::Previous) RValue_GetElement(result, rowValue, nullptr, column, false, false);
    RefDynamicArray_SetElement(rowValue, element, nullptr, column);
    if (ReportIndexError(names.indexError)) return;
    if (mode == Set2DResult::Value) RValue_Assign(result, element);
}

// The checks the pre and post forms make before their write: the array, then the count. The
// engine's texts spell their names with a small d.
RValue* Set2DTarget(int32_t argc, RValue* args, const char* name) {
    RValue* outer = argc > 0 ? Referred(&args[0]) : nullptr;
    if (argc > 0 && outer == nullptr) return nullptr; // a refused pointer, reported
    if (outer != nullptr && !IsArrayWord(outer)) {
        ReportRuntimeError("%s :: argument 0 is not an array", name);
        return nullptr;
    }
    if (argc != 4) {
        ReportRuntimeError("%s :: takes 4 arguments", name);
        return nullptr;
    }
    return outer;
}

} // namespace

// The built-ins ------------------------------------------------------------------------------------

BUILTIN(F_ArrayLength, 0) {
    if (argc >= 1 && IsArrayWord(&args[0]) && args[0].arr != nullptr)
        RValue_SetReal(result, args[0].arr->m_length);
}

BUILTIN(F_ArrayLength2D, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    RValue_SetReal(result, 0);
    // An index past every array is out of range here as any other is: the result stays 0.
    const double index = WholeArgument(args, 1);
    const RValue* outer = &args[0];
    if (index < 0 || !IsArrayWord(outer) || outer->arr == nullptr || index >= outer->arr->m_length) return;
    const RValue* row = &outer->arr->m_items[static_cast<int32_t>(index)];
    if (IsArrayWord(row) && row->arr != nullptr) RValue_SetReal(result, row->arr->m_length);
}

BUILTIN(F_ArrayHeight2D, 0) {
    RValue_SetReal(result, 0);
    if (argc == 1 && IsArrayWord(&args[0]) && args[0].arr != nullptr)
        RValue_SetReal(result, args[0].arr->m_length);
}

BUILTIN(F_ArrayGet, 2) {
    int32_t index = 0;
    if (!Builtin_HasArguments(argc, 2) || !IndexArgument(args, 1, &index)) return;
    bool forWrite = argc > 2 && ArgGetBool(args, 2);
    Array_GetOnValue(result, &args[0], index, forWrite);
}

BUILTIN(F_ArraySet, 0) {
    const RValue* target = argc > 0 ? Referred(&args[0]) : nullptr;
    if (argc > 0 && target == nullptr) return; // a refused pointer, reported
    if (argc == 3 && IsArrayKind(target) && target->arr != nullptr) {
        int32_t index = 0;
        if (IndexArgument(args, 1, &index)) Array_SetOnValue(&args[0], index, &args[2]);
        return;
    }
    if (argc == 0 || IsArrayWord(&args[0])) {
        ReportRuntimeError("%s :: takes 3 arguments", CurrentBuiltinName);
    } else {
        ReportRuntimeError("%s :: argument 0 is not an array", CurrentBuiltinName);
    }
}

// An empty call is refused before the array is looked at, any other wrong count after it.
BUILTIN(F_ArraySetPre, 0) {
    if (!Builtin_HasArguments(argc, 1, kAnyArgumentCount, "%s :: takes 3 arguments")) return;
    RValue* target = Referred(&args[0]);
    if (target == nullptr) return;
    if (!IsArrayKind(target) || target->arr == nullptr)
        return ReportRuntimeError("%s :: argument 0 is not an array", CurrentBuiltinName);
    int32_t index = 0;
    if (!Builtin_HasArguments(argc, 3, 3) || !IndexArgument(args, 1, &index)) return;
    ClearIndexError();
    RefDynamicArray_SetElement(target, &args[2], nullptr, index);
    if (ReportIndexError(CurrentBuiltinName)) return;
    RValue_Assign(result, &args[2]);
}

BUILTIN(F_ArraySetPost, 3) {
    if (!Builtin_HasArguments(argc, 3)) return;
    RValue* target = Referred(&args[0]);
    int32_t index = 0;
    if (target == nullptr || !IndexArgument(args, 1, &index)) return;
    ClearIndexError();
    RValue_GetElement(result, target, nullptr, index, false, false);
    if (ReportIndexError(CurrentBuiltinName)) return;
    RefDynamicArray_SetElement(target, &args[2], nullptr, index);
}

BUILTIN(F_ArrayGet2D, 0) {
    if (!Builtin_HasArguments(argc, 1, kAnyArgumentCount, "%s :: takes 3 arguments")) return;
    RValue* outer = Referred(&args[0]);
    if (outer == nullptr) return;
    if (!IsArrayWord(outer))
        return ReportRuntimeError("%s :: argument 0 is not an array", CurrentBuiltinName);
    int32_t row = 0;
    int32_t column = 0;
    if (!Builtin_HasArguments(argc, 3, 3) || !IndexArgument(args, 1, &row) ||
        !IndexArgument(args, 2, &column))
        return;
    ClearIndexError();
    LocalValue rowValue;
    {
        ArrayOwnerScope owner(OwnerOf(outer));
        RValue_GetElement(&rowValue.value, outer, nullptr, row, false, false);
    }
    RValue* rowArray = Referred(&rowValue.value);
    if (rowArray == nullptr) return;
    if (!IsArrayKind(rowArray) || rowArray->arr == nullptr)
        return ReportRuntimeError("%s :: first referenced entry is not an array", CurrentBuiltinName);
    RValue_GetElement(result, rowArray, nullptr, column, false, false);
    ReportIndexError("array_get_2d"); // the engine's text spells it with a small d
}

// The engine's count text spells the name with a small d.
BUILTIN(F_ArraySet2D, 0) {
    int32_t row = 0;
    int32_t column = 0;
    if (!Builtin_HasArguments(argc, 4, 4, "array_set_2d :: takes 4 arguments") ||
        !IndexArgument(args, 1, &row) || !IndexArgument(args, 2, &column))
        return;
    Array_Set2DOnValue(&args[0], row, column, &args[3]);
}

BUILTIN(F_ArraySet2DPre, 0) {
    RValue* outer = Set2DTarget(argc, args, "array_set_2d_pre");
    int32_t row = 0;
    int32_t column = 0;
    if (outer == nullptr || !IndexArgument(args, 1, &row) || !IndexArgument(args, 2, &column)) return;
    Set2D(result, outer, row, column, &args[3], Set2DResult::Value, {CurrentBuiltinName, "array_set_2d_pre"});
}

BUILTIN(F_ArraySet2DPost, 0) {
    RValue* outer = Set2DTarget(argc, args, "array_set_2d_post");
    int32_t row = 0;
    int32_t column = 0;
    if (outer == nullptr || !IndexArgument(args, 1, &row) || !IndexArgument(args, 2, &column)) return;
    Set2D(result, outer, row, column, &args[3], Set2DResult::Previous,
          {CurrentBuiltinName, "array_set_2d_post"});
}

BUILTIN(F_ArrayEquals, 0) {
    RValue_SetBool(result, false);
    if (!Builtin_HasArguments(argc, 2, 2)) return;
    if (!IsArrayKind(&args[0]) || !IsArrayKind(&args[1]))
        return ReportNotAnArray(IsArrayWord(&args[0]) ? 1 : 0);
    RValue_SetBool(result, Array_CompareElements(args[1].arr, args[0].arr) == 0);
}

BUILTIN(F_ArrayCreate, 0) {
    // The size first: one no array can hold makes nothing.
    int32_t count = 0;
    if (argc > 0 && !SizeArgument(args, 0, &count)) return;
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    array->m_owner = g_Access.CurrentArrayOwner;
    RValue_SetArray(result, array);
    if (count <= 0) return;
    // The items start as the number 0, which is all zero bytes: storage taken zeroed (fresh pages
    // are zeros already, and are not cleared again).
    if (!RefDynamicArray_AllocateItems(array, count) || argc == 1) return;
    for (int32_t i = count - 1; i >= 0; --i) RefDynamicArray_SetElement(result, &args[1], nullptr, i);
}

BUILTIN(F_ArrayCopy, 0) {
    if (!Builtin_HasArguments(argc, 5, 5)) return;
    if (!IsArrayKind(&args[0]) || !IsArrayKind(&args[2]))
        return ReportNotAnArray(IsArrayWord(&args[0]) ? 2 : 0);
    int32_t destinationIndex = 0;
    int32_t sourceIndex = 0;
    int32_t count = 0;
    if (!IndexArgument(args, 1, &destinationIndex) || !IndexArgument(args, 3, &sourceIndex) ||
        !SizeArgument(args, 4, &count, "length"))
        return;
    // Their sums are taken in 64 bits.
    const int64_t destination = destinationIndex;
    const int64_t source = sourceIndex;
    const int64_t length = count;
    RValue* to = &args[0];
    RValue* from = &args[2];
    // Only offsets that name an element of the source copy anything: the walk covers those alone,
    // so a huge length over a short source costs nothing.
    int64_t sourceLength = from->arr != nullptr ? from->arr->m_length : 0;
    int64_t first = std::max<int64_t>(0, -source);
    int64_t end = std::min(length, sourceLength - source);
    // From the last element to the first, so that a copy to a higher index within one array reads
    // each element before it is overwritten; a copy to a lower index within one array goes from the
    // first element for the same reason.
    bool forward = to->arr == from->arr && destination < source;
    for (int64_t n = 0; n < end - first; ++n) {
        int64_t k = forward ? first + n : end - 1 - n;
        if (destination + k > INT32_MAX) continue;
        const RValue* element = RValue_ElementPointer(from, static_cast<int32_t>(source + k));
        if (element != nullptr) RefDynamicArray_SetElement(to, element, nullptr, static_cast<int32_t>(destination + k));
    }
}

BUILTIN(F_ArrayResize, 2) {
    int32_t length = 0;
    if (!Builtin_HasArguments(argc, 2) || !SizeArgument(args, 1, &length)) return;
    RefDynamicArrayOfRValue* array = ArrayArgument(&args[0]);
    if (array == nullptr || RefusesResize(array)) return;
    if (length < 0) return ReportRuntimeError("%s :: size cannot be negative", CurrentBuiltinName);
    RefDynamicArray_Resize(array, length);
}

BUILTIN(F_ArrayPush, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RefDynamicArrayOfRValue* array = ArrayArgument(&args[0]);
    if (array == nullptr) return;
    // Under the array's own owner copy-on-write never clones: a shared array grows for every holder.
    ArrayOwnerScope owner(array->m_owner);
    int64_t length = array->m_length;
    for (int32_t i = argc - 1; i >= 1; --i) {
        int64_t index = length + i - 1;
        if (index > INT32_MAX) continue;
        RValue_SetElement(&args[0], &args[i], self, static_cast<int32_t>(index));
    }
}

BUILTIN(F_ArrayPop, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    RefDynamicArrayOfRValue* array = ArrayArgument(&args[0]);
    if (array == nullptr || array->m_length == 0) return;
    int32_t last = array->m_length - 1;
    RValue_GetElement(result, &args[0], nullptr, last, false, false);
    RefDynamicArray_Resize(array, last);
}

BUILTIN(F_ArrayInsert, 2) {
    int32_t index = 0;
    if (!Builtin_HasArguments(argc, 2) || !IndexArgument(args, 1, &index)) return;
    if (index < 0) return ReportRuntimeError("%s :: base index cannot be negative", CurrentBuiltinName);
    RefDynamicArrayOfRValue* array = ArrayArgument(&args[0]);
    if (array == nullptr || RefusesResize(array)) return;
    int32_t count = argc - 2;
    if (count <= 0) return;
    int32_t length = array->m_length;
    if (static_cast<int64_t>(std::max(length, index)) + count > INT32_MAX)
        return ReportRuntimeError("%s :: the array would be longer than an array can be", CurrentBuiltinName);
    if (!RefDynamicArray_Resize(array, length + count)) return;
    if (index < length) {
        RValue* items = array->m_items;
        std::memmove(&items[index + count], &items[index], static_cast<size_t>(length - index) * sizeof(RValue));
        std::memset(static_cast<void*>(&items[index]), 0, static_cast<size_t>(count) * sizeof(RValue));
    }
    ArrayOwnerScope owner(array->m_owner);
    for (int32_t k = count - 1; k >= 0; --k) RValue_SetElement(&args[0], &args[2 + k], self, index + k);
}

BUILTIN(F_ArrayDelete, 3) {
    int32_t index = 0;
    if (!Builtin_HasArguments(argc, 3) || !IndexArgument(args, 1, &index)) return;
    if (index < 0) return ReportRuntimeError("%s :: base index cannot be negative", CurrentBuiltinName);
    int32_t count = 0;
    if (!SizeArgument(args, 2, &count, "count")) return;
    if (count < 0) return ReportRuntimeError("%s :: count delete cannot be negative", CurrentBuiltinName);
    RefDynamicArrayOfRValue* array = ArrayArgument(&args[0]);
    if (array == nullptr || RefusesResize(array)) return;
    int32_t length = array->m_length;
    if (index > length)
        return ReportRuntimeError("%s :: index is not within the array bounds", CurrentBuiltinName);
    if (static_cast<int64_t>(index) + count >= length) count = length - index;
    if (count == 0) return;
    RValue* items = array->m_items;
    for (int32_t i = index; i < index + count; ++i) RValue_SetUndefined(&items[i]);
    std::memmove(&items[index], &items[index + count], static_cast<size_t>(length - index - count) * sizeof(RValue));
    std::memset(static_cast<void*>(&items[length - count]), 0, static_cast<size_t>(count) * sizeof(RValue));
    RefDynamicArray_Resize(array, length - count);
}

BUILTIN(F_ArraySort, 2) {
    if (!Builtin_HasArguments(argc, 2)) return;
    if (!IsArrayKind(&args[0])) return ReportNotAnArray(0);
    RValue* order = &args[1];
    uint32_t kind = RValue_Kind(order);
    bool byFunction = (kind == KIND_OBJECT && JS_IsCallable(order)) || kind == KIND_NUMBER || kind == KIND_INT32 ||
                      kind == KIND_INT64;
    bool ascending = !byFunction && RValue_ToBool(order);
    RefDynamicArrayOfRValue* array = args[0].arr;
    if (array == nullptr || RefusesResize(array) || array->m_length < 2) return;
    if (byFunction) {
        SortByFunction(self, other, array, order);
        return;
    }
    DirectionOrder context{array->m_items, ascending ? 1 : -1};
    SortValuesByPositions(array->m_items, array->m_length, CompareInDirection, &context);
}

BUILTIN(F_ArraySetOwner, 1) {
    if (!Builtin_HasArguments(argc, 1)) return;
    g_Access.CurrentArrayOwner = static_cast<intptr_t>(ArgGetInt64(args, 0));
}

// The native forms ---------------------------------------------------------------------------------

void Array_GetOnValue(RValue* result, RValue* arrayValue, int32_t index, bool forWrite) {
    RValue* target = Referred(arrayValue);
    if (target == nullptr) return;
    if (!IsArrayWord(target))
        return ReportRuntimeError("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(target->kind),
                                  target->kind);
    ClearIndexError();
    RValue_GetElement(result, target, nullptr, index, forWrite, false);
    ReportIndexError("array_get", "Index");
}

void Array_SetOnValue(RValue* arrayValue, int32_t index, const RValue* element) {
    RValue* target = Referred(arrayValue);
    if (target == nullptr) return;
    if (!IsArrayKind(target) || target->arr == nullptr)
        return ReportRuntimeError("array_set :: argument 0 is not an array");
    ClearIndexError();
    RefDynamicArray_SetElement(target, element, nullptr, index);
    ReportIndexError("array_set");
}

void Array_Set2DOnValue(RValue* arrayValue, int32_t row, int32_t column, const RValue* element) {
    RValue* outer = Referred(arrayValue);
    if (outer == nullptr) return;
    if (!IsArrayWord(outer)) return ReportRuntimeError("array_set_2d :: argument 0 is not an array");
    LocalValue unused;
    Set2D(&unused.value, outer, row, column, element, Set2DResult::None, {"array_set_2D", "array_set_2d"});
}

int32_t Array_CompareElements(const RefDynamicArrayOfRValue* x, const RefDynamicArrayOfRValue* y) {
    return CompareArrays(x, y);
}
