/*
 * Loads shared libraries by absolute path through dlopen and looks up their exports. A DynLib
 * pointer is the dlopen handle itself under another type, so it goes straight to dlsym and
 * dlclose. DynLib_OpenCandidates ties the rest together: it takes the names from
 * DynLib_Candidates, skips those that are not regular files and hands the others to DynLib_Open
 * until one loads.
 */
#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

void Report(char* error, unsigned errorBytes, const char* why) {
    if (error != nullptr && errorBytes > 0) std::snprintf(error, errorBytes, "%s", why != nullptr ? why : "");
}

// stat follows symbolic links, so a link to a library file counts as a regular file.
bool IsRegularFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// The forms a Windows build's bare name takes on this platform, in the order they are tried.
constexpr const char* kVariants[] = {"%s.so",       "lib%s.so",     "%s_x64.so",   "lib%s_x64.so",
                                     "%s_arm.so",   "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so"};
// The extra place is for the path itself. A variant added without raising the constant fails here
// instead of being written past the end of `out`.
static_assert(std::size(kVariants) + 1 == kDynLibMostCandidates);

} // namespace

DynLib* DynLib_Open(const char* absolutePath, char* error, unsigned errorBytes) {
    if (absolutePath == nullptr || absolutePath[0] != '/') {
        Report(error, errorBytes, "not an absolute path");
        return nullptr;
    }
    void* handle = dlopen(absolutePath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) Report(error, errorBytes, dlerror());
    return static_cast<DynLib*>(handle);
}

void* DynLib_Find(DynLib* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void DynLib_Close(DynLib* library) {
    if (library != nullptr) dlclose(library);
}

int32_t DynLib_Candidates(const char* absolutePath, std::string out[kDynLibMostCandidates]) {
    if (absolutePath == nullptr) return 0;
    out[0] = absolutePath;
    const char* slash = std::strrchr(absolutePath, '/');
    const char* file = slash != nullptr ? slash + 1 : absolutePath;
    const char* dot = std::strchr(file, '.');
    if (dot == nullptr) return 1;
    const std::string folder(absolutePath, static_cast<size_t>(file - absolutePath));
    // For "/g/tools.1.dll" the folder is "/g/" and the bare name "tools", so the first variant is
    // "/g/tools.so".
    const std::string bare(file, static_cast<size_t>(dot - file));
    int32_t count = 1;
    for (const char* variant : kVariants) {
        char name[1024];
        std::snprintf(name, sizeof name, variant, bare.c_str());
        std::string candidate = folder + name;
        if (candidate != out[0]) out[count++] = std::move(candidate); // "tools.so" is its own first variant
    }
    return count;
}

DynLib* DynLib_OpenCandidates(const char* absolutePath, int32_t* errorCode, char* error, unsigned errorBytes) {
    *errorCode = kDynLibFileNotFound;
    Report(error, errorBytes, "no such file");
    std::string candidates[kDynLibMostCandidates];
    const int32_t count = DynLib_Candidates(absolutePath, candidates);
    for (int32_t i = 0; i < count; ++i) {
        if (!IsRegularFile(candidates[i].c_str())) continue;
        char reason[512];
        if (DynLib* library = DynLib_Open(candidates[i].c_str(), reason, sizeof reason)) return library;
        // The code turns to kDynLibBadFormat at the first refusal, so later refusals no longer
        // replace its reason.
        if (*errorCode != kDynLibBadFormat) Report(error, errorBytes, reason);
        *errorCode = kDynLibBadFormat;
    }
    return nullptr;
}
