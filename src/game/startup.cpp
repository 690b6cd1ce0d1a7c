/*
 * Runs the start and the end of one pass of the program: subsystem set-up, loading and preparing
 * the package, starting the game, and freeing it all again. GameStartup goes from the package
 * image to its header, its chunks, PrepareGame and Run_Start, and stops at the first step that
 * fails. The outcome is left in the shared RunState and ExitCode rather than returned. Script
 * exceptions that escape set-up, start-up or shutdown go to HandleUnhandledException.
 */
#include "game/startup.h"

#include <cstdlib>
#include <ctime>

#include "foundation/console.h"
#include "foundation/crc32.h"
#include "foundation/error_message_box.h"
#include "foundation/memory_manager.h"
#include "foundation/temp_directory.h"
#include "foundation/timing.h"
#include "game/load_game.h"
#include "game/package/package_image.h"
#include "game/package/package_loader.h"
#include "game/run_state.h"
#include "script/builtin_functions.h"
#include "script/builtin_variables.h"
#include "script/code_locals.h"
#include "script/code_table.h"
#include "script/errors/runtime_error.h"
#include "script/errors/unhandled_exception.h"
#include "script/scripts.h"
#include "script/variable_names.h"
#include "script/vm/breakpoints.h"
#include "version.h"

namespace {

// An allocation that cannot be met becomes a runtime error of the script that asked for it.
void OnOutOfMemory(const char* message, bool) { ReportRuntimeError("%s", message != nullptr ? message : "Out of memory"); }

// Only records the failure; the caller must still return by itself, so that no later step runs on
// a game that is not there.
void Fail() {
    RunState = 0;
    ExitCode = 1;
}

} // namespace

bool InitSubsystems() {
    // Installed before the other steps so that their allocations are covered as well.
    MemoryManager_SetOutOfMemoryHandler(OnOutOfMemory);
    try {
        Timing_Init();
        Crc32_InitTable();
        InitTempDirectory();
        InitBuiltinVariables();
        MemoryManager_EnablePools();
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
    return true;
}

void GameStartup() {
    try {
        DebugConsole->Output("Create Error Form\n");
        Breakpoints_Reset();
        DebugConsole->Output("\n***************************************\n*     Corvel Games Kestle v%d.%d(%d)[r%d]    *\n"
                             "***************************************\t \n",
                             KESTLE_VERSION_MAJOR, KESTLE_VERSION_MINOR, KESTLE_VERSION_BUILD, KESTLE_VERSION_REVISION);
        KestleLoadGame();
        DebugConsole->Output("Get Resolution\n");
        // Needs the image that KestleLoadGame left in g_PackageImage, and must succeed before
        // LoadGameData reads the chunks.
        if (!GetHeaderInformation(g_PackageImage.base, g_PackageImage.size)) {
            OutputConsole->Output("Failed to load the game\n");
            Fail();
            return;
        }
        DebugConsole->Output("VM Init\n");
        DebugConsole->Output("Create Load Form\n");
        DebugConsole->Output("Do The Work\n");
        // The seed counts whole seconds, so two starts within the same second get the same
        // std::rand sequence.
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        if (!LoadGameData()) {
            OutputConsole->Output("Failed to load the game\n");
            Fail();
            return;
        }
        // Has to come before PrepareGame, which already runs the game's global initialisation
        // code.
        Variable_ResetGlobalFlags();
        DebugConsole->Output("PrepareGame()\n");
        // No message is printed here, since PrepareGame shows its own when a step fails.
        if (!PrepareGame()) {
            Fail();
            return;
        }
        DebugConsole->Output("Run_Start\n");
        Run_Start();
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
}

bool PrepareGame() {
    DebugConsole->Output("Script_Prepare() \n");
    if (!Script_Prepare()) {
        ShowErrorMessageBox("Failed to compile the scripts.");
        return false;
    }
    DebugConsole->Output("Room_Prepare() \n");
    DebugConsole->Output("Finished PrepareGame() \n");
    return true;
}

void Run_Start() {
    RunState = 1;
    Run_SetGameRunning(true);
}

// Clears the running flag only; RunState and ExitCode keep their values.
void StopGame() { Run_SetGameRunning(false); }

// Scripts, code and locals are freed while the package data is still present, and the built-in
// tables go last. An exception in one step skips those after it.
void ShutdownSubsystems() {
    try {
        Script_Free();
        Code_FreeTable();
        CodeLocals_Free();
        FreePackageData();
        Function_FreeTable();
        BuiltinVariable_FreeTable();
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
}
