#pragma once

#include <cstdint>

class CVObjectBase;
struct RValue;

// The extensions' life over a game: their native functions are defined as the game is prepared,
// their initialisation functions run when the game starts and their final functions when it ends.
// The package whose internal name is "CorvelGames" is reserved: none of its files loads a library
// and its ids take no part in the tables, but its initialisation and final functions run.
//
// An initialisation or final function name is first looked up as the script "vtl_Script_" + name,
// which runs with a temporary instance (no object's, at (0, 0), id 0) as self and other; else it
// names a function of the file's package, called through its library with no arguments; a name
// that is neither is reported as "Could not locate initialization function %s" (or
// "finalization"), and the remaining files are not run. Each temporary instance is let go after
// its file.

// Defines every function of every library file of every package that is not reserved (a file
// whose name's extension begins with "vtl" is script code and loads nothing) and builds the id
// tables: the highest id M, and for ids 0 .. M the definition index (-1 for none) and the kind
// (0 defined from a library, whatever the definition answered; -1 not callable). A library that
// does not load is reported by each definition on it. After a file's functions, its entry point is
// looked for (system/extension_interface.h gives the names; a library without one is still used)
// and called once with a fresh table of engine routines and its size, 752; its answer is
// ignored. Always true.
bool Extension_Prepare();
// True when every initialisation (final) function was found and run; false after the report.
bool Extension_RunInit();
bool Extension_RunFinal();
