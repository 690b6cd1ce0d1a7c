/*
 * Reads one line of the machine-id file, trims it at both ends and copies it out only if it fits
 * whole.
 */
#include "platform/os_info/machine_id.h"

#include <cctype>
#include <cstdio>
#include <cstring>

bool OsInfo_MachineId(char* out, size_t outBytes) {
    if (out == nullptr || outBytes == 0) return false;
    out[0] = '\0';
    // The "e" opens the file close-on-exec, so a child process started meanwhile does not inherit
    // it.
    FILE* file = std::fopen("/etc/machine-id", "re");
    if (file == nullptr) return false;
    char line[256];
    bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read) return false;
    size_t start = 0;
    size_t end = std::strlen(line);
    while (start < end && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(line[end - 1]))) --end;
    if (end == start || end - start >= outBytes) return false;
    std::memcpy(out, line + start, end - start);
    out[end - start] = '\0';
    return true;
}
