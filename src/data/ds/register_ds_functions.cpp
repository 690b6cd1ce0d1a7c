#include "data/ds/register_ds_functions.h"

#include <initializer_list>

#include "data/ds/ds_builtin_tables.h"

// The families' names go into the table in this order, so that every index a package resolves
// stays where the engine has always had it.
void RegisterDataStructureFunctions() {
    for (std::span<const DsBuiltinEntry> family : {DsCommonBuiltins(), DsStackBuiltins(), DsQueueBuiltins(),
                                                   DsListBuiltins(), DsMapBuiltins(), DsPriorityBuiltins(),
                                                   DsGridBuiltins()})
        for (const DsBuiltinEntry& entry : family) Function_Add(entry.name, entry.routine, entry.argumentCount);
}
