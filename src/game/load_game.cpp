#include "game/load_game.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/console.h"
#include "foundation/error_message_box.h"
#include "game/game_paths.h"
#include "game/package/debug_symbols.h"
#include "game/package/package_image.h"
#include "objects/working_directory.h"

namespace {

[[noreturn]] void NoGame(const char* path) {
    char text[2048 + 64];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s", path != nullptr ? path : "");
    ShowErrorMessageBox(text);
    std::fflush(nullptr);
    std::exit(1);
}

} // namespace

void KestleLoadGame() {
    const char* path = GamePackagePath_Get();
    DebugConsole->Output("KestleLoadGame: %s\n", path != nullptr ? path : "(null)");
    // There is no file picker to offer yet: without a package the run ends.
    if (path == nullptr || path[0] == '\0') NoGame(path);
    InitWorkingDirectory(path);
    DebugConsole->Output("KestleLoadGame() - %s\n", path);
    // Reading the package forgets what came before it, debug symbols included.
    if (!Package_Load(path)) NoGame(path);
    LoadDebugChunks(path);
}
