#include "platform/dynlib/dynlib.h"

#include <dlfcn.h>

#include <cstdio>

DynLib* DynLib_Open(const char* absolutePath, char* error, unsigned errorBytes) {
    auto report = [&](const char* why) {
        if (error != nullptr && errorBytes > 0) std::snprintf(error, errorBytes, "%s", why != nullptr ? why : "");
    };
    if (absolutePath == nullptr || absolutePath[0] != '/') {
        report("not an absolute path");
        return nullptr;
    }
    void* handle = dlopen(absolutePath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) report(dlerror());
    return static_cast<DynLib*>(handle);
}

void* DynLib_Find(DynLib* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void DynLib_Close(DynLib* library) {
    if (library != nullptr) dlclose(library);
}
