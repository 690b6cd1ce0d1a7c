/*
 * Carries out the file-system built-ins over two areas, looking in both but changing only the save
 * area. Where a system call needs a real path the name is resolved first, and an empty path ends
 * the work for that area. A search is gathered whole by Files_FindFirst into the one list in
 * g_FilesState, and Files_FindNext then moves a cursor through it. Starting another search frees
 * the list of the one before, so two searches cannot run side by side.
 */
#include "files/file_operations.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/create_parent_directory.h"
#include "files/files_state.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_access.h"
#include "foundation/files/file_areas.h"
#include "foundation/files/file_system.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"

namespace {

constexpr int32_t kReadOnly = 1;
constexpr int32_t kHidden = 2;
constexpr int32_t kDirectory = 16;
// 0x37 includes 1, 2 and 16, so the three bits set below all pass this mask.
constexpr int32_t kReportedBits = 0x37;

std::string SavePath(const char* name) {
    char out[kResolvedPathBytes];
    ResolveSavePath(out, sizeof out, name);
    return out;
}

std::string BundlePath(const char* name) {
    char out[kResolvedPathBytes];
    ResolveBundlePath(out, sizeof out, name);
    return out;
}

// -1 when the path has no attributes (nothing there).
int32_t AttributesOf(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link is described by its target, and one whose target is gone
    // counts as nothing there.
    if (path.empty() || stat(path.c_str(), &info) != 0) return -1;
    int32_t bits = 0;
    if (S_ISDIR(info.st_mode)) bits |= kDirectory;
    // The owner's write permission, as a file's own read-only mark (whoever runs the game).
    if ((info.st_mode & S_IWUSR) == 0) bits |= kReadOnly;
    size_t slash = path.find_last_of('/');
    // Only the last part of the path decides: "/s/.cfg" is hidden, "/s/.d/a" is not. For a path
    // ending in '/', the index is the string's length, which reads its terminating null.
    if (path[slash == std::string::npos ? 0 : slash + 1] == '.') bits |= kHidden;
    return bits & kReportedBits;
}

FileFindList& Find() { return g_FilesState.find; }

void FreeFindList() {
    FileFindList& list = Find();
    for (int32_t i = 0; i < list.count; ++i) MemoryManager_Free(list.names[i]);
    MemoryManager_Free(list.names);
    // Clears the pointer, counts and cursor together, so no freed name can be reached and the next
    // AppendName starts a fresh array.
    list = FileFindList{};
}

// Skips a name already in the list, which is how a file present in both areas appears once, at its
// save-area place. The list owns the copy it stores, and FreeFindList releases it.
void AppendName(const char* name) {
    FileFindList& list = Find();
    for (int32_t i = 0; i < list.count; ++i)
        if (std::strcmp(list.names[i], name) == 0) return;
    if (list.count == list.capacity) {
        // Room grows 16, 32, 64, so the 17th name causes the first regrowth.
        list.capacity = list.capacity == 0 ? 16 : list.capacity * 2;
        list.names = static_cast<char**>(MEMORY_REALLOC(list.names, sizeof(char*) * static_cast<size_t>(list.capacity)));
    }
    list.names[list.count++] = String_Duplicate(name);
}

void Enumerate(const std::string& maskPath, int32_t bits) {
    if (maskPath.empty()) return;
    size_t slash = maskPath.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : maskPath.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? maskPath : maskPath.substr(slash + 1);
    // Taken literally, "*.*" would demand a dot and miss a name such as "readme".
    if (pattern == "*.*") pattern = "*";
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // FNM_NOESCAPE makes a backslash in the mask an ordinary character. Without FNM_PERIOD,
        // '*' also matches a leading dot, so hidden names get as far as the attribute test.
        if (fnmatch(pattern.c_str(), name, FNM_NOESCAPE) != 0) continue;
        int32_t own = AttributesOf(folder + name);
        if (own < 0) continue;
        // With bits 0 every matching file is taken and no folder. With 18 (16 + 2) folders are
        // taken, but only those files that are hidden.
        bool taken = (own & kDirectory) != 0 ? (bits & kDirectory) != 0
                                             : (bits & ~kDirectory) == 0 || (bits & own) != 0;
        if (taken) names.emplace_back(name);
    }
    closedir(directory);
    // readdir promises no order. Sorting happens for one area at a time, so save-area names
    // precede bundle names whatever their spelling.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) AppendName(name.c_str());
}

} // namespace

bool Files_Exists(const char* name) { return BundleFileExists(name) || SaveFileExists(name); }

bool Files_Delete(const char* name) { return SaveFileExists(name) && DeleteSaveAreaFile(name); }

int32_t Files_Rename(const char* oldName, const char* newName) {
    if (!SaveFileExists(oldName)) return -1;
    std::string from = SavePath(oldName);
    std::string to = SavePath(newName);
    if (from.empty() || to.empty()) return 0;
    return RenameFileUtf8(from.c_str(), to.c_str()) == 0 ? 1 : 0;
}

int32_t Files_Copy(const char* source, const char* destination) {
    int32_t length = 0;
    uint8_t* bytes = nullptr;
    if (SaveFileExists(source)) bytes = LoadSaveAreaFile(source, &length);
    else if (BundleFileExists(source)) bytes = LoadBundleFile(source, &length);
    // Null here covers both a source found in neither area and one that failed to load.
    if (bytes == nullptr) {
        OutputConsole->Output("Unable to open source file %s\n", source);
        return -1;
    }
    std::string to = SavePath(destination);
    // The chain stops at the first failure, so nothing is written without a path and its folder.
    // The bytes are freed below in either case.
    bool written = !to.empty() && CreateParentDirectory(to.c_str()) && _WriteFile(to.c_str(), bytes, length);
    MemoryManager_Free(bytes);
    if (!written) {
        OutputConsole->Output("Unable to open destination file %s\n", destination);
        return -1;
    }
    return 0;
}

bool Files_DirectoryExists(const char* name) {
    std::string save = SavePath(name);
    if (!save.empty() && DirectoryExists(save.c_str())) return true;
    std::string bundle = BundlePath(name);
    return !bundle.empty() && DirectoryExists(bundle.c_str());
}

bool Files_DirectoryCreate(const char* name) {
    std::string path = SavePath(name);
    if (path.empty()) return false;
    // CreateDirectoryTree gets a writable, null-terminated copy, so path stays whole for the check
    // that follows.
    std::vector<char> editable(path.begin(), path.end());
    editable.push_back('\0');
    CreateDirectoryTree(editable.data());
    return DirectoryExists(path.c_str());
}

void Files_DirectoryDestroy(const char* name) {
    std::string path = SavePath(name);
    if (!path.empty()) DeleteDirectoryTree(path.c_str());
}

int32_t Files_Attributes(const char* name, int32_t bits) {
    int32_t own = AttributesOf(SavePath(name));
    if (own < 0) own = AttributesOf(BundlePath(name));
    // A missing file and a file with none of the asked bits both give 0, so the answer cannot tell
    // them apart.
    return own < 0 ? 0 : own & bits;
}

std::string Files_FindFirst(const char* mask, int32_t bits) {
    FreeFindList();
    char save[kResolvedPathBytes];
    ResolveSavePathQuietly(save, sizeof save, mask);
    Enumerate(save, bits);
    Enumerate(BundlePath(mask), bits);
    if (Find().count == 0) return std::string();
    Find().active = true;
    return Find().names[0];
}

std::string Files_FindNext() {
    FileFindList& list = Find();
    if (!list.active) return std::string();
    // Files_FindFirst gave out index 0, so the step comes before the read. With 3 names the calls
    // give indexes 1 and 2, then "" each time, because the cursor stops at count.
    if (list.cursor < list.count) ++list.cursor;
    return list.cursor < list.count ? list.names[list.cursor] : std::string();
}

void Files_FindClose() {
    if (Find().active) FreeFindList();
    Find().active = false;
}
