/*
 * Moves files whose names contain '@' into the folders that those names spell out.
 * UnpackAtNamedFilesIn collects the candidates that Movable accepts, then Unpack splits each name,
 * walks down from the root folder one descriptor at a time, and hands the last part to
 * MoveNoReplace. Working relative to open descriptors keeps each step tied to the folder just
 * entered.
 */
#include "game/start/unpack_at_named_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text/console.h"

namespace {

constexpr size_t kTargetBytes = 2048;

// Empty parts are kept so that SafePart can refuse them: "a@@b" gives "a", "", "b", and "x@" gives
// "x", "".
std::vector<std::string> SplitAt(const std::string& name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = name.find('@', start);
        parts.push_back(name.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool SafePart(const std::string& part) { return !part.empty() && part != "." && part != ".."; }

// A plain file that the user may change and that is not hidden.
bool Movable(int folder, const char* name) {
    if (name[0] == '.') return false;
    struct stat info;
    // Without following links, a symbolic link reports itself as a link and so fails the
    // regular-file test.
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
    return faccessat(folder, name, W_OK, 0) == 0;
}

// Moves without ever replacing what is there.
bool MoveNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    if (renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return true;
    // Only these two errors lead to the fallback; any other, such as EEXIST, stays in errno for
    // Unpack to read.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a link fails when the target exists.
    if (linkat(fromFolder, from, toFolder, to, 0) != 0) return false;
    // The old name goes only after the new one exists, so the file has a name at every moment.
    unlinkat(fromFolder, from, 0);
    return true;
}

void Unpack(int root, const char* name) {
    if (std::strlen(name) >= kTargetBytes) return;
    std::vector<std::string> parts = SplitAt(name);
    for (const std::string& part : parts) {
        if (!SafePart(part)) {
            ErrorConsole->Output("Not unpacking '%s': its folder names must not be empty, \".\" or \"..\"\n", name);
            return;
        }
    }
    // The loop closes each folder as it leaves it, so it starts from a duplicate and root stays
    // open for the next name.
    int folder = dup(root);
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        // The result is ignored because the folder may exist already; the openat below decides
        // whether the walk can go on.
        mkdirat(folder, parts[i].c_str(), 0777);
        int next = openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Closed before the new descriptor is tested: when openat fails, folder becomes -1, the
        // loop ends and nothing is left open.
        close(folder);
        folder = next;
    }
    if (folder < 0) return;
    if (!MoveNoReplace(root, name, folder, parts.back().c_str()) && errno == EEXIST) {
        ErrorConsole->Output("Not unpacking '%s': the file it names exists already\n", name);
    }
    close(folder);
}

} // namespace

void UnpackAtNamedFilesIn(const char* folderPath) {
    int root = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return;
    // The names are gathered first: moving files while the folder is read could skip or repeat.
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, hence the duplicate.
    if (DIR* dir = fdopendir(dup(root))) {
        while (dirent* entry = readdir(dir)) {
            if (std::strchr(entry->d_name, '@') != nullptr && Movable(root, entry->d_name)) names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    for (const std::string& name : names) Unpack(root, name.c_str());
    close(root);
}

void UnpackAtNamedFiles() { UnpackAtNamedFilesIn("."); }
