/*
 * Tests, makes, deletes and renames folders and files through POSIX calls, and returns environment
 * and current-folder texts as new strings. Tree creation recurses to the parent first and then
 * makes the last folder. Tree deletion goes down through open folder descriptors, so each entry is
 * named relative to a folder already held open, and it stops at the first failure, leaving the
 * rest in place.
 */
#include "foundation/files/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"

namespace {

// Deletes everything inside the open folder `dirFd` (which it keeps open).
bool DeleteContents(int dirFd) {
    struct stat info;
    // Removing entries needs write and search permission on the folder itself, so the owner bits
    // are added: mode 0500 becomes 0700. A failed fchmod is not reported here; it shows when an
    // unlinkat below fails.
    if (fstat(dirFd, &info) == 0 && (info.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR))
        fchmod(dirFd, info.st_mode | S_IWUSR | S_IXUSR);
    // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate.
    // dirFd must stay open for the calls below and for the caller, who closes it.
    int listFd = dup(dirFd);
    if (listFd < 0) return false;
    DIR* listing = fdopendir(listFd);
    if (listing == nullptr) {
        close(listFd);
        return false;
    }
    bool ok = true;
    while (ok) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        dirent* entry = readdir(listing);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // Without following links, a link to a folder is not taken for a folder and goes to the
        // plain unlinkat branch, leaving its target alone.
        if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry has become a link since it was tested.
            int childFd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = childFd >= 0 && DeleteContents(childFd);
            if (childFd >= 0) close(childFd);
            ok = ok && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
        } else {
            ok = unlinkat(dirFd, name, 0) == 0; // files, links and anything else alike
        }
    }
    closedir(listing);
    return ok;
}

} // namespace

bool DirectoryExists(const char* path) {
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const char* path) {
    struct stat info;
    // stat follows links, so a link counts as what it points to, and one that leads nowhere does
    // not exist.
    if (path == nullptr || stat(path, &info) != 0) return false;
    return !S_ISDIR(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISBLK(info.st_mode);
}

bool CreateDirectoryUtf8(const char* path) { return path != nullptr && mkdir(path, 0777) == 0; }

// With `saves\slot1\` the path becomes `saves/slot1`, and the recursion then asks for `saves`.
// That has no separator left to cut at, so it must already exist.
bool CreateDirectoryTree(char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    for (char* p = path; *p != '\0'; ++p) {
        if (*p == '\\') *p = '/';
    }
    size_t length = std::strlen(path);
    if (length > 1 && path[length - 1] == '/') path[--length] = '\0';
    if (std::strcmp(path, "/") == 0 || DirectoryExists(path)) return true;
    char* cut = std::strrchr(path, '/');
    if (cut == nullptr) return false;
    // In `/a` the cut is at index 0: the parent is the root, and cutting there would leave an
    // empty path, which is refused.
    if (cut != path) {
        *cut = '\0';
        bool parentMade = CreateDirectoryTree(path);
        *cut = '/';
        if (!parentMade) return false;
    }
    // Another creator may have won the race; what counts is that the folder is there.
    return CreateDirectoryUtf8(path) || (errno == EEXIST && DirectoryExists(path));
}

bool DeleteDirectoryTree(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    int dirFd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return false;
    bool ok = DeleteContents(dirFd);
    close(dirFd);
    return ok && rmdir(path) == 0;
}

void DeleteDirectoryTreeUtf8(const char* path) {
    if (path != nullptr) DeleteDirectoryTree(path);
}

int RenameFileUtf8(const char* oldPath, const char* newPath) {
    if (oldPath == nullptr || newPath == nullptr) return -1;
    if (renameat2(AT_FDCWD, oldPath, AT_FDCWD, newPath, RENAME_NOREPLACE) == 0) return 0;
    // These two errors mean the flag or the call is not supported. With others, such as EEXIST,
    // the rename itself was refused, so there is no second try.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the no-replace form: test first.
    struct stat info;
    // lstat sees a link itself, so even a link that leads nowhere counts as a taken name.
    if (lstat(newPath, &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(oldPath, newPath);
}

char* GetEnvironmentVariableUtf8(const char* name) {
    if (name == nullptr) return nullptr;
    return String_Duplicate(std::getenv(name));
}

char* GetCurrentDirectoryUtf8() {
    char folder[4096]; // the kernel's own limit for the current folder
    return String_Duplicate(getcwd(folder, sizeof folder) != nullptr ? folder : "");
}

void FileSystem_ShutdownHook() {}
