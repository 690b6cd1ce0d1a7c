#include "game/start/load_game.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/files/file_areas.h"
#include "foundation/files/ini_file.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/fatal_exit.h"
#include "foundation/run/game_settings.h"
#include "foundation/text/console.h"
#include "game/package/package_file.h"
#include "game/start/options_ini.h"
#include "script/package/debug_symbols.h"
#include "system/window/error_message_box.h"

namespace {

[[noreturn]] void EndProcess() { Process_FatalExit(1); }

// Where to read on, after the line that says no game runs.
void PointAtHelp() { Console_EchoError("kestle: see kestle --help"); }

// No package was named and none was picked: nothing to show in a box, but the terminal is told.
[[noreturn]] void NoGameNamed() {
    Console_EchoError("Unable to find game!!");
    PointAtHelp();
    EndProcess();
}

[[noreturn]] void NoGame(const char* path) {
    char text[2048 + 64];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s", path != nullptr ? path : "");
    ShowErrorMessageBox(text);
    PointAtHelp();
    EndProcess();
}

// "options.ini" in the package's folder, read before anything else of the game.
void ReadOptionsFile(const char* packagePath) {
    std::string path = packagePath;
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    if (cut == std::string::npos) return;
    path.resize(cut);
    path += "/options.ini";
    DebugConsole->Output("CVQ Game launching. Game file: %s\n", packagePath);
    DebugConsole->Output("Checking if INIFile exists at %s\n", path.c_str());
    if (!BundleFileExists(path.c_str())) return;
    DebugConsole->Output("INIFile %s Exists, loading....\n", path.c_str());
    IniFile options(path.c_str(), true);
    LoadSave_OptionsHook(&options);
    ReadOptionsIni(&options);
}

} // namespace

const char* PickGameFile() { return nullptr; }

void KestleLoadGame() {
    const char* path = GameSettings_Get().packagePath;
    DebugConsole->Output("KestleLoadGame: %s\n", path != nullptr ? path : "(null)");
    if (path == nullptr || path[0] == '\0') {
        // Without a package a head-less run ends at once; otherwise the player may pick one, and
        // a run without a choice ends the same way.
        if (g_CommandLine.headless) NoGameNamed();
        const char* picked = PickGameFile();
        if (picked == nullptr) NoGameNamed();
        GameSettings_SetPackagePath(picked);
        path = GameSettings_Get().packagePath;
    }
    GameSettings_SetGameFileFolder(path);
    DebugConsole->Output("KestleLoadGame() - %s\n", path);
    ReadOptionsFile(path);
    // Reading the package (which logs its progress and failure) forgets what came before it,
    // debug symbols included.
    if (!Package_Load(path)) NoGame(path);
    LoadDebugChunks(path);
}
