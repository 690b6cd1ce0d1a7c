#pragma once

#include <cstdint>

// "PreGraphicsInitFile" of "options.ini": a library that the game ships is loaded before the
// graphics device starts, and one of its exports is called with a text.
//
// `fileList` names candidate files separated by '|' (empty pieces are skipped); the first that
// exists is loaded and the others are not tried. A library is only ever loaded from inside the
// game's folder (`gameFolder`, in full form with a trailing '/'; the game hands it over), by its
// full path: a piece that is absolute or holds a ".." part is refused with a
// line on the error console, and no search path is consulted. A file that does not load is tried
// again under the name variants of a Windows build's library (dynlib.h), in its own folder. The load is logged on the output
// console. The export is looked up by its name, then as "_NAME@4", and called with `argument`.
// Answers 0 when the export was called, -1 when the library or the export could not be found;
// when no piece names an existing file, "Failed to initialized extension, tried files: %s.\n" is
// printed and the answer is -1. Loaded libraries stay loaded.
int32_t Extension_PreGraphicsInit(const char* gameFolder, const char* fileList, const char* exportName,
                                  const char* argument);
