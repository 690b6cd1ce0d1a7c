/*
 * Keeps one temporary folder path for the process and creates randomly named files in it.
 * InitTempDirectory picks the path and SetTempDirectory stores a copy of it under the lock.
 * GetTempDirectory, and MakeTempFileName through it, work on copies taken under the same lock, so
 * a later change of folder cannot free text in use.
 */
#include "foundation/files/temp_directory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/random.h>
#include <unistd.h>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/mutex.h"

namespace {

Mutex* g_tempLock = nullptr;
char* g_tempDirectory = nullptr;

int32_t RandomBelow(int32_t limit) {
    uint32_t value = 0;
    // Should getrandom not fill the value, the process id and std::rand supply one; a repeated
    // number only costs MakeTempFileName another draw.
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
        value = static_cast<uint32_t>(getpid()) * 2654435761u ^ static_cast<uint32_t>(std::rand());
    return static_cast<int32_t>(value % static_cast<uint32_t>(limit));
}

} // namespace

const char* InitTempDirectory() {
    const char* folder = nullptr;
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            folder = value;
            break;
        }
    }
    SetTempDirectory(folder != nullptr ? folder : "/tmp");
    return g_tempDirectory;
}

bool SetTempDirectory(const char* folder) {
    // Copied before the old path is freed, so `folder` may be the stored path itself.
    char* copy = String_Duplicate(folder != nullptr ? folder : "");
    size_t length = std::strlen(copy);
    // One final slash goes: "/tmp/" becomes "/tmp", while "/" stays.
    if (length > 1 && copy[length - 1] == '/') copy[length - 1] = '\0';
    MutexGuard guard(Mutex_GetLazy(&g_tempLock, "TempDirectory"));
    MemoryManager_Free(g_tempDirectory);
    g_tempDirectory = copy;
    return true;
}

char* GetTempDirectory() {
    MutexGuard guard(Mutex_GetLazy(&g_tempLock, "TempDirectory"));
    return String_Duplicate(g_tempDirectory != nullptr ? g_tempDirectory : "");
}

char* MakeTempFileName(const char* extension) {
    char* folder = GetTempDirectory();
    if (extension == nullptr) extension = "";
    // The 16 spare bytes cover "/a", up to five digits and the terminator, 8 in all.
    size_t bytes = std::strlen(folder) + std::strlen(extension) + 16;
    auto* name = static_cast<char*>(MEMORY_ALLOC(bytes));
    // Each draw that meets an existing file draws again; a folder that refuses new files ends it.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::snprintf(name, bytes, "%s/a%d%s", folder, RandomBelow(100000), extension);
        // O_EXCL makes the test for an existing file and the creation one step.
        int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            MemoryManager_Free(folder);
            return name;
        }
        if (errno != EEXIST) break;
    }
    MemoryManager_Free(folder);
    MemoryManager_Free(name);
    return nullptr;
}
