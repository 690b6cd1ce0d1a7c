#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/run/run_state.h"
#include "foundation/text/console.h"
#include "game/floor_hooks.h"
#include "game/lifecycle.h"
#include "game/package/package_loader.h"
#include "game/start/game_start.h"
#include "objects/object_preparation.h"
#include "rooms/room_table.h"
#include "script/calls/scripts.h"
#include "script/package/load_error.h"

// What the fuzz targets that load whole packages share: consoles that print nothing, and an engine
// started as a head-less pass starts it (every floor's hooks installed, every row's start step
// run), where a load error fails the load instead of ending the process.
struct Fuzz_SilentConsole final : tagIConsole {
    bool Init() override { return true; }
    void Output(const char* /*format*/, ...) override {}
};

inline void Fuzz_SilenceConsoles() {
    static Fuzz_SilentConsole silent;
    DebugConsole = OutputConsole = ErrorConsole = &silent;
}

inline void Fuzz_StartEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    Fuzz_SilenceConsoles();
    g_CommandLine.headless = true;
    InstallFloorHooks();
    Game_SetLoadErrorExitHook([](int) {});
    Lifecycle_Init();
}

// A package of the seed corpora (relative to the source tree), read whole: the game a target plays.
// It is found under KESTLE_SOURCE_DIR when that is set, else under the source tree the target was
// built from, whatever the working folder (a replay or a fuzzing run may start anywhere); a package
// that cannot be read ends the target, naming `target`.
inline std::vector<uint8_t> Fuzz_ReadPackage(const char* relative, const char* target) {
    const char* source = std::getenv("KESTLE_SOURCE_DIR");
    const std::string path = std::string(source != nullptr ? source : KESTLE_FUZZ_SOURCE_DIR) + "/" + relative;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot read %s\n", target, path.c_str());
        std::abort();
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

// The package's game started in its first room; the image it runs from, which the caller frees
// after Lifecycle_PackageGone.
inline uint8_t* Fuzz_StartGame(const std::vector<uint8_t>& package) {
    const auto length = static_cast<uint32_t>(package.size());
    auto* image = static_cast<uint8_t*>(MemoryManager_Alloc(length, __FILE__, __LINE__, false));
    std::memcpy(image, package.data(), length);
    if (!GetHeaderInformation(image, length) || !LoadGameChunks(image, length)) std::abort();
    Lifecycle_PackageLoaded();
    if (!Script_Prepare() || !Object_Prepare() || !Room_Prepare()) std::abort();
    g_Run.RunState = RunLoopState::Running;
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
    return image;
}

// A target that plays a package of the seed corpora: the engine started once, with
// `beforeFatalExit` as the step before a fatal exit (which throws, so that an error nothing
// handles ends the input instead of the process), and the package read once.
inline const std::vector<uint8_t>& Fuzz_StartWithPackage(const char* relative, const char* target,
                                                         void (*beforeFatalExit)()) {
    static std::vector<uint8_t> package;
    if (package.empty()) {
        Fuzz_StartEngine();
        FoundationHooks_SetBeforeFatalExit(beforeFatalExit);
        package = Fuzz_ReadPackage(relative, target);
    }
    return package;
}
