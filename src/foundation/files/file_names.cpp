/*
 * Cuts the drive, extension, file name or folder out of a path and returns each as a fresh string.
 * A missing part or a null path gives an empty text, not null; only the in-place trim at the end
 * returns the caller's own pointer, null included.
 */
#include "foundation/files/file_names.h"

#include <cctype>
#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The characters searched for are ASCII, which never occurs inside a longer UTF-8 sequence, so a
// backwards byte search finds the same place as a search by code point.
const char* LastSeparator(const char* path) {
    const char* found = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        if (IsSeparator(*p)) found = p;
    }
    return found;
}

char* CopyRange(const char* start, size_t length) {
    auto* text = static_cast<char*>(MEMORY_ALLOC(length + 1));
    std::memcpy(text, start, length);
    text[length] = '\0';
    return text;
}

} // namespace

char* FilenameDrive(const char* path) {
    // The cast keeps bytes above 127 from reaching isalpha as negative values, which is undefined.
    // path[1] is read only once path[0] is known to be a letter.
    if (path != nullptr && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return CopyRange(path, 2);
    return String_Duplicate("");
}

char* FilenameExt(const char* path) {
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    return String_Duplicate(dot != nullptr ? dot : "");
}

char* FilenameName(const char* path) {
    if (path == nullptr) return String_Duplicate("");
    const char* separator = LastSeparator(path);
    return String_Duplicate(separator != nullptr ? separator + 1 : path);
}

char* ExtractFileDir(const char* path, bool keepSeparator) {
    const char* separator = path != nullptr ? LastSeparator(path) : nullptr;
    // A separator at index 0 has nothing before it, so `/a.txt` gives an empty text even with
    // keepSeparator. In `dir/a.txt` it stands at 3, so 3 or 4 bytes are copied.
    if (separator == nullptr || separator == path) return String_Duplicate("");
    return CopyRange(path, static_cast<size_t>(separator - path) + (keepSeparator ? 1 : 0));
}

char* StripTrailingBackslash(char* text) {
    if (text == nullptr) return text;
    size_t length = std::strlen(text);
    if (length >= 2 && IsSeparator(text[length - 1])) text[length - 1] = '\0';
    return text;
}
