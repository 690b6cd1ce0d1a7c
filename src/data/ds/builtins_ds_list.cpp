// The ds_list built-ins. Lists belong to the game thread: only ds_list_create and ds_list_clear
// hold "DsMutex" themselves (the destroy takes it inside, where nested structures are freed).
#include "data/ds/containers/ds_list.h"
#include "data/ds/ds_builtin_support.h"
#include "data/ds/ds_builtin_tables.h"
#include "data/ds/ds_pools.h"
#include "foundation/text/console.h"
#include "script/builtins/argument_readers.h"

namespace {

// Lets scripts create, change, search, sort and store as text the lists they name by number.
// DsBuiltin_List turns the number into a CDS_List or null; on null no list is touched and the
// result keeps whatever default was already put there. An element's kind word can carry a
// nested-list or nested-map mark: the mark_as forms set it, the is_map and is_list forms test it,
// and finding an element strips it from the result, so scripts see a plain value. kListBuiltins
// ties the functions to their script names.
BUILTIN(F_DsListCreate, 0) {
    DsMutexGuard lock;
    DsBuiltin_Create(result, DS_KIND_LIST, []() -> void* { return new CDS_List(); });
}

BUILTIN(F_DsListDestroy, 1) { DS_DestroyList(ArgGetInt32(args, 0)); }

BUILTIN(F_DsListClear, 1) {
    DsMutexGuard lock;
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) list->Clear();
}

BUILTIN(F_DsListCopy, 2) {
    CDS_List* destination = DsBuiltin_List(ArgGetInt32(args, 0));
    // Stops before argument 1 is read, so a dead destination gives one report and the source is
    // not looked up.
    if (destination == nullptr) return;
    if (CDS_List* source = DsBuiltin_List(ArgGetInt32(args, 1))) destination->Copy(source);
}

BUILTIN(F_DsListSize, 1) {
    RValue_SetReal(result, 0);
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) RValue_SetReal(result, list->Size());
}

// Unlike the size form, this puts no default in the result, so a dead index leaves it as it came
// in.
BUILTIN(F_DsListEmpty, 1) {
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) RValue_SetReal(result, list->Empty());
}

BUILTIN(F_DsListAdd, 1) {
    int32_t index = ArgGetInt32(args, 0);
    // A call with nothing to add is reported as a bad index, live list or not.
    CDS_List* list = argc >= 2 ? DsBuiltin_List(index) : nullptr;
    if (list == nullptr) {
        // Null has two causes. With too few arguments no lookup was made, so the error is raised
        // here; otherwise DsBuiltin_List has already reported it, and a second report would be
        // wrong.
        if (argc < 2) DS_ReportBadIndex();
        return;
    }
    // Argument 0 is the list itself, so values start at 1: a call with a list, 5 and 6 has argc 3
    // and adds 5, then 6.
    for (int32_t i = 1; i < argc; ++i) list->Add(&args[i]);
}

BUILTIN(F_DsListInsert, 3) {
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) list->Insert(ArgGetInt32(args, 1), &args[2]);
}

BUILTIN(F_DsListReplace, 3) {
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) list->Replace(ArgGetInt32(args, 1), &args[2]);
}

BUILTIN(F_DsListDelete, 2) {
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) list->Delete(ArgGetInt32(args, 1));
}

BUILTIN(F_DsListFindIndex, 2) {
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) RValue_SetReal(result, list->FindIndex(&args[1]));
}

BUILTIN(F_DsListFindValue, 2) {
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0)))
        DsResult_Unmarked(result, list->Get(ArgGetInt32(args, 1)));
}

// Writes a bool only when the element exists. For a dead list or a position without an element the
// result is left as it came in, not set to false.
void IsMarked(RValue* result, RValue* args, uint32_t mark) {
    CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0));
    if (list == nullptr) return;
    if (const RValue* element = list->Get(ArgGetInt32(args, 1))) RValue_SetBool(result, (element->kind & mark) != 0);
}

BUILTIN(F_DsListIsMap, 2) { IsMarked(result, args, RVALUE_MARK_NESTED_MAP); }
BUILTIN(F_DsListIsList, 2) { IsMarked(result, args, RVALUE_MARK_NESTED_LIST); }

// The mark is added to the element in place (a mark already there stays); the result is the
// element with its marks cleared, or -1 when there is no such element.
void MarkAs(RValue* result, RValue* args, uint32_t mark) {
    // Set first so that both early returns below answer -1.
    RValue_SetReal(result, -1);
    CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0));
    if (list == nullptr) return;
    RValue* element = list->Get(ArgGetInt32(args, 1));
    if (element == nullptr) return;
    // Get returns a pointer into the list, so this changes the stored element itself. The unmarked
    // copy made next does not take the mark off again.
    element->kind |= mark;
    DsResult_Unmarked(result, element);
}

BUILTIN(F_DsListMarkAsList, 2) { MarkAs(result, args, RVALUE_MARK_NESTED_LIST); }
BUILTIN(F_DsListMarkAsMap, 2) { MarkAs(result, args, RVALUE_MARK_NESTED_MAP); }

BUILTIN(F_DsListSort, 2) {
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) list->Sort(ArgGetBool(args, 1));
}

BUILTIN(F_DsListShuffle, 1) {
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) list->Shuffle();
}

BUILTIN(F_DsListWrite, 1) {
    if (CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0))) DsResult_Text(result, list->WriteText());
}

BUILTIN(F_DsListRead, 2) {
    int32_t index = ArgGetInt32(args, 0);
    const char* text = ArgGetString(args, 1);
    // Argument 2 is looked at only when exactly three arguments came in, and only a value above 0
    // turns the flag on.
    bool legacy = argc == 3 && ArgGetInt32(args, 2) > 0;
    if (CDS_List* list = DsBuiltin_List(index)) list->ReadText(text, legacy);
}

BUILTIN(F_DsListSet, 3) {
    int32_t index = ArgGetInt32(args, 0);
    CDS_List* list = DsBuiltin_List(index);
    if (list == nullptr) return;
    int32_t position = ArgGetInt32(args, 1);
    // A negative position is a console line, not a runtime error, and the list stays unchanged.
    // Only this form tests it; the post and pre forms hand the position straight to Set.
    if (position < 0) {
        ErrorConsole->Output("LIST %d index is negative (%d)\n", index, position);
        return;
    }
    list->Set(position, &args[2]);
}

BUILTIN(F_DsListSetPost, 3) {
    CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0));
    if (list == nullptr) return;
    // Passing the result along makes Set hand back the element it replaces: with 3 stored and 7
    // passed in, the script gets 3.
    list->Set(ArgGetInt32(args, 1), &args[2], result);
    // Marks stay with the list: the element handed back reads as a plain value.
    result->kind &= RVALUE_KIND_MASK;
}

BUILTIN(F_DsListSetPre, 3) {
    CDS_List* list = DsBuiltin_List(ArgGetInt32(args, 0));
    if (list == nullptr) return;
    list->Set(ArgGetInt32(args, 1), &args[2]);
    // The result comes from the argument and not from the list, so it is the new value whatever
    // Set did with the position.
    DsResult_Copy(result, &args[2]);
}

// The -1 for ds_list_add marks a variable argument count, which is why F_DsListAdd checks argc
// itself; the other rows give a fixed number.
constexpr BuiltinRow kListBuiltins[] = {
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_is_map", F_DsListIsMap, 2},
    {"ds_list_is_list", F_DsListIsList, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
};

} // namespace

std::span<const BuiltinRow> DsListBuiltins() { return kListBuiltins; }
