#include "game/program_entry.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "foundation/full_path.h"
#include "foundation/memory_manager.h"
#include "game/command_line.h"
#include "game/game_paths.h"
#include "game/run_state.h"
#include "game/startup.h"

namespace {

char g_exePath[PATH_MAX] = {};

// "data.win" beside the program, when it can be read, is the package unless "-game" names one.
void SetDefaultPackage() {
    const char* exe = GetExePath();
    const char* slash = std::strrchr(exe, '/');
    if (slash == nullptr) return;
    char path[PATH_MAX];
    std::snprintf(path, sizeof path, "%.*sdata.win", static_cast<int>(slash - exe + 1), exe);
    if (std::FILE* file = std::fopen(path, "rb")) {
        std::fclose(file);
        GamePackagePath_Set(path);
    }
}

// The package path is used in its absolute form from here on.
void MakePackagePathFull() {
    const char* path = GamePackagePath_Get();
    if (path == nullptr || path[0] == '\0') return;
    char current[PATH_MAX];
    char full[PATH_MAX];
    if (getcwd(current, sizeof current) != nullptr && Path_MakeFull(path, current, full, sizeof full)) {
        GamePackagePath_Set(full);
    }
}

} // namespace

const char* GetExePath() {
    if (g_exePath[0] == '\0') {
        ssize_t length = readlink("/proc/self/exe", g_exePath, sizeof g_exePath - 1);
        g_exePath[length > 0 ? length : 0] = '\0';
    }
    return g_exePath;
}

int Kestle_Main(int argumentCount, char** arguments) {
    ExitCode = 0;
    char* line = CommandLine_FromArguments(argumentCount, arguments);
    SetDefaultPackage();
    ParseCommandLine(line);
    MemoryManager_Free(line);
    MakePackagePathFull();
    if (!InitSubsystems()) return 0;
    GameStartup();
    // The frame loop comes with its subsystem; until then a started game ends here, as a
    // head-less run does.
    StopGame();
    ShutdownSubsystems();
    return ExitCode;
}
