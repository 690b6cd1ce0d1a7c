/*
 * Opens, measures, loads and writes files straight from a path, with no check of where the path
 * leads. The read-only helpers share one opener that turns directories away and hands back the
 * file's status, so size and existence come from the descriptor that was opened. Writing goes
 * through the stdio opener, which applies the same directory test. Each function closes what it
 * opened, except that OpenFileUtf8 leaves its file to the caller.
 */
#include "foundation/files/file_access.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/memory/memory_manager.h"

namespace {

// Opens a path for reading; a directory does not count.
int OpenForReading(const char* path, struct stat* info) {
    if (path == nullptr || path[0] == '\0') return -1;
    // O_NONBLOCK lets the open of a pipe without a writer return at once.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (fstat(fd, info) != 0 || S_ISDIR(info->st_mode)) {
        close(fd);
        // Set after the close, which could itself change errno.
        errno = EISDIR;
        return -1;
    }
    return fd;
}

} // namespace

FILE* OpenFileUtf8(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr || path[0] == '\0') return nullptr;
    // "e" keeps the descriptor from programs the engine starts; the text-mode letter means
    // nothing here.
    char hostMode[16];
    size_t n = 0;
    // Two places are held back for the "e" and the NUL, so at most 14 letters are kept; "rt"
    // becomes "re".
    for (const char* m = mode; *m != '\0' && n + 2 < sizeof hostMode; ++m) {
        if (*m != 't') hostMode[n++] = *m;
    }
    hostMode[n++] = 'e';
    hostMode[n] = '\0';
    FILE* file = std::fopen(path, hostMode);
    if (file == nullptr) return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

bool FileExistsUtf8(const char* path) {
    struct stat info;
    int fd = OpenForReading(path, &info);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int32_t FileSizeUtf8(const char* path) {
    struct stat info;
    int fd = OpenForReading(path, &info);
    if (fd < 0) return -1;
    close(fd);
    return info.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.st_size);
}

uint8_t* LoadFileUtf8(const char* path, int32_t* outSize) {
    struct stat info;
    int fd = OpenForReading(path, &info);
    if (fd < 0) return nullptr;
    // Staying below the 32-bit maximum lets the size and the extra NUL byte both fit a signed
    // 32-bit count.
    if (info.st_size < 0 || info.st_size >= INT32_MAX) {
        close(fd);
        return nullptr;
    }
    size_t size = static_cast<size_t>(info.st_size);
    auto* block = static_cast<uint8_t*>(MEMORY_ALLOC(size + 1));
    size_t got = 0;
    while (block != nullptr && got < size) {
        ssize_t n = read(fd, block + got, size - got);
        // A read interrupted by a signal has transferred nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the file shrank while we read it: keep what is there
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (block == nullptr) return nullptr;
    block[got] = 0;
    if (outSize != nullptr) *outSize = static_cast<int32_t>(got);
    return block;
}

bool _WriteFile(const char* path, const void* data, int32_t length) {
    FILE* file = OpenFileUtf8(path, "wb");
    if (file == nullptr) {
        std::perror("_WriteFile");
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t left = length > 0 ? static_cast<size_t>(length) : 0;
    while (left > 0) {
        size_t n = std::fwrite(bytes, 1, left, file);
        if (n == 0) break;
        bytes += n;
        left -= n;
    }
    // The close comes first in the test so that it always runs; it also flushes buffered bytes, so
    // a full disk may show only here.
    return std::fclose(file) == 0 && left == 0;
}
