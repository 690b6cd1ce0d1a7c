/*
 * Works on file names as text and turns to the file areas only when the text itself yields no
 * folder. The path and folder functions cut at the last separator, and failing that they cut the
 * full path of the existing file in the same way. A null name counts as empty text.
 */
#include "files/file_name_parts.h"

#include <cstring>

#include "foundation/files/file_areas.h"

namespace {

// The last separator, or npos.
size_t LastSeparator(const std::string& text) { return text.find_last_of("/\\"); }

// The path the file resolves to, or "" when it is in neither area.
std::string ResolvedFile(const char* name) {
    char out[kResolvedPathBytes];
    ResolveExistingFile(out, sizeof out, name);
    return out;
}

} // namespace

std::string FileName_Path(const char* name) {
    std::string text = name != nullptr ? name : "";
    if (text.empty()) return text;
    size_t separator = LastSeparator(text);
    if (separator != std::string::npos) return text.substr(0, separator + 1);
    std::string resolved = ResolvedFile(name);
    separator = LastSeparator(resolved);
    return separator == std::string::npos ? std::string() : resolved.substr(0, separator + 1);
}

std::string FileName_Dir(const char* name) {
    std::string text = name != nullptr ? name : "";
    size_t separator = LastSeparator(text);
    std::string result = separator == std::string::npos ? std::string() : text.substr(0, separator);
    // Both "a.txt" and "/a.txt" leave nothing before the separator, so both are looked up; an
    // empty name is not.
    if (result.empty() && !text.empty()) {
        std::string resolved = ResolvedFile(name);
        separator = LastSeparator(resolved);
        result = separator == std::string::npos ? std::string() : resolved.substr(0, separator);
    }
    // "a//b" is first cut to "a/" and then becomes "a", while the lone "/" left from "//b" stays.
    if (result.size() >= 2 && (result.back() == '/' || result.back() == '\\')) result.pop_back();
    return result;
}

std::string FileName_ChangeExt(const char* name, const char* extension) {
    if (name == nullptr) return std::string();
    std::string text = name;
    std::string ext = extension != nullptr ? extension : "";
    size_t dot = text.find_last_of('.');
    // The old dot goes with the old extension, so "a.txt" with ".ini" gives "a.ini".
    if (dot != std::string::npos) return text.substr(0, dot) + ext;
    if (!ext.empty() && ext[0] != '.') text += '.';
    return text + ext;
}
