/*
 * Keeps the package path and the game's name and derives two folders from them, each worked out
 * when first asked for and then cached in a fixed buffer. An empty buffer means "not known yet",
 * so a failed attempt leaves it empty and the next call tries again. Setters and resets empty a
 * buffer to have its folder found anew. The setters, the resets and both folder functions work
 * under one lock; the folder functions return pointers to the shared buffers, whose contents a
 * later reset changes.
 */
#include "game/start/game_paths.h"

#include <cstring>
#include <unistd.h>

#include "foundation/containers/string_duplicate.h"
#include "foundation/files/full_path.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/mutex.h"
#include "foundation/text/console.h"
#include "platform/shell/shell.h"

namespace {

constexpr size_t kPathBytes = 2048;

Mutex* g_pathsLock = nullptr;
char* g_packagePath = nullptr;
char* g_gameName = nullptr;
bool g_roaming = false;
char g_gameDirectory[kPathBytes];
char g_savePrefix[kPathBytes];

// The old text is freed before the new one is copied, so `text` must not be the slot's own string.
// The resets pass null to clear a slot.
void Replace(char** slot, const char* text) {
    MemoryManager_Free(*slot);
    *slot = String_Duplicate(text);
}

// The game's name as one folder name: no separators, no control characters, never "." or "..".
void SaveFolderName(const char* name, char* out, size_t outBytes) {
    // Unwanted characters are dropped, not replaced: "My/Game" becomes "MyGame". "../.." loses its
    // separator, is left with dots only and ends up empty. A name too long for the buffer is cut,
    // with one byte kept for the terminator.
    size_t n = 0;
    bool onlyDots = true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0 && n + 1 < outBytes; ++p) {
        if (*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7F) continue;
        if (*p != '.') onlyDots = false;
        out[n++] = static_cast<char>(*p);
    }
    if (onlyDots) n = 0;
    out[n] = '\0';
}

} // namespace

// The cached game folder is not dropped here: once it has been computed, a new path shows in
// GetGameDirectory only after GamePaths_ResetGameDirectory or GamePaths_Reset.
void GamePackagePath_Set(const char* path) {
    MutexGuard guard(Mutex_GetLazy(&g_pathsLock, "GamePaths"));
    Replace(&g_packagePath, path);
}

// Returns the kept copy itself, which the next set or GamePaths_Reset frees; callers must not hold
// on to it across those.
const char* GamePackagePath_Get() { return g_packagePath; }

void GameName_Set(const char* name) {
    MutexGuard guard(Mutex_GetLazy(&g_pathsLock, "GamePaths"));
    // The save folder is the name's: another name finds its own.
    const bool same = name != nullptr && g_gameName != nullptr && std::strcmp(name, g_gameName) == 0;
    // Compared before Replace frees the old name. Setting the same name again keeps the cached
    // folder.
    if (!same) g_savePrefix[0] = '\0';
    Replace(&g_gameName, name);
}

void GameSaveArea_SetRoaming(bool roaming) {
    MutexGuard guard(Mutex_GetLazy(&g_pathsLock, "GamePaths"));
    if (roaming != g_roaming) g_savePrefix[0] = '\0';
    g_roaming = roaming;
}

const char* GetGameDirectory() {
    MutexGuard guard(Mutex_GetLazy(&g_pathsLock, "GamePaths"));
    if (g_gameDirectory[0] != '\0' || g_packagePath == nullptr) return g_gameDirectory;
    char current[kPathBytes];
    if (getcwd(current, sizeof current) == nullptr) current[0] = '\0';
    char full[kPathBytes];
    if (!Path_MakeFull(g_packagePath, current, full, sizeof full)) return g_gameDirectory;
    char* cut = std::strrchr(full, '/');
    cut[1] = '\0'; // a full path always holds a separator
    // Copies up to and including the separator, plus the terminator. For "/g/a/pack" the last
    // separator is at index 4, so 6 bytes are copied: "/g/a/" and the zero.
    std::memcpy(g_gameDirectory, full, static_cast<size_t>(cut - full) + 2);
    return g_gameDirectory;
}

const char* GetSavePrefix() {
    MutexGuard guard(Mutex_GetLazy(&g_pathsLock, "GamePaths"));
    if (g_savePrefix[0] != '\0' || g_gameName == nullptr) return g_savePrefix;
    char folderName[256];
    SaveFolderName(g_gameName, folderName, sizeof folderName);
    if (folderName[0] == '\0') return g_savePrefix;
    char dataFolder[kPathBytes];
    if (!Shell_GetUserDataFolder(g_roaming, dataFolder, sizeof dataFolder)) return g_savePrefix;
    char full[kPathBytes];
    if (!Path_MakeFull(dataFolder, nullptr, full, sizeof full)) return g_savePrefix;
    char joined[kPathBytes];
    // Path_Join is offered one byte less than the buffer has, which leaves room for the '/' added
    // below.
    if (!Path_Join(full, folderName, joined, sizeof joined - 1)) return g_savePrefix;
    size_t length = std::strlen(joined);
    joined[length] = '/';
    joined[length + 1] = '\0';
    std::memcpy(g_savePrefix, joined, length + 2);
    DebugConsole->Output("SavePrePend = %s\n", g_savePrefix);
    return g_savePrefix;
}

void GamePaths_Reset() {
    MutexGuard guard(Mutex_GetLazy(&g_pathsLock, "GamePaths"));
    Replace(&g_packagePath, nullptr);
    Replace(&g_gameName, nullptr);
    g_roaming = false;
    g_gameDirectory[0] = '\0';
    g_savePrefix[0] = '\0';
}

void GamePaths_ResetGameDirectory() {
    MutexGuard guard(Mutex_GetLazy(&g_pathsLock, "GamePaths"));
    g_gameDirectory[0] = '\0';
}

// Leaves the package path and the game folder alone, unlike GamePaths_Reset.
void GamePaths_ResetSaveArea() {
    MutexGuard guard(Mutex_GetLazy(&g_pathsLock, "GamePaths"));
    Replace(&g_gameName, nullptr);
    g_roaming = false;
    g_savePrefix[0] = '\0';
}
