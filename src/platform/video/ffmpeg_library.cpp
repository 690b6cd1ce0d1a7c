/*
 * Opens five FFmpeg libraries with dlopen and fills a table of function pointers from them, one
 * for each name in ffmpeg_functions.inc. Ffmpeg_Load runs this once, and the table or the error
 * text stays in a static record that Ffmpeg_Loaded reads as well. The loaded flag is stored last
 * with release order, so a thread that sees it true also sees the filled table.
 */
#include "platform/video/ffmpeg_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

struct FfmpegLoad {
    std::once_flag once;
    FfmpegLibrary table;
    std::atomic<bool> loaded = false;
    char error[256] = {};
};

FfmpegLoad& Load() {
    static FfmpegLoad load;
    return load;
}

// The libraries by the major versions the headers were built against, so that a newer FFmpeg with
// another layout is never picked up. They stay loaded until the program ends.
void LoadAll(FfmpegLoad& load) {
    // A major version of 60 would make "libavcodec.so.60".
    const std::string names[] = {
        "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
        "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR),
        "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR),
    };
    void* handles[5] = {};
    for (int i = 0; i < 5; ++i) {
        handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            std::snprintf(load.error, sizeof load.error, "cannot load %s: %s", names[i].c_str(), dlerror());
            return;
        }
    }
    // Searches the handles in order and takes the first match, so the name list need not say which
    // library has a function.
    auto find = [&](const char* name) -> void* {
        for (void* handle : handles) {
            if (void* address = dlsym(handle, name)) return address;
        }
        std::snprintf(load.error, sizeof load.error, "FFmpeg has no %s", name);
        return nullptr;
    };
    bool complete = true;
// The lookup is a statement of its own, so a miss does not stop the later ones; the error text
// then names the last function missed.
#define KESTLE_FFMPEG_FUNCTION(name)                                                                \
    load.table.name = reinterpret_cast<decltype(&::name)>(find(#name));                            \
    complete = complete && load.table.name != nullptr;
#include "platform/video/ffmpeg_functions.inc"
#undef KESTLE_FFMPEG_FUNCTION
    load.loaded.store(complete, std::memory_order_release);
}

} // namespace

const FfmpegLibrary* Ffmpeg_Load(char* error, unsigned errorBytes) {
    FfmpegLoad& load = Load();
    // A failed load is not tried again: later calls repeat the stored error.
    std::call_once(load.once, [&load] { LoadAll(load); });
    if (!load.loaded && error != nullptr && errorBytes > 0) std::snprintf(error, errorBytes, "%s", load.error);
    return load.loaded.load(std::memory_order_acquire) ? &load.table : nullptr;
}

const FfmpegLibrary* Ffmpeg_Loaded() {
    FfmpegLoad& load = Load();
    return load.loaded.load(std::memory_order_acquire) ? &load.table : nullptr;
}
