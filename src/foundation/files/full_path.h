#pragma once

#include <cstddef>

// Paths as the file areas compare them. A game names files with relative or absolute paths and
// either separator; before any folder test the name becomes one absolute, lexically normal path
// ('\' read as '/', empty and "." parts dropped, ".." taking away the part before it and never
// climbing above the root). The result is the path the engine hands to the system afterwards, so
// a ".." that slipped past a folder test cannot take effect later.

// Writes the full form of `name` into `out`: a name that does not start with a separator is taken
// relative to `currentFolder` (itself made normal first). A name that ends with a separator keeps
// one. False, with `out` empty, for a null name or when the result does not fit `outBytes`.
bool Path_MakeFull(const char* name, const char* currentFolder, char* out, size_t outBytes);

// Whether `path` lies in `folder` at a separator boundary: it is the folder itself (with or without
// a final separator) or continues after the folder with a separator. An empty folder contains
// nothing. Answers the rest of the path after the folder and its separator (an empty text for the
// folder itself), or null. Both texts are expected in full form.
const char* Path_InFolder(const char* path, const char* folder);

// Joins a folder (which may end with a separator) and a relative rest with exactly one '/'.
// False, with `out` empty, when the result does not fit.
bool Path_Join(const char* folder, const char* rest, char* out, size_t outBytes);
