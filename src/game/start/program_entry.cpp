#include "game/start/program_entry.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "foundation/files/full_path.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/run_state.h"
#include "foundation/run/scheduler_resolution.h"
#include "foundation/text/console.h"
#include "game/engine_state.h"
#include "game/frame/main_loop.h"
#include "game/frame/process_messages.h"
#include "game/start/command_line.h"
#include "game/start/crash_reports.h"
#include "game/start/game_start.h"
#include "game/start/startup.h"
#include "game/start/unpack_at_named_files.h"
#include "platform/dialogs/modal_box_watch.h"
#include "platform/gpu/gl_device.h"
#include "platform/timer/timer_period.h"
#include "platform/timer/timer_wait.h"
#include "platform/window/quit_signals.h"
#include "platform/window/sdl_window.h"
#include "system/window/main_window.h"

namespace {

char g_exePath[PATH_MAX] = {};
char* g_commandLine = nullptr;

// "data.win" beside the program, when it can be read, is the package unless "-game" names one.
void SetDefaultPackage() {
    const char* exe = GetExePath();
    const char* slash = std::strrchr(exe, '/');
    if (slash == nullptr) return;
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "%.*sdata.win", static_cast<int>(slash - exe + 1), exe);
    if (std::FILE* file = std::fopen(path, "rb")) {
        std::fclose(file);
        GameSettings_SetPackagePath(path);
    }
}

// The package path is used in its absolute form from here on.
void MakePackagePathFull() {
    const char* path = GameSettings_Get().packagePath;
    if (path == nullptr || path[0] == '\0') return;
    char current[PATH_MAX];
    char full[PATH_MAX];
    if (getcwd(current, sizeof current) != nullptr && Path_MakeFull(path, current, full, sizeof full)) {
        GameSettings_SetPackagePath(full);
    }
}

// One pass: false when the subsystems could not start. Without `glDevice` a run with a window
// keeps the null device.
bool RunPass(bool glDevice) {
    g_Run.RestartFlag = false;
    SetDefaultPackage();
    ParseCommandLine(g_commandLine);
    CrashReports_InstallForPass();
    MakePackagePathFull();
    // A head-less run has no window; any other gets the real one.
    WindowLayer_Install(g_CommandLine.headless ? nullptr : &SdlWindowLayer);
    // A head-less run keeps the device layer it has (the null device unless a test put its own).
    if (!g_CommandLine.headless && glDevice) {
        GraphicsDeviceLayer_Install(&GlGraphicsDeviceLayer);
    } else if (GraphicsDeviceLayer_Get() == &GlGraphicsDeviceLayer) {
        GraphicsDeviceLayer_Install(nullptr);
    }
    if (!InitSubsystems()) return false;
    SetSchedulerResolution(static_cast<int32_t>(TimerPeriod_GetCaps().minimumPeriod));
    // The frame's one kernel wait ends as close after its due time as the kernel can make it.
    TimerWait_TightenSlack();
    GameStartup();
    // A head-less run does not enter the main loop (its condition), and one that becomes head-less
    // leaves it.
    MainLoop_Run(-1);
    if (g_Run.RunState == RunLoopState::Stopped) Run_GameEnd();
    StopGame();
    PostQuitToMainWindow();
    ShutdownSubsystems();
    PrepareGameChange();
    ResetEngineState();
    return true;
}

} // namespace

const char* GetExePath() {
    if (g_exePath[0] == '\0') {
        ssize_t length = readlink("/proc/self/exe", g_exePath, sizeof g_exePath - 1);
        g_exePath[length > 0 ? length : 0] = '\0';
    }
    return g_exePath;
}

void ProgramEntry_SetCommandLine(char* line) {
    MemoryManager_Free(g_commandLine);
    g_commandLine = line;
}

namespace {

int RunProgram(int argumentCount, char** arguments, bool glDevice) {
    if (CommandLine_AsksForHelp(argumentCount, arguments)) {
        CommandLine_PrintUsage(stdout);
        return 0;
    }
    g_Run.ExitCode = 0;
    // SIGINT and SIGTERM end the run as a quit does (ProcessMessages), also while a script runs.
    QuitSignals_Forget();
    QuitSignals_Install();
    // A modal box shown on the signal's way ends with it; the watch's thread is started before
    // any box can show (modal_box_watch.h).
    ModalBoxWatch_Start();
    Console_SetErrorEcho(true);
    ProcessMessages_SetMainThread();
    ProgramEntry_SetCommandLine(CommandLine_FromArguments(argumentCount, arguments));
    UnpackAtNamedFiles();
    do {
        if (!RunPass(glDevice)) {
            CrashReports_Remove();
            ModalBoxWatch_Stop();
            QuitSignals_Remove();
            return 0;
        }
    } while (g_Run.RestartFlag);
    CrashReports_Remove();
    SetSchedulerResolution(0);
    ProgramEntry_SetCommandLine(nullptr);
    WindowLayer_Install(nullptr);
    if (GraphicsDeviceLayer_Get() == &GlGraphicsDeviceLayer) GraphicsDeviceLayer_Install(nullptr);
    Console_SetErrorEcho(false);
    ModalBoxWatch_Stop();
    QuitSignals_Remove();
    return g_Run.ExitCode;
}

} // namespace

int Kestle_Main(int argumentCount, char** arguments) { return RunProgram(argumentCount, arguments, true); }

int Kestle_MainOnNullDevice(int argumentCount, char** arguments) {
    GraphicsDeviceLayer_Install(nullptr);
    return RunProgram(argumentCount, arguments, false);
}
