/*
 * Opens libcurl at run time and fills a table of its functions, at most once per process.
 * Curl_Load does the work on its first call and hands out the error text on failure; Curl_Loaded
 * only looks. Both share one CurlLoad, whose flag is raised last, so a table they return is
 * complete and globally initialised.
 */
#include "platform/http/curl_library.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

struct CurlLoad {
    std::once_flag once;
    CurlLibrary table;
    std::atomic<bool> loaded = false;
    std::string error;
};

CurlLoad& Load() {
    static CurlLoad load;
    return load;
}

// The soname libcurl has kept since its 7.16 interface, the one the headers describe. It stays
// loaded until the program ends: its global state is set up once and never torn down.
constexpr const char* kLibraryName = "libcurl.so.4";

void LoadLibrary(CurlLoad& load) {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a transfer.
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        load.error = std::string("cannot load ") + kLibraryName + ": " + (reason != nullptr ? reason : "");
        return;
    }
    // The first missing function stops the later lookups, so the error names that one.
    bool complete = true;
#define KESTLE_CURL_FUNCTION(name)                                                                 \
    if (complete) {                                                                                \
        load.table.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));               \
        if (load.table.name == nullptr) {                                                          \
            load.error = "libcurl has no " #name;                                                  \
            complete = false;                                                                      \
        }                                                                                          \
    }
#include "platform/http/curl_functions.inc"
#undef KESTLE_CURL_FUNCTION
    if (!complete) return;
    load.table.curl_global_init(CURL_GLOBAL_DEFAULT);
    // Pairs with the acquire load in Curl_Loaded, which reads the table without passing through
    // call_once.
    load.loaded.store(true, std::memory_order_release);
}

} // namespace

const CurlLibrary* Curl_Load(std::string* error) {
    CurlLoad& load = Load();
    std::call_once(load.once, [&load] { LoadLibrary(load); });
    if (!load.loaded.load(std::memory_order_acquire)) {
        if (error != nullptr) *error = load.error;
        return nullptr;
    }
    return &load.table;
}

const CurlLibrary* Curl_Loaded() {
    CurlLoad& load = Load();
    return load.loaded.load(std::memory_order_acquire) ? &load.table : nullptr;
}
