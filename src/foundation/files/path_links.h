#pragma once

#include <cstddef>

// Symbolic links as the file areas see them. The folder tests of full_path.h look at the text of
// a path only; a link planted inside a game's folder or its save folder would take the system
// somewhere else when the file is opened. These look at the disk.

// The path with its links resolved as far as it exists: the real path of its longest leading part
// that exists, followed by the parts after it, which do not exist yet and so hold no link. `path`
// must be in full form (full_path.h). False, with `out` empty, when a part exists but cannot be
// resolved (a link that leads nowhere or round in a loop, a folder that may not be searched) or
// the result does not fit `outBytes`.
bool Path_ResolveLinks(const char* path, char* out, size_t outBytes);

// Whether `path` still lies in `folder` (both in full form) once the links of both are resolved.
// False when either cannot be resolved.
bool Path_StaysInFolder(const char* path, const char* folder);
