/*
 * Turns a name into one absolute, normal path by text alone, without asking the disk, and then
 * compares or joins such paths. Path_MakeFull feeds the current folder and then the name through
 * AppendParts, which share one length and one overflow count, so a `..` in the name can take away
 * parts of the folder. Path_InFolder yields a rest that Path_Join can put behind another folder.
 */
#include "foundation/files/full_path.h"

#include <cstring>

namespace {

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// Appends the parts of `text` to the normal path being built in out[0..*length). Parts that no
// longer fit are only counted in `*overflow`, so that a later ".." can still take them away.
void AppendParts(const char* text, char* out, size_t outBytes, size_t* length, size_t* overflow) {
    const char* p = text;
    while (*p != '\0') {
        while (IsPathSeparator(*p)) ++p;
        const char* start = p;
        while (*p != '\0' && !IsPathSeparator(*p)) ++p;
        size_t partLength = static_cast<size_t>(p - start);
        if (partLength == 0 || (partLength == 1 && start[0] == '.')) continue;
        if (partLength == 2 && start[0] == '.' && start[1] == '.') {
            // The part to take away was never written, so only the count drops and the text in
            // `out` stays.
            if (*overflow > 0) {
                --*overflow;
                continue;
            }
            // Back to the separator before the last part; the root stays.
            while (*length > 1 && out[*length - 1] != '/') --*length;
            // Drops the separator too, except the root's: `/a/bc` shrinks to `/a/` and then `/a`,
            // while `/a` ends as `/`.
            if (*length > 1) --*length;
            continue;
        }
        size_t needed = *length + (out[*length - 1] == '/' ? 0 : 1) + partLength;
        // Once one part is left out, later ones must be too, or they would join the wrong parent.
        // With 8 bytes and `/ab`, adding `toolong` needs 11 and is counted; a following `..`
        // clears the count, and `cd` then fits as `/ab/cd`.
        if (*overflow > 0 || needed >= outBytes) {
            ++*overflow;
            continue;
        }
        if (out[*length - 1] != '/') out[(*length)++] = '/';
        std::memcpy(out + *length, start, partLength);
        *length += partLength;
    }
}

} // namespace

bool Path_MakeFull(const char* name, const char* currentFolder, char* out, size_t outBytes) {
    if (out == nullptr || outBytes == 0) return false;
    out[0] = '\0';
    if (name == nullptr || outBytes < 2) return false;
    size_t length = 1;
    out[0] = '/';
    size_t overflow = 0;
    // With no current folder, a relative name is taken from the root.
    if (!IsPathSeparator(name[0]) && currentFolder != nullptr) AppendParts(currentFolder, out, outBytes, &length, &overflow);
    AppendParts(name, out, outBytes, &length, &overflow);
    bool ok = overflow == 0;
    size_t nameLength = std::strlen(name);
    if (ok && nameLength > 0 && IsPathSeparator(name[nameLength - 1]) && length > 1) {
        // Needs room for the separator and the terminator.
        if (length + 1 >= outBytes) ok = false;
        else out[length++] = '/';
    }
    if (!ok) {
        out[0] = '\0';
        return false;
    }
    out[length] = '\0';
    return true;
}

const char* Path_InFolder(const char* path, const char* folder) {
    if (path == nullptr || folder == nullptr || folder[0] == '\0') return nullptr;
    size_t n = std::strlen(folder);
    if (n > 1 && folder[n - 1] == '/') --n;
    if (std::strncmp(path, folder, n) != 0) return nullptr;
    if (n == 1 && folder[0] == '/') return path + 1; // the root holds every full path
    // The matching prefix must end at a boundary: with folder `/save`, `/save/x` gives `x`, but
    // `/saves/x` has an `s` at index 5 and gives null.
    if (path[n] == '\0') return path + n;
    if (path[n] == '/') return path + n + 1;
    return nullptr;
}

bool Path_Join(const char* folder, const char* rest, char* out, size_t outBytes) {
    if (out == nullptr || outBytes == 0) return false;
    out[0] = '\0';
    size_t folderLength = std::strlen(folder);
    while (*rest == '/') ++rest;
    size_t restLength = std::strlen(rest);
    bool needsSeparator = folderLength > 0 && folder[folderLength - 1] != '/' && restLength > 0;
    size_t total = folderLength + (needsSeparator ? 1 : 0) + restLength;
    // The terminator needs a byte as well: `/save` and `a.ini` make 5 + 1 + 5 = 11 characters and
    // need 12 bytes.
    if (total >= outBytes) return false;
    std::memcpy(out, folder, folderLength);
    if (needsSeparator) out[folderLength] = '/';
    std::memcpy(out + folderLength + (needsSeparator ? 1 : 0), rest, restLength);
    out[total] = '\0';
    return true;
}
