#pragma once

// The physics built-in family: the registrar adds its family's table with `Function_AddTable`, in
// its fixed order, when InitVTLFunctions calls it.

// The physics built-ins: the whole table of 98 names.
void RegisterPhysicsFunctions();
