#pragma once

// The engine's life, as one table with a row per subsystem (lifecycle.cpp). Each row may name four
// steps:
//   init            a pass of the program begins (`InitSubsystems`); rows in table order
//   package loaded  every chunk of the package has been read; rows in table order
//   package gone    the package leaves: everything keyed by it (its code, its variable ids and the
//                   prototypes built with them, its built-in table, what its game made) is
//                   forgotten; rows in reverse order
//   shut-down       the pass ends; rows in reverse order, after the package has gone
// Start-up, shut-down, the "-exit" change of game (another pass in the same process) and the test
// fixtures all walk this one table; a new subsystem adds one row.

void Lifecycle_Init();
void Lifecycle_PackageLoaded();
// Safe to call when no package is loaded, and more than once.
void Lifecycle_PackageGone();
// The package's leaving first, then the rows' own shut-down steps.
void Lifecycle_Shutdown();
