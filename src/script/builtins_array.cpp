// The array built-ins: measuring, making, copying, comparing, growing, shrinking and sorting script
// arrays, and the element get and set built-ins (one and two dimensions, with pre- and
// post-assignment results) that compiled code of older games calls instead of element
// instructions. Element reads and writes go through the runtime's own element routines, so growth,
// copy-on-write, native properties and the out-of-range record behave as they do for instructions.
#include "script/builtins_array.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "data/ds/compare_values.h"
#include "data/ds/ds_sort.h"
#include "foundation/memory_manager.h"
#include "foundation/probe_hash_map.h"
#include "script/argument_count.h"
#include "script/argument_readers.h"
#include "script/builtin_name_table.h"
#include "script/builtins_families.h"
#include "script/call_method.h"
#include "script/conversions.h"
#include "script/errors/runtime_error.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/math_epsilon.h"
#include "script/method_values.h"
#include "script/ref_array.h"
#include "script/value_converters.h"
#include "script/value_nesting.h"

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
    explicit ArrayOwnerScope(intptr_t owner) : m_saved(CurrentArrayOwner) { CurrentArrayOwner = owner; }
    ~ArrayOwnerScope() { CurrentArrayOwner = m_saved; }
    ArrayOwnerScope(const ArrayOwnerScope&) = delete;
    ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;

private:
    intptr_t m_saved;
};

intptr_t OwnerOf(const RValue* arrayValue) {
    return arrayValue->arr != nullptr ? arrayValue->arr->m_owner : CurrentArrayOwner;
}

// The get and set built-ins accept a pointer value to the value that holds the array: an element
// slot that an element read for writing lent. Null (after the error) for any other pointer.
RValue* Referred(RValue* value) {
    return value->kind == KIND_PTR && value->ptr != nullptr ? ScriptPointer_Slot(value) : value;
}

// Some tests compare the whole kind word (marks included), others only its kind bits.
bool IsArrayWord(const RValue* value) { return value->kind == KIND_ARRAY; }
bool IsArrayKind(const RValue* value) { return RValue_Kind(value) == KIND_ARRAY; }

// The array behind a value of kind array, for the built-ins that change a length; null (after
// the built-in's error) when there is none.
RefDynamicArrayOfRValue* ArrayArgument(const RValue* value, const char* name) {
    if (!IsArrayKind(value) || value->arr == nullptr) {
        ReportRuntimeError("%s :: argument 0 is not an array", name);
        return nullptr;
    }
    return value->arr;
}

bool RefusesResize(const RefDynamicArrayOfRValue* array) {
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) == 0) return false;
    ReportRuntimeError("Unable to resize an immutable array");
    return true;
}

void ClearIndexError() { ArrayIndexError.set = 0; }

// Reports the out-of-range record, when one was made, with the built-in's text.
bool ReportIndexError(const char* format) {
    if (ArrayIndexError.set == 0) return false;
    ReportRuntimeError(format, ArrayIndexError.index, ArrayIndexError.length);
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
            result = CompareValues(a, b, MathEpsilon, false);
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
    return CompareValues(&order->items[a], &order->items[b], MathEpsilon, false) * order->direction;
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
    if (!DsSort_Order(count, CompareByFunction, &context, order.get())) return;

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

struct Set2DTexts {
    const char* notRow;     // the row slot holds no array
    const char* indexError; // the out-of-range record, "%d" index and "%d" length
};

// The row slot is fetched for writing with growth (a non-array row becomes a new empty array) under
// the outer array's owner, so that copy-on-write does not clone it; element `column` of the row is
// then written.
void Set2D(RValue* result, RValue* outer, int32_t row, int32_t column, const RValue* element, Set2DResult mode,
           const Set2DTexts& texts) {
    ClearIndexError();
    LocalValue slot;
    {
        ArrayOwnerScope owner(OwnerOf(outer));
        RValue_GetElement(&slot.value, outer, nullptr, row, true, true);
    }
    RValue* rowValue = slot.value.kind == KIND_PTR ? static_cast<RValue*>(slot.value.ptr) : nullptr;
    if (rowValue == nullptr || !IsArrayKind(rowValue) || rowValue->arr == nullptr) {
        ReportRuntimeError("%s", texts.notRow);
        return;
    }
    if (mode == Set2DResult::Previous) RValue_GetElement(result, rowValue, nullptr, column, false, false);
    RefDynamicArray_SetElement(rowValue, element, nullptr, column);
    if (ReportIndexError(texts.indexError)) return;
    if (mode == Set2DResult::Value) RValue_Assign(result, element);
}

// The built-ins ------------------------------------------------------------------------------------

#define ARRAY_BUILTIN(name)                                                                                \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CVObjectBase* self,                           \
              [[maybe_unused]] CVObjectBase* other, int32_t argumentCount, RValue* arguments)

ARRAY_BUILTIN(F_ArrayLength) {
    if (argumentCount >= 1 && IsArrayWord(&arguments[0]) && arguments[0].arr != nullptr)
        RValue_SetReal(result, arguments[0].arr->m_length);
}

ARRAY_BUILTIN(F_ArrayLength2D) {
    if (!Builtin_HasArguments("array_length_2d", argumentCount, 2)) return;
    RValue_SetReal(result, 0);
    int32_t index = ArgGetInt32(arguments, 1);
    const RValue* outer = &arguments[0];
    if (index < 0 || !IsArrayWord(outer) || outer->arr == nullptr || index >= outer->arr->m_length) return;
    const RValue* row = &outer->arr->m_items[index];
    if (IsArrayWord(row) && row->arr != nullptr) RValue_SetReal(result, row->arr->m_length);
}

ARRAY_BUILTIN(F_ArrayHeight2D) {
    RValue_SetReal(result, 0);
    if (argumentCount == 1 && IsArrayWord(&arguments[0]) && arguments[0].arr != nullptr)
        RValue_SetReal(result, arguments[0].arr->m_length);
}

ARRAY_BUILTIN(F_ArrayGet) {
    if (!Builtin_HasArguments("array_get", argumentCount, 2)) return;
    int32_t index = ArgGetInt32(arguments, 1);
    bool forWrite = argumentCount > 2 && ArgGetBool(arguments, 2);
    Array_GetOnValue(result, &arguments[0], index, forWrite);
}

ARRAY_BUILTIN(F_ArraySet) {
    const RValue* target = argumentCount > 0 ? Referred(&arguments[0]) : nullptr;
    if (argumentCount > 0 && target == nullptr) return;
    if (argumentCount == 3 && IsArrayKind(target) && target->arr != nullptr) {
        Array_SetOnValue(&arguments[0], ArgGetInt32(arguments, 1), &arguments[2]);
        return;
    }
    if (argumentCount == 0 || IsArrayWord(&arguments[0])) {
        ReportRuntimeError("array_set :: takes 3 arguments");
    } else {
        ReportRuntimeError("array_set :: argument 0 is not an array");
    }
}

ARRAY_BUILTIN(F_ArraySetPre) {
    if (argumentCount == 0) {
        ReportRuntimeError("array_set_pre :: takes 3 arguments");
        return;
    }
    RValue* target = Referred(&arguments[0]);
    if (target == nullptr) return;
    if (!IsArrayKind(target) || target->arr == nullptr) {
        ReportRuntimeError("array_set_pre :: argument 0 is not an array");
        return;
    }
    if (argumentCount != 3) {
        ReportRuntimeError("array_set_pre :: takes 3 arguments");
        return;
    }
    ClearIndexError();
    RefDynamicArray_SetElement(target, &arguments[2], nullptr, ArgGetInt32(arguments, 1));
    if (ReportIndexError("array_set_pre :: variable Index [%d] out of range [%d]")) return;
    RValue_Assign(result, &arguments[2]);
}

ARRAY_BUILTIN(F_ArraySetPost) {
    if (!Builtin_HasArguments("array_set_post", argumentCount, 3)) return;
    RValue* target = Referred(&arguments[0]);
    if (target == nullptr) return;
    int32_t index = ArgGetInt32(arguments, 1);
    ClearIndexError();
    RValue_GetElement(result, target, nullptr, index, false, false);
    if (ReportIndexError("array_set_post :: variable Index [%d] out of range [%d]")) return;
    RefDynamicArray_SetElement(target, &arguments[2], nullptr, index);
}

ARRAY_BUILTIN(F_ArrayGet2D) {
    if (argumentCount == 0) {
        ReportRuntimeError("array_get_2D :: takes 3 arguments");
        return;
    }
    RValue* outer = Referred(&arguments[0]);
    if (outer == nullptr) return;
    if (!IsArrayWord(outer)) {
        ReportRuntimeError("array_get_2D :: argument 0 is not an array");
        return;
    }
    if (argumentCount != 3) {
        ReportRuntimeError("array_get_2D :: takes 3 arguments");
        return;
    }
    int32_t row = ArgGetInt32(arguments, 1);
    int32_t column = ArgGetInt32(arguments, 2);
    ClearIndexError();
    LocalValue rowValue;
    {
        ArrayOwnerScope owner(OwnerOf(outer));
        RValue_GetElement(&rowValue.value, outer, nullptr, row, false, false);
    }
    RValue* rowArray = Referred(&rowValue.value);
    if (rowArray == nullptr) return;
    if (!IsArrayKind(rowArray) || rowArray->arr == nullptr) {
        ReportRuntimeError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    RValue_GetElement(result, rowArray, nullptr, column, false, false);
    ReportIndexError("array_get_2d :: variable Index [%d] out of range [%d]");
}

ARRAY_BUILTIN(F_ArraySet2D) {
    if (argumentCount != 4) {
        ReportRuntimeError("array_set_2d :: takes 4 arguments");
        return;
    }
    Array_Set2DOnValue(&arguments[0], ArgGetInt32(arguments, 1), ArgGetInt32(arguments, 2), &arguments[3]);
}

// The checks the pre and post forms make before their write: the array, then the count.
RValue* Set2DTarget(int32_t argumentCount, RValue* arguments, const char* name) {
    RValue* outer = argumentCount > 0 ? Referred(&arguments[0]) : nullptr;
    if (argumentCount > 0 && outer == nullptr) return nullptr;
    if (outer != nullptr && !IsArrayWord(outer)) {
        ReportRuntimeError("%s :: argument 0 is not an array", name);
        return nullptr;
    }
    if (argumentCount != 4) {
        ReportRuntimeError("%s :: takes 4 arguments", name);
        return nullptr;
    }
    return outer;
}

ARRAY_BUILTIN(F_ArraySet2DPre) {
    RValue* outer = Set2DTarget(argumentCount, arguments, "array_set_2d_pre");
    if (outer == nullptr) return;
    Set2D(result, outer, ArgGetInt32(arguments, 1), ArgGetInt32(arguments, 2), &arguments[3], Set2DResult::Value,
          {"array_set_2D_pre :: first referenced entry is not an array",
           "array_set_2d_pre :: variable Index [%d] out of range [%d]"});
}

ARRAY_BUILTIN(F_ArraySet2DPost) {
    RValue* outer = Set2DTarget(argumentCount, arguments, "array_set_2d_post");
    if (outer == nullptr) return;
    Set2D(result, outer, ArgGetInt32(arguments, 1), ArgGetInt32(arguments, 2), &arguments[3],
          Set2DResult::Previous,
          {"array_set_2D_post :: first referenced entry is not an array",
           "array_set_2d_post :: variable Index [%d] out of range [%d]"});
}

ARRAY_BUILTIN(F_ArrayEquals) {
    RValue_SetBool(result, false);
    if (argumentCount != 2) {
        ReportRuntimeError("array_equals :: takes 2 arguments");
        return;
    }
    if (!IsArrayKind(&arguments[0]) || !IsArrayKind(&arguments[1])) {
        ReportRuntimeError(IsArrayWord(&arguments[0]) ? "array_equals :: argument 1 is not an array"
                                                      : "array_equals :: argument 0 is not an array");
        return;
    }
    RValue_SetBool(result, Array_CompareElements(arguments[1].arr, arguments[0].arr) == 0);
}

ARRAY_BUILTIN(F_ArrayCreate) {
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    array->m_owner = CurrentArrayOwner;
    RValue_SetUndefined(result);
    result->arr = array;
    result->kind = KIND_ARRAY;
    int32_t count = argumentCount > 0 ? ArgGetInt32(arguments, 0) : 0;
    if (count <= 0) return;
    RValue zero;
    RValue_InitUndefined(&zero);
    zero.kind = KIND_NUMBER;
    const RValue* fill = argumentCount > 1 ? &arguments[1] : &zero;
    // The last element first, so that the storage grows once.
    RefDynamicArray_SetElement(result, fill, nullptr, count - 1);
    if (argumentCount == 1 || array->m_length != count) return;
    for (int32_t i = count - 2; i >= 0; --i) RefDynamicArray_SetElement(result, fill, nullptr, i);
}

ARRAY_BUILTIN(F_ArrayCopy) {
    if (argumentCount != 5) {
        ReportRuntimeError("array_copy :: takes 5 arguments");
        return;
    }
    if (!IsArrayKind(&arguments[0]) || !IsArrayKind(&arguments[2])) {
        ReportRuntimeError(IsArrayWord(&arguments[0]) ? "array_copy :: argument 2 is not an array"
                                                      : "array_copy :: argument 0 is not an array");
        return;
    }
    int64_t destination = ArgGetInt32(arguments, 1);
    int64_t source = ArgGetInt32(arguments, 3);
    int64_t length = ArgGetInt32(arguments, 4);
    RValue* to = &arguments[0];
    RValue* from = &arguments[2];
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

ARRAY_BUILTIN(F_ArrayResize) {
    if (!Builtin_HasArguments("array_resize", argumentCount, 2)) return;
    int32_t length = ArgGetInt32(arguments, 1);
    RefDynamicArrayOfRValue* array = ArrayArgument(&arguments[0], "array_resize");
    if (array == nullptr || RefusesResize(array)) return;
    if (length < 0) {
        ReportRuntimeError("array_resize :: size cannot be negative");
        return;
    }
    RefDynamicArray_Resize(array, length);
}

ARRAY_BUILTIN(F_ArrayPush) {
    if (!Builtin_HasArguments("array_push", argumentCount, 1)) return;
    RefDynamicArrayOfRValue* array = ArrayArgument(&arguments[0], "array_push");
    if (array == nullptr) return;
    // Under the array's own owner copy-on-write never clones: a shared array grows for every holder.
    ArrayOwnerScope owner(array->m_owner);
    int64_t length = array->m_length;
    for (int32_t i = argumentCount - 1; i >= 1; --i) {
        int64_t index = length + i - 1;
        if (index > INT32_MAX) continue;
        RValue_SetElement(&arguments[0], &arguments[i], self, static_cast<int32_t>(index));
    }
}

ARRAY_BUILTIN(F_ArrayPop) {
    if (!Builtin_HasArguments("array_pop", argumentCount, 1)) return;
    RefDynamicArrayOfRValue* array = ArrayArgument(&arguments[0], "array_pop");
    if (array == nullptr || array->m_length == 0) return;
    int32_t last = array->m_length - 1;
    RValue_GetElement(result, &arguments[0], nullptr, last, false, false);
    RefDynamicArray_Resize(array, last);
}

ARRAY_BUILTIN(F_ArrayInsert) {
    if (!Builtin_HasArguments("array_insert", argumentCount, 2)) return;
    int32_t index = ArgGetInt32(arguments, 1);
    if (index < 0) {
        ReportRuntimeError("array_insert :: base index cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayArgument(&arguments[0], "array_insert");
    if (array == nullptr || RefusesResize(array)) return;
    int32_t count = argumentCount - 2;
    if (count <= 0) return;
    int32_t length = array->m_length;
    if (static_cast<int64_t>(std::max(length, index)) + count > INT32_MAX) {
        ReportRuntimeError("array_insert :: the array would be longer than an array can be");
        return;
    }
    if (!RefDynamicArray_Resize(array, length + count)) return;
    if (index < length) {
        RValue* items = array->m_items;
        std::memmove(&items[index + count], &items[index], static_cast<size_t>(length - index) * sizeof(RValue));
        std::memset(static_cast<void*>(&items[index]), 0, static_cast<size_t>(count) * sizeof(RValue));
    }
    ArrayOwnerScope owner(array->m_owner);
    for (int32_t k = count - 1; k >= 0; --k) RValue_SetElement(&arguments[0], &arguments[2 + k], self, index + k);
}

ARRAY_BUILTIN(F_ArrayDelete) {
    if (!Builtin_HasArguments("array_delete", argumentCount, 3)) return;
    int32_t index = ArgGetInt32(arguments, 1);
    if (index < 0) {
        ReportRuntimeError("array_delete :: base index cannot be negative");
        return;
    }
    int32_t count = ArgGetInt32(arguments, 2);
    if (count < 0) {
        ReportRuntimeError("array_delete :: count delete cannot be negative");
        return;
    }
    RefDynamicArrayOfRValue* array = ArrayArgument(&arguments[0], "array_delete");
    if (array == nullptr || RefusesResize(array)) return;
    int32_t length = array->m_length;
    if (index > length) {
        ReportRuntimeError("array_delete :: index is not within the array bounds");
        return;
    }
    if (static_cast<int64_t>(index) + count >= length) count = length - index;
    if (count == 0) return;
    RValue* items = array->m_items;
    for (int32_t i = index; i < index + count; ++i) RValue_SetUndefined(&items[i]);
    std::memmove(&items[index], &items[index + count], static_cast<size_t>(length - index - count) * sizeof(RValue));
    std::memset(static_cast<void*>(&items[length - count]), 0, static_cast<size_t>(count) * sizeof(RValue));
    RefDynamicArray_Resize(array, length - count);
}

ARRAY_BUILTIN(F_ArraySort) {
    if (!Builtin_HasArguments("array_sort", argumentCount, 2)) return;
    if (!IsArrayKind(&arguments[0])) {
        ReportRuntimeError("array_sort :: argument 0 is not an array");
        return;
    }
    RValue* order = &arguments[1];
    uint32_t kind = RValue_Kind(order);
    bool byFunction = (kind == KIND_OBJECT && JS_IsCallable(order)) || kind == KIND_NUMBER || kind == KIND_INT32 ||
                      kind == KIND_INT64;
    bool ascending = !byFunction && RValue_ToBool(order);
    RefDynamicArrayOfRValue* array = arguments[0].arr;
    if (array == nullptr || RefusesResize(array) || array->m_length < 2) return;
    if (byFunction) {
        SortByFunction(self, other, array, order);
        return;
    }
    DirectionOrder context{array->m_items, ascending ? 1 : -1};
    DsSort_ValuesBy(array->m_items, array->m_length, CompareInDirection, &context);
}

ARRAY_BUILTIN(F_ArraySetOwner) {
    if (!Builtin_HasArguments("@@array_set_owner@@", argumentCount, 1)) return;
    CurrentArrayOwner = static_cast<intptr_t>(ArgGetInt64(arguments, 0));
}

#undef ARRAY_BUILTIN

const BuiltinName kArrayRoutines[] = {
    {"array_length", F_ArrayLength},
    {"array_length_1d", F_ArrayLength},
    {"array_length_2d", F_ArrayLength2D},
    {"array_height_2d", F_ArrayHeight2D},
    {"array_get", F_ArrayGet},
    {"array_set", F_ArraySet},
    {"array_set_pre", F_ArraySetPre},
    {"array_set_post", F_ArraySetPost},
    {"array_get_2D", F_ArrayGet2D},
    {"array_set_2D", F_ArraySet2D},
    {"array_set_2D_pre", F_ArraySet2DPre},
    {"array_set_2D_post", F_ArraySet2DPost},
    {"array_equals", F_ArrayEquals},
    {"array_create", F_ArrayCreate},
    {"array_copy", F_ArrayCopy},
    {"array_resize", F_ArrayResize},
    {"array_push", F_ArrayPush},
    {"array_pop", F_ArrayPop},
    {"array_insert", F_ArrayInsert},
    {"array_delete", F_ArrayDelete},
    {"array_sort", F_ArraySort},
    {"@@array_set_owner@@", F_ArraySetOwner},
};

} // namespace

BuiltinFn ArrayFamily_Find(const char* name) {
    return BuiltinName_Find(kArrayRoutines, std::size(kArrayRoutines), name);
}

// The native forms ---------------------------------------------------------------------------------

void Array_GetOnValue(RValue* result, RValue* arrayValue, int32_t index, bool forWrite) {
    RValue* target = Referred(arrayValue);
    if (target == nullptr) return;
    if (!IsArrayWord(target)) {
        ReportRuntimeError("array_get :: argument 0 is not an array %d(%08x)", static_cast<int>(target->kind),
                           target->kind);
        return;
    }
    ClearIndexError();
    RValue_GetElement(result, target, nullptr, index, forWrite, false);
    ReportIndexError("array_get :: Index [%d] out of range [%d]");
}

void Array_SetOnValue(RValue* arrayValue, int32_t index, const RValue* element) {
    RValue* target = Referred(arrayValue);
    if (target == nullptr) return;
    if (!IsArrayKind(target) || target->arr == nullptr) {
        ReportRuntimeError("array_set :: argument 0 is not an array");
        return;
    }
    ClearIndexError();
    RefDynamicArray_SetElement(target, element, nullptr, index);
    ReportIndexError("array_set :: variable Index [%d] out of range [%d]");
}

void Array_Set2DOnValue(RValue* arrayValue, int32_t row, int32_t column, const RValue* element) {
    RValue* outer = Referred(arrayValue);
    if (outer == nullptr) return;
    if (!IsArrayWord(outer)) {
        ReportRuntimeError("array_set_2d :: argument 0 is not an array");
        return;
    }
    LocalValue unused;
    Set2D(&unused.value, outer, row, column, element, Set2DResult::None,
          {"array_set_2D :: first referenced entry is not an array",
           "array_set_2d :: variable Index [%d] out of range [%d]"});
}

int32_t Array_CompareElements(const RefDynamicArrayOfRValue* x, const RefDynamicArrayOfRValue* y) {
    return CompareArrays(x, y);
}
