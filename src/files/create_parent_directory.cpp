/*
 * Cuts a copy of the path at its last separator and has the folders before it created.
 */
#include "files/create_parent_directory.h"

#include <cstring>

#include "foundation/files/file_system.h"

bool CreateParentDirectory(const char* path) {
    if (path == nullptr) return false;
    char folder[2048];
    size_t length = std::strlen(path);
    // The terminator needs a byte too, so 2047 characters is the longest path taken.
    if (length >= sizeof folder) return false;
    std::memcpy(folder, path, length + 1);
    char* cut = nullptr;
    for (char* p = folder; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') cut = p;
    }
    // A bare file name has no folder part and answers false.
    if (cut == nullptr) return false;
    *cut = '\0';
    if (cut == folder) return true; // a file in the root folder
    return CreateDirectoryTree(folder);
}
