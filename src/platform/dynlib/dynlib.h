#pragma once

// Native libraries: loading a shared library and finding its exports. Libraries are loaded by
// full path only, so the system's search path never picks one; callers decide which file that is.

struct DynLib;

// Loads the library at an absolute path. Null (with the loader's reason in `error`, when given,
// at most `errorBytes` bytes) for a relative path or a file that cannot be loaded.
DynLib* DynLib_Open(const char* absolutePath, char* error, unsigned errorBytes);
// The address of an export, or null.
void* DynLib_Find(DynLib* library, const char* name);
void DynLib_Close(DynLib* library);
