#include "game/start/startup.h"

#include <cstdlib>
#include <ctime>

#include "audio/audio_voices.h"
#include "debugger/debugger_state.h"
#include "draw/debug_draw.h"
#include "draw/particles/particles.h"
#include "draw/sprites/vector_fill_images.h"
#include "foundation/debug_messages.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "assets/skeleton/skeleton_errors.h"
#include "foundation/text/console.h"
#include "foundation/text/crc32.h"
#include "game/engine_state.h"
#include "game/frame/process_messages.h"
#include "game/lifecycle.h"
#include "game/package/gen8_header.h"
#include "game/package/package_loader.h"
#include "game/start/load_game.h"
#include "game/start/splash.h"
#include "graphics/device/graphics_device.h"
#include "script/errors/runtime_error.h"
#include "script/errors/unhandled_exception.h"
#include "script/package/package_image.h"
#include "script/vm/breakpoints.h"
#include "system/input/input_update.h"
#include "system/window/main_window.h"
#include "version.h"

namespace {

// An allocation that cannot be met becomes a runtime error of the script that asked for it.
void OnOutOfMemory(const char* message, bool) { ReportRuntimeError("%s", message != nullptr ? message : "Out of memory"); }

// A game that could not be loaded or prepared never runs, and the process says so with exit code
// 1: whoever started it must not take the run for a success.
void Fail() {
    g_Run.RunState = RunLoopState::Stopped;
    g_Run.ExitCode = 1;
}

// What the header scan told about the game: its name (the save folder's), where its saves go and
// the caption that its window and message boxes carry.
void TakeHeaderSettings() {
    GameSettings_SetGameName(g_GameHeader.gameName.c_str());
    GameSettings_SetRoamingSaveArea(g_GameHeader.roamingSaveArea);
    Window_SetCaption(g_GameHeader.displayName.c_str());
    DebugMessages_SetEnabled(g_GameHeader.noDebugFlag == 0);
}

// The debugger's server starts for packages built with debugging, unless debug mode is on with an
// older package and nothing in "options.ini" asked for the newer debugger.
void StartDebugServer() {
    if (g_GameHeader.noDebugFlag != 0 || Debugger_ServerExists()) return;
    if (!g_CommandLine.debugMode) Debugger_SetNewDebuggerFlag(true);
    if (g_CommandLine.debugMode && !Debugger_NewDebuggerFlag() && !RunSettings_NewPackageFormat()) return;
    Debugger_StartServer();
}

void ReportSkeletonErrors() {
    if (SkeletonRuntime_ErrorCount() <= 0) return;
    ReportRuntimeError("Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                       SkeletonRuntime_ErrorCount(), SkeletonRuntime_LastError());
}

// The reader's own message went to standard error already; the terminal also hears the outcome.
void ReportFailedLoad() {
    OutputConsole->Output("Failed to load the game\n");
    Console_EchoError("Failed to load the game\n");
}

} // namespace

bool InitSubsystems() {
    MemoryManager_SetOutOfMemoryHandler(OnOutOfMemory);
    try {
        Lifecycle_Init();
        ProcessMessages();
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
    return true;
}

bool InitGraphicsDevice() {
    DebugConsole->Output("GR_D3D_Init()\n");
    if (!GR_D3D_Init(static_cast<int32_t>(g_GameHeader.windowWidth), static_cast<int32_t>(g_GameHeader.windowHeight),
                     g_GameHeader.infoFlags)) {
        return false;
    }
    DebugConsole->Output("Background_InitTextures()\n");
    DebugConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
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
        g_EngineState.startTime = static_cast<int64_t>(std::time(nullptr));
        DebugConsole->Output("Get Resolution\n");
        if (!GetHeaderInformation(g_PackageImage.base, g_PackageImage.size)) {
            ReportFailedLoad();
            Fail();
            return;
        }
        TakeHeaderSettings();
        DebugConsole->Output("Create Window\n");
        Window_Create(static_cast<int32_t>(g_GameHeader.windowWidth), static_cast<int32_t>(g_GameHeader.windowHeight));
        DebugConsole->Output("Init Graphics\n");
        if (!InitGraphicsDevice()) {
            Fail();
            return;
        }
        DebugConsole->Output("IO Init\n");
        IO_Init(g_CommandLine.inputFile, g_CommandLine.recordInput, g_CommandLine.playBackInput);
        DebugConsole->Output("Process Messages\n");
        ProcessMessages();
        DebugConsole->Output("Splash!\n");
        if (!g_CommandLine.headless) ShowSplash();
        DebugConsole->Output("Start Frame\n");
        GR_BeginFrame();
        DebugConsole->Output("Part Create Textures\n");
        Particles_CreateTextures();
        DebugDraw_Init();
        DebugConsole->Output("Debug Init Remote Interface\n");
        DebugConsole->Output("VM Init\n");
        StartDebugServer();
        DebugConsole->Output("Create Load Form\n");
        DebugConsole->Output("Do The Work\n");
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        Crc32_InitTable();
        if (!LoadGameData()) {
            ReportFailedLoad();
            Fail();
        } else {
            Lifecycle_PackageLoaded();
            DebugConsole->Output("PrepareGame()\n");
            if (!PrepareGame()) {
                Fail();
            } else {
                DebugConsole->Output("Run_Start\n");
                Run_Start();
                Audio_PostSystemStatus();
            }
        }
        ReportSkeletonErrors();
    } catch (const CVVTLException& error) {
        HandleUnhandledException(error);
    }
}
