/*
 * Copies the release text from uname into the caller's buffer, whole or not at all.
 */
#include "platform/os_info/kernel_release.h"

#include <sys/utsname.h>

#include <cstring>

bool OsInfo_KernelRelease(char* out, size_t outBytes) {
    if (out == nullptr || outBytes == 0) return false;
    out[0] = '\0';
    utsname names{};
    if (uname(&names) != 0) return false;
    const size_t length = std::strlen(names.release);
    // The terminator needs a byte too: 14 characters take a buffer of 15.
    if (length >= outBytes) return false;
    std::memcpy(out, names.release, length + 1);
    return true;
}
