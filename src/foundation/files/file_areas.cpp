/*
 * Turns the names a game uses into real paths in one of two areas: the save folder for writing and
 * the game folder for reading. A name is first made full, then compared with the known folders; a
 * match is moved to the same relative place in the area's folder, and any other name needs the
 * sandbox switched off or an allow list's consent. Refusal is shown by an empty path, not by the
 * return value. The load, exists, delete and write helpers all resolve first and then work on the
 * result, relying on an empty path being turned down.
 */
#include "foundation/files/file_areas.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "foundation/files/file_access.h"
#include "foundation/files/full_path.h"
#include "foundation/files/path_links.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/run/game_settings.h"
#include "foundation/text/console.h"

namespace {

constexpr size_t kPathBytes = static_cast<size_t>(kResolvedPathBytes);

// Until the game installs its allow lists (foundation_hooks.h) neither accepts anything.
bool NothingAllowed(const char*) { return false; }
constexpr FileAllowLists kNoAllowLists = {NothingAllowed, NothingAllowed};

const FileAllowLists& AllowLists() {
    const FileAllowLists* installed = FoundationHooks_Get().allowLists;
    return installed != nullptr ? *installed : kNoAllowLists;
}

bool SandboxOff() { return GameSettings_Get().sandboxOff.load(std::memory_order_relaxed); }

// The folders a name is compared with, each in full form (empty when unknown).
struct AreaFolders {
    char current[kPathBytes];
    char gameFile[kPathBytes];
};

// The current folder is worked out first because it serves as the base for the game-file folder. A
// folder that cannot be made full is left as an empty text.
void ReadAreaFolders(AreaFolders* folders) {
    char raw[kPathBytes];
    if (getcwd(raw, sizeof raw) == nullptr || !Path_MakeFull(raw, nullptr, folders->current, kPathBytes))
        folders->current[0] = '\0';
    const char* gameFile = GameSettings_Get().gameFileFolder;
    if (gameFile == nullptr || gameFile[0] == '\0' || !Path_MakeFull(gameFile, folders->current, folders->gameFile, kPathBytes))
        folders->gameFile[0] = '\0';
}

// Copies a resolved path into the caller's buffer; false (and nothing but an empty text) when it
// does not fit.
bool Deliver(char* out, int32_t size, const char* path) {
    size_t length = std::strlen(path);
    // The NUL needs a place as well: a path of 9 characters fits a buffer of 10 but not one of 9.
    if (length >= static_cast<size_t>(size)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, path, length + 1);
    return true;
}

// Drops a path delivered into an area when a link on its way leads out of the area's folder, so
// that it is refused as a missing file is: a link planted in a game's folder or its save folder
// would otherwise take reads and writes out of it.
void KeepOnlyInside(char* out, const char* areaFolder) {
    if (out[0] != '\0' && !Path_StaysInFolder(out, areaFolder)) out[0] = '\0';
}

// A trailing slash is not counted, so "/a/b" and "/a/b/" both measure 4 and neither wins for its
// spelling; the root "/" keeps its length of 1.
size_t FolderLength(const char* folder) {
    size_t n = std::strlen(folder);
    return n > 1 && folder[n - 1] == '/' ? n - 1 : n;
}

// Answers -1 only for arguments it cannot use: no buffer, no room, or a null or empty name. A
// refused name answers 0 with an empty text, so callers must look at the text.
int32_t ResolveSave(char* out, int32_t size, const char* name, bool report) {
    if (out == nullptr || size <= 0) return -1;
    out[0] = '\0';
    if (name == nullptr || name[0] == '\0') return -1;
    AreaFolders folders;
    ReadAreaFolders(&folders);
    char full[kPathBytes];
    if (!Path_MakeFull(name, folders.current, full, sizeof full)) {
        if (report) OutputConsole->Output("Error! not allowing file operation with filename '%s'.\n", name);
        return 0;
    }
    const char* savePrefix = GameSettings_SaveFolder();

    // The most specific folder that holds the name decides where it goes.
    char resolved[kPathBytes];
    bool inArea = false;
    bool placed = false;
    if (savePrefix[0] != '\0') {
        // The save folder stands first because a later folder must be strictly longer to replace
        // it, so it wins a tie. With the current folder "/game" and the save folder "/game/save",
        // the name "/game/save/a.ini" lies in both, and the longer save folder is chosen.
        const char* candidates[] = {savePrefix, folders.current, folders.gameFile};
        const char* best = nullptr;
        const char* bestRest = nullptr;
        size_t bestLength = 0;
        for (const char* folder : candidates) {
            const char* rest = Path_InFolder(full, folder);
            if (rest == nullptr) continue;
            size_t length = FolderLength(folder);
            if (best == nullptr || length > bestLength) {
                best = folder;
                bestRest = rest;
                bestLength = length;
            }
        }
        inArea = best != nullptr;
        // Comparing pointers is enough here, since best is one of the candidates themselves. A
        // name already in the save folder is kept; redirecting it would nest it a second time.
        if (best == savePrefix) {
            std::memcpy(resolved, full, std::strlen(full) + 1);
            placed = true;
        } else if (best != nullptr) {
            placed = Path_Join(savePrefix, bestRest, resolved, sizeof resolved);
        }
    }

    // A name inside one of the folders is settled here and never reaches the allow-list test
    // below, even when it cannot be placed.
    if (inArea) {
        if (!placed || !Deliver(out, size, resolved)) {
            if (report) OutputConsole->Output("Error! not allowing file operation with filename '%s'.\n", full);
            return 0;
        }
        // The link test needs the final path, so it runs after delivery and clears the text again
        // when it fails.
        KeepOnlyInside(out, savePrefix);
        if (out[0] == '\0') return 0;
        if (report && AllowLists().saveAllowed(full))
            OutputConsole->Output("Warning! Save location - redirected to: '%s'\n", out);
        return 0;
    }
    // The name is used unchanged here, without redirection. A path too long for the caller's
    // buffer also falls through to the error message.
    if ((SandboxOff() || AllowLists().saveAllowed(full)) && Deliver(out, size, full)) return 0;
    if (report) OutputConsole->Output("Error! not allowing file operation with filename '%s'.\n", full);
    return 0;
}

} // namespace

int32_t ResolveSavePath(char* out, int32_t size, const char* name) { return ResolveSave(out, size, name, true); }

// Resolves by the same rules, but leaves out the console messages.
int32_t ResolveSavePathQuietly(char* out, int32_t size, const char* name) { return ResolveSave(out, size, name, false); }

// Maps a name to the game folder for reading. The current folder is tried before the game-file
// folder, and the first that holds the name decides; the switch and the allow list count only for
// names outside both.
int32_t ResolveBundlePath(char* out, int32_t size, const char* name) {
    if (out == nullptr || size <= 0) return -1;
    out[0] = '\0';
    if (name == nullptr) return -1;
    AreaFolders folders;
    ReadAreaFolders(&folders);
    char full[kPathBytes];
    if (!Path_MakeFull(name, folders.current, full, sizeof full)) return 0;
    const char* gameFolder = GameSettings_GameFolder();
    char resolved[kPathBytes];
    const char* rest;
    if ((rest = Path_InFolder(full, folders.current)) != nullptr) {
        // A path already in the game folder is kept as it is. Otherwise only the part below the
        // current folder is carried over to the game folder.
        if (Path_InFolder(full, gameFolder) != nullptr) Deliver(out, size, full);
        else if (gameFolder[0] != '\0' && Path_Join(gameFolder, rest, resolved, sizeof resolved)) Deliver(out, size, resolved);
        KeepOnlyInside(out, gameFolder);
        return 0;
    }
    if ((rest = Path_InFolder(full, folders.gameFile)) != nullptr) {
        if (gameFolder[0] != '\0' && Path_Join(gameFolder, rest, resolved, sizeof resolved)) Deliver(out, size, resolved);
        KeepOnlyInside(out, gameFolder);
        return 0;
    }
    if (SandboxOff() || AllowLists().readAllowed(full)) Deliver(out, size, full);
    return 0;
}

uint8_t* LoadBundleFile(const char* name, int32_t* outSize) {
    char path[kPathBytes];
    // The return value can be ignored: a refused name leaves an empty path, which the loader
    // answers with null.
    ResolveBundlePath(path, sizeof path, name);
    return LoadFileUtf8(path, outSize);
}

uint8_t* LoadSaveAreaFile(const char* name, int32_t* outSize) {
    char path[kPathBytes];
    ResolveSavePath(path, sizeof path, name);
    return LoadFileUtf8(path, outSize);
}

bool BundleFileExists(const char* name) {
    char path[kPathBytes];
    ResolveBundlePath(path, sizeof path, name);
    return FileExistsUtf8(path);
}

bool SaveFileExists(const char* name) {
    char path[kPathBytes];
    ResolveSavePath(path, sizeof path, name);
    return FileExistsUtf8(path);
}

bool ResolveExistingFile(char* out, int32_t size, const char* name) {
    if (out == nullptr || size <= 0) return false;
    out[0] = '\0';
    if (name == nullptr) return false;
    // The save area is asked first, so a saved copy hides the bundled file of the same name. The
    // path is then resolved again into the caller's buffer; if it does not fit there, the answer
    // is false although the file exists.
    if (SaveFileExists(name)) ResolveSavePath(out, size, name);
    else if (BundleFileExists(name)) ResolveBundlePath(out, size, name);
    return out[0] != '\0';
}

bool DeleteSaveAreaFile(const char* name) {
    char path[kPathBytes];
    ResolveSavePath(path, sizeof path, name);
    // False covers both a refused name and a failed unlink.
    return path[0] != '\0' && unlink(path) == 0;
}

bool WriteSaveAreaFile(const char* name, const void* data, int32_t length) {
    char path[kPathBytes];
    ResolveSavePath(path, sizeof path, name);
    if (path[0] == '\0') return false;
    // Runs before the open because "wb" creates a missing file but not its missing folders; the
    // hook is optional.
    if (FolderMaker makeFolders = FoundationHooks_Get().makeParentFolders) makeFolders(path);
    FILE* file = OpenFileUtf8(path, "wb");
    if (file == nullptr) return false;
    size_t count = length > 0 ? static_cast<size_t>(length) : 0;
    // With a count of 0 the data pointer is not touched, and an empty file is the successful
    // result.
    bool written = count == 0 || std::fwrite(data, 1, count, file) == count;
    // The close comes first so that it runs even after a short write, and its own failure counts
    // as one.
    return std::fclose(file) == 0 && written;
}

void LoadSave_OptionsHook(IniFile* /*options*/) {}
