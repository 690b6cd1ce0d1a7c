/*
 * Keeps the settings of the running game and works out its folders from them. The package path and
 * the game name are stored as owned copies; the game folder and the save folder are derived on
 * first request and then cached in the record. An empty cached folder means "not found yet", so a
 * setter that changes an input empties the folder that depends on it. One lock covers these inputs
 * and both caches.
 */
#include "foundation/run/game_settings.h"

#include <cstring>
#include <unistd.h>

#include "foundation/containers/string_duplicate.h"
#include "foundation/files/full_path.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/mutex.h"
#include "foundation/text/console.h"
#include "platform/shell/shell.h"

namespace {

constinit GameSettings g_settings{};

// The folders are found on whichever thread first asks for them (file workers among them).
Mutex* g_settingsLock = nullptr;

Mutex* Lock() { return Mutex_GetLazy(&g_settingsLock, "GameSettings"); }

// Frees first, so `text` must not be the slot's own string.
void Replace(char** slot, const char* text) {
    MemoryManager_Free(*slot);
    *slot = text != nullptr ? String_Duplicate(text) : nullptr;
}

// The game's name as one folder name: no separators, no control characters, never "." or "..".
void SaveFolderName(const char* name, char* out, size_t outBytes) {
    size_t n = 0;
    bool onlyDots = true;
    // Leaves room for the terminator, cutting a longer name at `outBytes` - 1 bytes.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0 && n + 1 < outBytes; ++p) {
        // Dropped, not replaced: "a/b" becomes "ab".
        if (*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7F) continue;
        if (*p != '.') onlyDots = false;
        out[n++] = static_cast<char>(*p);
    }
    // Tested after the dropping, so "../.." counts as "...." and gives an empty name, which the
    // caller takes as no save folder.
    if (onlyDots) n = 0;
    out[n] = '\0';
}

void PrintRule() {
    char line[75];
    std::memset(line, '#', 73);
    line[73] = '\n';
    line[74] = '\0';
    DebugConsole->Output("%s", line);
}

} // namespace

// Takes no lock and derives nothing: the two cached folders may still be empty here until their
// own functions have been called.
const GameSettings& GameSettings_Get() { return g_settings; }

void GameSettings_SetPackagePath(const char* path) {
    MutexGuard guard(Lock());
    Replace(&g_settings.packagePath, path);
    // The cached folder belonged to the old path; the next GameSettings_GameFolder derives it
    // again.
    g_settings.gameFolder[0] = '\0';
}

void GameSettings_SetGameName(const char* name) {
    MutexGuard guard(Lock());
    // The save folder is the name's: another name finds its own.
    const bool same = name != nullptr && g_settings.gameName != nullptr && std::strcmp(name, g_settings.gameName) == 0;
    if (!same) g_settings.saveFolder[0] = '\0';
    Replace(&g_settings.gameName, name);
}

void GameSettings_SetRoamingSaveArea(bool roaming) {
    MutexGuard guard(Lock());
    // The roaming choice selects the user data folder, so only a real change drops the cached one.
    if (roaming != g_settings.roamingSaveArea) g_settings.saveFolder[0] = '\0';
    g_settings.roamingSaveArea = roaming;
}

const char* GameSettings_GameFolder() {
    MutexGuard guard(Lock());
    char* folder = g_settings.gameFolder;
    // A failure below leaves the cache empty, so the next call tries again. The result points at
    // the cache itself, which a later change of path empties.
    if (folder[0] != '\0' || g_settings.packagePath == nullptr) return folder;
    char current[kGameSettingsPathBytes];
    // The current folder is the base for a relative package path.
    if (getcwd(current, sizeof current) == nullptr) current[0] = '\0';
    char full[kGameSettingsPathBytes];
    if (!Path_MakeFull(g_settings.packagePath, current, full, sizeof full)) return folder;
    char* cut = std::strrchr(full, '/');
    cut[1] = '\0'; // a full path always holds a separator
    // The 2 covers the separator and the terminator: "/g/data" has its last separator at index 2,
    // so four bytes are copied, "/g/" and its end.
    std::memcpy(folder, full, static_cast<size_t>(cut - full) + 2);
    return folder;
}

const char* GameSettings_SaveFolder() {
    MutexGuard guard(Lock());
    char* folder = g_settings.saveFolder;
    if (folder[0] != '\0' || g_settings.gameName == nullptr) return folder;
    char folderName[256];
    SaveFolderName(g_settings.gameName, folderName, sizeof folderName);
    if (folderName[0] == '\0') return folder;
    char dataFolder[kGameSettingsPathBytes];
    if (!Shell_GetUserDataFolder(g_settings.roamingSaveArea, dataFolder, sizeof dataFolder)) return folder;
    char full[kGameSettingsPathBytes];
    if (!Path_MakeFull(dataFolder, nullptr, full, sizeof full)) return folder;
    char joined[kGameSettingsPathBytes];
    // One byte of the buffer is held back for the separator added below.
    if (!Path_Join(full, folderName, joined, sizeof joined - 1)) return folder;
    size_t length = std::strlen(joined);
    joined[length] = '/';
    joined[length + 1] = '\0';
    // Written only once every step has succeeded, so a half-built path is never cached.
    std::memcpy(folder, joined, length + 2);
    DebugConsole->Output("SavePrePend = %s\n", folder);
    return folder;
}

void GameSettings_SetGameFileFolder(const char* packagePath) {
    if (packagePath == nullptr) {
        Replace(&g_settings.gameFileFolder, nullptr);
        g_settings.gameFileFolderTaken = false;
        return;
    }
    // The first path wins until a null call clears the mark. The mark is set before the path is
    // examined, so a first path without a separator also shuts out later ones.
    if (g_settings.gameFileFolderTaken) return;
    g_settings.gameFileFolderTaken = true;
    const char* separator = std::strrchr(packagePath, '/');
    // A backslash counts only when the path has no forward slash at all.
    if (separator == nullptr) separator = std::strrchr(packagePath, '\\');
    // A separator at the very start gives no folder either: "/data" leaves the setting as it was.
    if (separator == nullptr || separator == packagePath) return;
    // Keeps the separator: "a/b" gives length 2, "a/".
    size_t length = static_cast<size_t>(separator - packagePath) + 1;
    auto* folder = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(folder, packagePath, length);
    folder[length] = '\0';
    MemoryManager_Free(g_settings.gameFileFolder);
    g_settings.gameFileFolder = folder;
    PrintRule();
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", folder);
    PrintRule();
}

void GameSettings_ClearParameters() {
    for (int32_t i = 0; i < g_settings.parameterCount; ++i) MemoryManager_Free(g_settings.parameters[i]);
    // The array and its capacity stay for the next parameters; only the strings are freed.
    g_settings.parameterCount = 0;
}

void GameSettings_AddParameter(const char* token) {
    if (g_settings.parameterCount == g_settings.parameterCapacity) {
        // Grows 100, 200, 400 and so on, so adding many tokens reallocates rarely.
        int32_t capacity = g_settings.parameterCapacity == 0 ? 100 : g_settings.parameterCapacity * 2;
        g_settings.parameters = static_cast<char**>(
            MEMORY_REALLOC(g_settings.parameters, static_cast<size_t>(capacity) * sizeof(char*)));
        g_settings.parameterCapacity = capacity;
    }
    g_settings.parameters[g_settings.parameterCount++] = String_Duplicate(token);
}

void GameSettings_SetErrorsAlwaysFatal(bool on) { g_settings.errorsAlwaysFatal = on; }
void GameSettings_SetErrorDialogs(bool wanted) { g_settings.errorDialogs = wanted; }
// Relaxed order suffices for the flag alone; it publishes no other data to the reading thread.
void GameSettings_SetSandboxOff(bool off) { g_settings.sandboxOff.store(off, std::memory_order_relaxed); }
void GameSettings_SetAudioEngine(bool on) { g_settings.audioEngine = on; }

void GameSettings_Reset() {
    // Going through the setters also empties the cached folders.
    GameSettings_SetPackagePath(nullptr);
    GameSettings_SetGameName(nullptr);
    GameSettings_SetRoamingSaveArea(false);
    GameSettings_SetGameFileFolder(nullptr);
    GameSettings_ClearParameters();
    // Must follow GameSettings_ClearParameters, which reads the array to free its strings.
    MemoryManager_Free(g_settings.parameters);
    g_settings.parameters = nullptr;
    // Zero together with the null pointer makes the next GameSettings_AddParameter allocate
    // afresh.
    g_settings.parameterCapacity = 0;
    g_settings.errorsAlwaysFatal = false;
    // Reads the command line's switch, so clearing those settings before this reset would turn the
    // dialogs back on.
    g_settings.errorDialogs = !g_CommandLine.noErrors;
    GameSettings_SetSandboxOff(false);
    g_settings.audioEngine = false;
}
