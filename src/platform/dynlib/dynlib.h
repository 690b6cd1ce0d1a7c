#pragma once

#include <cstdint>
#include <string>

// Native libraries: loading a shared library and finding its exports. Libraries are loaded by
// full path only (RTLD_NOW | RTLD_LOCAL, so a library finds its own dependencies through its
// RUNPATH), never through the system's search path and never by changing the current folder;
// callers decide which folder the file may come from.

struct DynLib;

// Loads the library at an absolute path. Null (with the loader's reason in `error`, when given,
// at most `errorBytes` bytes) for a relative path or a file that cannot be loaded.
DynLib* DynLib_Open(const char* absolutePath, char* error, unsigned errorBytes);
// The address of an export, or null.
void* DynLib_Find(DynLib* library, const char* name);
void DynLib_Close(DynLib* library);

// A game names its libraries as they were built for Windows ("tools.dll"). The files tried for
// such a name, in order: the path itself; then, when the file name (after the last '/') holds a
// '.', its bare name (cut at the first '.') in the same folder as "%s.so", "lib%s.so",
// "%s_x64.so", "lib%s_x64.so", "%s_arm.so", "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so"
// (a variant that is the path itself is not tried twice).
constexpr int32_t kDynLibMostCandidates = 9;
// Writes the candidates of an absolute path into `out`; answers their count.
int32_t DynLib_Candidates(const char* absolutePath, std::string out[kDynLibMostCandidates]);

// The outcome of a load by candidates, with the codes a Windows loader would give.
constexpr int32_t kDynLibFileNotFound = 2;    // no candidate file exists
constexpr int32_t kDynLibBadFormat = 8;       // a file exists but the loader refused every one

// Loads the first candidate of `absolutePath` that exists and that the loader accepts (a library
// built for another machine is refused, and the next candidate is tried). Null on failure, with
// `*errorCode` as above and the loader's reason for the first refused file in `error`.
DynLib* DynLib_OpenCandidates(const char* absolutePath, int32_t* errorCode, char* error, unsigned errorBytes);
