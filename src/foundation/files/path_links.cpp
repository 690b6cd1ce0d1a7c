#include "foundation/files/path_links.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "foundation/files/full_path.h"

namespace {

constexpr size_t kLinkPathBytes = PATH_MAX;

// Copies `real` and then the missing parts `rest` (without their leading separator) into `out`.
bool Compose(const char* real, const char* rest, char* out, size_t outBytes) {
    if (rest[0] == '\0') {
        size_t length = std::strlen(real);
        if (length >= outBytes) return false;
        std::memcpy(out, real, length + 1);
        return true;
    }
    return Path_Join(real, rest, out, outBytes);
}

} // namespace

bool Path_ResolveLinks(const char* path, char* out, size_t outBytes) {
    if (out == nullptr || outBytes == 0) return false;
    out[0] = '\0';
    size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length == 0 || path[0] != '/' || length >= kLinkPathBytes) return false;
    char leading[kLinkPathBytes];
    std::memcpy(leading, path, length + 1);
    while (length > 1 && leading[length - 1] == '/') leading[--length] = '\0';

    // Walk back from the whole path to the longest part that exists; `rest` is what follows it.
    const char* rest = "";
    char missing[kLinkPathBytes];
    missing[0] = '\0';
    for (;;) {
        struct stat status;
        if (lstat(leading, &status) == 0) {
            // It exists, as a link or otherwise: a link that leads nowhere fails here, so a write
            // through it can never create its target.
            char* real = realpath(leading, nullptr);
            if (real == nullptr) return false;
            bool fits = Compose(real, rest, out, outBytes);
            std::free(real);
            if (!fits) out[0] = '\0';
            return fits;
        }
        if (errno != ENOENT && errno != ENOTDIR) return false;
        char* separator = std::strrchr(leading, '/');
        if (separator == nullptr || leading[1] == '\0') return false;
        // The last part moves in front of the missing ones.
        size_t partLength = std::strlen(separator + 1);
        size_t missingLength = std::strlen(missing);
        std::memmove(missing + partLength + (missingLength > 0 ? 1 : 0), missing, missingLength + 1);
        std::memcpy(missing, separator + 1, partLength);
        if (missingLength > 0) missing[partLength] = '/';
        rest = missing;
        // The root itself always exists, so the walk ends there at the latest.
        separator[separator == leading ? 1 : 0] = '\0';
    }
}

bool Path_StaysInFolder(const char* path, const char* folder) {
    char realPath[kLinkPathBytes];
    char realFolder[kLinkPathBytes];
    return Path_ResolveLinks(path, realPath, sizeof realPath) && Path_ResolveLinks(folder, realFolder, sizeof realFolder) &&
           Path_InFolder(realPath, realFolder) != nullptr;
}
