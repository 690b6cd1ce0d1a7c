/*
 * Lets native code fill and read data structures by index, wrapping plain C arguments in temporary
 * RValues. Map adds funnel into AddKeyToLiveMap and most list adds into AddToList; both look the
 * index up and add under one hold of DsMutex. The stack and grid routines take no lock. Text
 * values and keys live in temporaries that the caller of the add releases afterwards, because the
 * structure keeps its own copy. A bad index is answered as false or as an error text, depending on
 * the routine.
 */
#include "data/ds/native_entry_points.h"

#include <cstdio>

#include "data/ds/containers/ds_grid.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/containers/ds_stack.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "data/ds/text/async_maps.h"
#include "foundation/text/console.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"

namespace {

// The map keeps its own copies of key and value.
bool AddKeyToLiveMap(int32_t index, const RValue* key, const RValue* value) {
    // A null value is refused before the lock is taken. False therefore stands for a null value, a
    // dead index or a key already present, and the caller cannot tell which.
    if (value == nullptr) return false;
    DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(index);
    return map != nullptr && map->Add(key, value);
}

// The key is copied into a string of its own.
bool AddToLiveMap(int32_t index, const char* key, const RValue* value) {
    if (key == nullptr) return false;
    RValue keyValue;
    RValue_InitString(&keyValue, key);
    const bool added = AddKeyToLiveMap(index, &keyValue, value);
    // The temporary key is released whether or not the pair went in, since the map never takes it
    // over.
    RValue_SetUndefined(&keyValue);
    return added;
}

// Takes no lock itself. Callers hold DsMutex from before this lookup until they have finished with
// the pointer, otherwise another thread could destroy the list in between.
CDS_List* LiveList(int32_t index) { return static_cast<CDS_List*>(DsPool_Live(DsPool_Get(DS_KIND_LIST), index)); }

// The number is written straight into i64 and never passes through a double, which would lose low
// bits: 9007199254740993 (2^53 + 1) has no exact double. RValue_Number comes first so that the
// remaining fields are initialised.
RValue Int64Value(int64_t value) {
    RValue integer = RValue_Number(0);
    integer.i64 = value;
    integer.kind = KIND_INT64;
    return integer;
}

} // namespace

bool DsMap_AddReal(int32_t map, const char* key, double value) {
    const RValue real = RValue_Number(value);
    return AddToLiveMap(map, key, &real);
}

bool DsMap_AddString(int32_t map, const char* key, const char* value) {
    RValue text;
    RValue_InitString(&text, value);
    const bool added = AddToLiveMap(map, key, &text);
    RValue_SetUndefined(&text);
    return added;
}

bool DsMap_AddInt64(int32_t map, const char* key, int64_t value) {
    const RValue integer = Int64Value(value);
    return AddToLiveMap(map, key, &integer);
}

void DsMap_AddBool(int32_t map, const char* key, bool value) {
    RValue truth = RValue_Number(static_cast<double>(static_cast<uint8_t>(value)));
    // The value is built as the real 1 or 0 and only its kind is changed, so the number stays in
    // the real field.
    truth.kind = KIND_BOOL;
    AddToLiveMap(map, key, &truth);
}

void DsMap_AddValue(int32_t map, const char* key, const RValue* value) { AddToLiveMap(map, key, value); }

int32_t DsList_Create() {
    return DS_AddList(new CDS_List());
}

// One hold of the lock covers both lookups and the add, so neither structure can go in between. A
// dead map is reported ahead of a dead list, and a null key comes last and counts as no error.
// Add's answer is dropped, so null is also returned when the key was already there; the list is
// then not nested in this map.
const char* DsMap_AddList(int32_t map, const char* key, int32_t list) {
    DsMutexGuard lock;
    CDS_Map* target = DS_GetMap(map);
    if (target == nullptr) return kDsNoSuchStructure;
    if (LiveList(list) == nullptr) return "Invalid list index for value";
    if (key == nullptr) return nullptr;
    RValue marked = RValue_Number(list);
    marked.kind = KIND_NUMBER | RVALUE_MARK_NESTED_LIST;
    RValue keyValue;
    RValue_InitString(&keyValue, key);
    target->Add(&keyValue, &marked);
    RValue_SetUndefined(&keyValue);
    return nullptr;
}

// Only the list is looked up; the map's index is stored as given, so the caller vouches for it.
const char* DsList_AddMap(int32_t list, int32_t map) {
    DsMutexGuard lock;
    CDS_List* target = LiveList(list);
    if (target == nullptr) return kDsNoSuchStructure;
    RValue marked = RValue_Number(map);
    marked.kind = KIND_NUMBER | RVALUE_MARK_NESTED_MAP;
    target->Add(&marked);
    return nullptr;
}

const char* DsMap_Clear(int32_t map) {
    DsMutexGuard lock;
    CDS_Map* target = DS_GetMap(map);
    if (target == nullptr) return kDsNoSuchStructure;
    target->Clear();
    return nullptr;
}

const char* DsList_Clear(int32_t list) {
    DsMutexGuard lock;
    CDS_List* target = LiveList(list);
    if (target == nullptr) return kDsNoSuchStructure;
    target->Clear();
    return nullptr;
}

const char* DsList_AddInt64(int32_t list, int64_t value) {
    DsMutexGuard lock;
    CDS_List* target = LiveList(list);
    if (target == nullptr) return kDsNoSuchStructure;
    const RValue integer = Int64Value(value);
    target->Add(&integer);
    return nullptr;
}

const char* DsMap_DestroyIndex(int32_t map) {
    DsMutexGuard lock;
    const DsPool* pool = DsPool_Get(DS_KIND_MAP);
    // Only the range is tested, not whether the slot is in use. With a count of 4, indices 0 to 3
    // go on to DS_DestroyMap, while -1 and 4 answer the error.
    if (map < 0 || map >= pool->count) return kDsNoSuchStructure;
    DS_DestroyMap(map);
    return nullptr;
}

bool DsMap_AddNumberKeyReal(int32_t map, double key, double value) {
    const RValue keyValue = RValue_Number(key);
    const RValue real = RValue_Number(value);
    return AddKeyToLiveMap(map, &keyValue, &real);
}

bool DsMap_AddNumberKeyString(int32_t map, double key, const char* value) {
    const RValue keyValue = RValue_Number(key);
    RValue text;
    RValue_InitString(&text, value);
    const bool added = AddKeyToLiveMap(map, &keyValue, &text);
    RValue_SetUndefined(&text);
    return added;
}

bool DsMap_AddValueRaw(int32_t map, const char* key, const RValue* value) { return AddToLiveMap(map, key, value); }

const char* DsMap_AddValidated(int32_t map, const RValue* key, const RValue* value, bool* added) {
    // Each thread formats into its own text, which stays until that thread's next failed call.
    thread_local char message[64];
    *added = false;
    // Held until the return, so the map found by the test is still there for the add, which takes
    // the same mutex again on this thread.
    DsMutexGuard lock;
    if (DS_GetMap(map) == nullptr) {
        // The longest index, -2147483648, makes a text of 53 characters, so 64 bytes hold it with
        // its NUL.
        snprintf(message, sizeof message, "Data structure with index %d, does not exist", map);
        return message;
    }
    // A null key, a null value or a present key leaves `added` false while the answer is still
    // null: the error text speaks of the map alone.
    if (key != nullptr) *added = AddKeyToLiveMap(map, key, value);
    return nullptr;
}

namespace {

// The validated adders' common step: the lock is taken before the test so that the map cannot go
// between the test and the add.
const char* AddToTestedMap(int32_t index, const char* key, const RValue* value) {
    // AddKeyToLiveMap locks again further down, so DsMutex has to allow the same thread to enter
    // more than once.
    DsMutexGuard lock;
    if (DS_GetMap(index) == nullptr) return kDsNoSuchStructure;
    // The answer is dropped on purpose of the contract: callers learn that the map was live, not
    // that the pair went in.
    AddToLiveMap(index, key, value);
    return nullptr;
}

} // namespace

const char* DsMap_AddRealValidated(int32_t map, const char* key, double value) {
    const RValue real = RValue_Number(value);
    return AddToTestedMap(map, key, &real);
}

// Every int32 has an exact double, so going through the real adder loses nothing.
const char* DsMap_AddIntValidated(int32_t map, const char* key, int32_t value) {
    return DsMap_AddRealValidated(map, key, value);
}

const char* DsMap_AddInt64Validated(int32_t map, const char* key, int64_t value) {
    const RValue integer = Int64Value(value);
    return AddToTestedMap(map, key, &integer);
}

const char* DsMap_AddPointerValidated(int32_t map, const char* key, void* value) {
    // Starting from a number gives RValue_SetPtr an initialised value to work on.
    RValue pointer = RValue_Number(0);
    RValue_SetPtr(&pointer, value);
    return AddToTestedMap(map, key, &pointer);
}

const char* DsMap_AddValueValidated(int32_t map, const char* key, const RValue* value) {
    return AddToTestedMap(map, key, value);
}

const char* DsMap_AddStringValidated(int32_t map, const char* key, const char* value) {
    RValue text;
    RValue_InitString(&text, value);
    const char* error = AddToTestedMap(map, key, &text);
    RValue_SetUndefined(&text);
    return error;
}

// With a count of 0 CreateDsMap reads no further arguments and registers an empty map.
int32_t DsMap_Create() { return CreateDsMap(0); }

int32_t DsStack_Create() {
    DsPool* pool = DsPool_Get(DS_KIND_STACK);
    const int32_t index = DsPool_AllocIndex(pool);
    // The stack is made only once a slot has been found, so a failed allocation of the index
    // leaves nothing to free.
    if (index >= 0) pool->slots[index] = new CDS_Stack();
    return index;
}

const char* DsStack_Pop(int32_t stack, RValue* out) {
    // Whatever `out` held is released here, so it must come in as an initialised value. Doing this
    // first also means that a dead stack leaves undefined in it.
    RValue_SetUndefined(out);
    CDS_Stack* target = static_cast<CDS_Stack*>(DsPool_Live(DsPool_Get(DS_KIND_STACK), stack));
    if (target == nullptr) return kDsNoSuchStructure;
    target->Pop(out);
    return nullptr;
}

const char* DsStack_PushValues(int32_t count, const RValue* const* values) {
    // The index must be a plain real; an int64 is refused like a missing one. Its fraction is cut
    // off below, so 2.9 names stack 2.
    if (count <= 1 || values == nullptr || values[0] == nullptr || RValue_Kind(values[0]) != KIND_NUMBER)
        return kDsNoSuchStructure;
    CDS_Stack* target =
        static_cast<CDS_Stack*>(DsPool_Live(DsPool_Get(DS_KIND_STACK), static_cast<int32_t>(values[0]->real)));
    if (target == nullptr) return kDsNoSuchStructure;
    // Null entries are skipped and the rest keep their order: a count of 4 with {2, a, null, b}
    // pushes a, then b, onto stack 2 and leaves b on top.
    for (int32_t i = 1; i < count; ++i)
        if (values[i] != nullptr) target->Push(values[i]);
    return nullptr;
}

namespace {

// The common step of the real, int and string adders. The value stays the caller's, which is why
// DsList_AddString releases its text afterwards.
const char* AddToList(int32_t list, const RValue* value) {
    DsMutexGuard lock;
    CDS_List* target = LiveList(list);
    if (target == nullptr) return kDsNoSuchStructure;
    target->Add(value);
    return nullptr;
}

// The element at the position, or null (with the error text) for a dead list; a live list with no
// such position gives null and no error.
const RValue* ListElement(int32_t list, int32_t position, const char** error) {
    // The caller must already hold DsMutex and keep it while it reads the element, which still
    // belongs to the list.
    CDS_List* target = LiveList(list);
    *error = target == nullptr ? kDsNoSuchStructure : nullptr;
    return target == nullptr ? nullptr : target->Get(position);
}

} // namespace

const char* DsList_AddReal(int32_t list, double value) {
    const RValue real = RValue_Number(value);
    return AddToList(list, &real);
}

const char* DsList_AddInt(int32_t list, int32_t value) { return DsList_AddReal(list, value); }

const char* DsList_AddString(int32_t list, const char* value) {
    RValue text;
    RValue_InitString(&text, value);
    const char* error = AddToList(list, &text);
    RValue_SetUndefined(&text);
    return error;
}

const char* DsList_Size(int32_t list, int32_t* size) {
    DsMutexGuard lock;
    CDS_List* target = LiveList(list);
    *size = target == nullptr ? 0 : target->Size();
    // The error is what tells a dead list from an empty one, as both give size 0.
    return target == nullptr ? kDsNoSuchStructure : nullptr;
}

// A 0 can be a stored 0, a missing position or an element of another kind, such as an int64 from
// DsList_AddInt64; none of these is an error.
const char* DsList_FindReal(int32_t list, int32_t position, double* value) {
    DsMutexGuard lock;
    const char* error = nullptr;
    const RValue* element = ListElement(list, position, &error);
    *value = element != nullptr && RValue_Kind(element) == KIND_NUMBER ? element->real : 0;
    return error;
}

const char* DsList_FindText(int32_t list, int32_t position, const char** text) {
    DsMutexGuard lock;
    const char* error = nullptr;
    // The text is handed out without a copy and outlives the lock, so the caller must be done with
    // it before the element is changed or removed.
    const RValue* element = ListElement(list, position, &error);
    *text = element == nullptr ? nullptr : RValue_GetText(element);
    return error;
}

namespace {

// The grid and whether the cell may be touched. With the run-time checks on, a dead grid is the
// error and a cell outside prints its line (`verb` reading or writing); with them off, both are
// passed over silently, so that no access leaves the grid's cells.
const char* NativeGridCell(int32_t index, int32_t x, int32_t y, const char* verb, CDS_Grid** grid) {
    *grid = static_cast<CDS_Grid*>(DsPool_Live(DsPool_Get(DS_KIND_GRID), index));
    // Callers must test the grid pointer and not the error, since a null error can come with a
    // null grid.
    if (*grid == nullptr) return g_DsState.runtimeChecks ? kDsNoSuchStructure : nullptr;
    if ((*grid)->Contains(x, y)) return nullptr;
    // In a grid 10 wide, x = 10 is already outside and prints the line. The size is read from the
    // grid, so the pointer is cleared only after the output.
    if (g_DsState.runtimeChecks)
        ErrorConsole->Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", index, verb, x, y,
                             (*grid)->m_width, (*grid)->m_height);
    *grid = nullptr;
    return nullptr;
}

} // namespace

const char* DsGrid_Get(RValue* out, int32_t grid, int32_t x, int32_t y) {
    RValue_SetUndefined(out);
    CDS_Grid* target = nullptr;
    const char* error = NativeGridCell(grid, x, y, "reading", &target);
    if (target != nullptr) RValue_Assign(out, target->Cell(x, y));
    return error;
}

const char* DsGrid_Set(int32_t grid, int32_t x, int32_t y, const RValue* value) {
    CDS_Grid* target = nullptr;
    const char* error = NativeGridCell(grid, x, y, "writing", &target);
    // A null value skips the write but still answers the grid's error, if there is one.
    if (target != nullptr && value != nullptr) target->StoreCell(x, y, value);
    return error;
}
