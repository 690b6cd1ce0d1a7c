#pragma once

#include <cstdint>

#include "game/package/chunk_readers.h"

// The engine's life, as one table with a row per subsystem (lifecycle.cpp). Each row may name
// these steps, and the chunks its subsystem reads:
//   init            a pass of the program begins (`InitSubsystems`); rows in table order
//   package loading the chunk walk is about to start: the tables the chunks fill start empty;
//                   rows in table order
//   chunks          the tags the subsystem reads, each with its reader: the walk finds them here
//   package loaded  every chunk of the package has been read; rows in table order
//   package gone    the package leaves: everything keyed by it (its code, its variable ids and the
//                   prototypes built with them, its built-in table, what its game made) is
//                   forgotten; rows in reverse order
//   shut-down       the pass ends; rows in reverse order, after the package has gone
// Start-up, shut-down, the "-exit" change of game (another pass in the same process) and the test
// fixtures all walk this one table; a new subsystem adds one row.

void Lifecycle_Init();
// Called by the chunk walk before its first chunk, for every package.
void Lifecycle_PackageLoading();
// The reader a row names for a chunk tag, or null.
ChunkReader Lifecycle_FindChunkReader(uint32_t tag);
void Lifecycle_PackageLoaded();
// Safe to call when no package is loaded, and more than once.
void Lifecycle_PackageGone();
// The package's leaving first, then the rows' own shut-down steps.
void Lifecycle_Shutdown();
// A fatal exit's step (installed as the foundation's `beforeFatalExit`): the package goes, unless
// the exit comes from inside a walk of the table, whose steps are then left as they stand.
void Lifecycle_BeforeFatalExit();
