/*
 * Ends a run and prepares the next: it clears the running flag, frees the subsystems in a fixed
 * order, and turns the package kept from "-exit" into a new command line. The first two steps pass
 * a CVVTLException to HandleUnhandledException instead of letting it out.
 */
#include <cstdio>
#include <cstring>

#include "data/buffer/buffer_table.h"
#include "data/ds/ds_free_all.h"
#include "foundation/memory_manager.h"
#include "game/command_line_flags.h"
#include "game/game_options.h"
#include "game/game_paths.h"
#include "game/languages.h"
#include "game/package/package_image.h"
#include "game/program_entry.h"
#include "game/run_state.h"
#include "game/startup.h"
#include "game/tags/tag_manager.h"
#include "graphics/graphics_device.h"
#include "script/builtin_functions.h"
#include "script/builtin_variables.h"
#include "script/code_locals.h"
#include "script/code_table.h"
#include "script/errors/runtime_error.h"
#include "script/errors/unhandled_exception.h"
#include "script/scripts.h"
#include "system/main_window.h"

void StopGame() {
    try {
        Run_SetGameRunning(false);
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
}

void ShutdownSubsystems() {
    try {
        Script_Free();
        Code_FreeTable();
        CodeLocals_Free();
        // Options, languages and tags point into the package: they go before it.
        Options_FreeConstants();
        Language_Free();
        Tags_FreeAll();
        FreePackageData();
        GR_D3D_Finish();
        Window_Destroy();
        Buffer_FreeAll();
        DS_FreeAll();
        Function_FreeTable();
        BuiltinVariable_FreeTable();
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
}

void PrepareGameChange() {
    char* next = g_CommandLine.exitPackage;
    if (next == nullptr) return;
    // Taking the pointer out of the settings makes this function its owner: it is freed once
    // below, and a second call without a new "-exit" returns at once.
    g_CommandLine.exitPackage = nullptr;
    RestartFlag = true;
    FatalErrorFlag = false;
    GamePaths_ResetSaveArea();
    // The sizeof counts the closing zero, so the sum is exact: 9 for the literal plus 8 for an
    // eight-character path gives 17.
    size_t bytes = std::strlen(next) + sizeof "-game \"\"";
    auto* line = static_cast<char*>(MEMORY_ALLOC(bytes));
    std::snprintf(line, bytes, "-game \"%s\"", next);
    // Only now, since the line above still reads the path.
    MemoryManager_Free(next);
    ProgramEntry_SetCommandLine(line);
}
