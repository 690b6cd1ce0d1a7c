#pragma once

// The rollback built-in family: the registrar adds its family's table with `Function_AddTable`, in
// its fixed order, when InitVTLFunctions calls it, last of all the families.

// The rollback multiplayer built-ins: the whole table of 13 names.
void RegisterRollbackFunctions();
