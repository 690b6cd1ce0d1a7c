#pragma once

#include "foundation/run/command_line_flags.h"
#include "foundation/text/console.h"
#include "game/floor_hooks.h"
#include "game/lifecycle.h"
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
