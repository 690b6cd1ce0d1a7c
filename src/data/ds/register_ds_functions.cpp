#include "data/ds/register_ds_functions.h"

#include "data/ds/ds_builtin_tables.h"

// The families' names go into the table in this order, so that every index a package resolves
// stays where the engine has always had it.
void RegisterDataStructureFunctions() {
    Function_AddTable(DsCommonBuiltins());
    Function_AddTable(DsStackBuiltins());
    Function_AddTable(DsQueueBuiltins());
    Function_AddTable(DsListBuiltins());
    Function_AddTable(DsMapBuiltins());
    Function_AddTable(DsPriorityBuiltins());
    Function_AddTable(DsGridBuiltins());
}
