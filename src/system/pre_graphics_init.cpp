/*
 * Finds the first existing library in a '|' separated list, loads it and calls one of its exports.
 * Each piece is first resolved to a full path inside the game's folder, then checked to be a file,
 * and only then loaded.
 */
#include "system/pre_graphics_init.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/files/full_path.h"
#include "foundation/text/console.h"
#include "platform/dynlib/dynlib.h"
#include "system/extensions/external_functions.h"

namespace {

using PreGraphicsEntry = void (*)(const char* argument);

constexpr size_t kPathBytes = 2048;

// The full path of a piece inside the game's folder; false when it has none.
bool PathInGameFolder(const char* folder, const std::string& piece, char* out) {
    // The name is checked before the path is built, and the built path is checked against the
    // folder again. Without a folder every piece is refused.
    if (folder == nullptr || folder[0] == '\0' || !DLL_NameStaysInFolder(piece.c_str())) return false;
    return Path_MakeFull(piece.c_str(), folder, out, kPathBytes) && Path_InFolder(out, folder) != nullptr;
}

// A directory of that name does not count, so the search moves on to the next piece.
bool IsFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

int32_t LoadAndCall(const char* path, const char* exportName, const char* argument) {
    OutputConsole->Output("Loading pre-graphics library %s\n", path);
    char error[512];
    int32_t code = 0;
    DynLib* library = DynLib_OpenCandidates(path, &code, error, sizeof error);
    if (library == nullptr) {
        ErrorConsole->Output("Failed to load library %s: %s\n", path, error);
        return -1;
    }
    void* entry = DynLib_Find(library, exportName);
    if (entry == nullptr) {
        // The decorated form of a 32-bit Windows stdcall export with one four-byte argument:
        // "Init" becomes "_Init@4".
        std::string decorated = std::string("_") + exportName + "@4";
        entry = DynLib_Find(library, decorated.c_str());
    }
    if (entry == nullptr) return -1;
    // The export returns nothing, so 0 says only that it was called. The library is left open
    // afterwards.
    reinterpret_cast<PreGraphicsEntry>(entry)(argument != nullptr ? argument : "");
    return 0;
}

} // namespace

int32_t Extension_PreGraphicsInit(const char* gameFolder, const char* fileList, const char* exportName,
                                  const char* argument) {
    if (fileList == nullptr || exportName == nullptr) return -1;
    std::string list = fileList;
    size_t start = 0;
    // "a.so||b.so" has size 10: the pieces start at 0, 5 (empty) and 6, then start becomes 11 and
    // the loop ends.
    while (start <= list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos) end = list.size();
        std::string piece = list.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        char path[kPathBytes];
        if (!PathInGameFolder(gameFolder, piece, path)) {
            ErrorConsole->Output("Refusing to load %s: libraries are loaded only from inside the game's folder\n",
                                 piece.c_str());
            continue;
        }
        // The first existing file settles the answer, even when loading it fails.
        if (IsFile(path)) return LoadAndCall(path, exportName, argument);
    }
    OutputConsole->Output("Failed to initialized extension, tried files: %s.\n", fileList);
    return -1;
}
