/*
 * Names a base folder from the XDG variable, else from the user's home, and copies it into the
 * caller's buffer through Put, which writes the whole path or nothing.
 */
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "platform/shell/shell.h"

namespace {

bool Put(char* out, size_t outBytes, const char* first, const char* second) {
    size_t a = std::strlen(first);
    size_t b = second != nullptr ? std::strlen(second) : 0;
    // Equality fails too, since the terminator needs a byte: "/home/u" with "/.config" is 7 + 8 =
    // 15 characters and needs outBytes of at least 16.
    if (a + b >= outBytes) return false;
    std::memcpy(out, first, a);
    if (b > 0) std::memcpy(out + a, second, b);
    out[a + b] = '\0';
    return true;
}

// The result belongs to the environment or to getpwuid's storage, so it is copied at once and
// never freed.
const char* HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') return entry->pw_dir;
    return nullptr;
}

} // namespace

bool Shell_GetUserDataFolder(bool roaming, char* out, size_t outBytes) {
    if (out == nullptr || outBytes == 0) return false;
    out[0] = '\0';
    const char* variable = std::getenv(roaming ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    bool ok = false;
    if (variable != nullptr && variable[0] == '/') {
        ok = Put(out, outBytes, variable, nullptr);
    } else if (const char* home = HomeFolder()) {
        ok = Put(out, outBytes, home, roaming ? "/.config" : "/.local/share");
    }
    if (!ok) out[0] = '\0';
    return ok;
}
