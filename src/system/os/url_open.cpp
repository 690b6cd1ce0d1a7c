#include "system/os/url_open.h"

#include <strings.h>

#include <cstring>

#include "foundation/files/file_areas.h"
#include "foundation/text/console.h"
#include "platform/shell/shell.h"
#include "script/errors/runtime_error.h"

namespace {

// The buffer a mapped file's path is built in.
constexpr int32_t kFileUrlBytes = 1024;

// The full path of a file the game names, from the save area when it is there, else from the
// bundle; empty when the name is refused by both or the file is in neither (`found` false).
std::string MappedFilePath(const char* name, bool* found) {
    char path[kFileUrlBytes];
    path[0] = '\0';
    *found = true;
    if (SaveFileExists(name)) {
        ResolveSavePathQuietly(path, sizeof path, name);
    } else if (BundleFileExists(name)) {
        ResolveBundlePath(path, sizeof path, name);
    } else {
        *found = false;
    }
    return path;
}

} // namespace

std::string OpenURL_Normalise(const char* url) {
    std::string out;
    for (const char* at = url; *at != '\0'; ++at) {
        const char c = *at == '\\' ? '/' : *at;
        const size_t length = out.size();
        if (c == '/' && length > 0 && out[length - 1] == '/' && (length < 2 || out[length - 2] != ':')) continue;
        out.push_back(c);
    }
    return out;
}

double OpenURL(const char* url) {
    const std::string target = OpenURL_Normalise(url);
    if (!Shell_Open(target.c_str(), nullptr)) {
        OutputConsole->Output("OpenURL: ShellExecute failed.\n");
        return 1.0;
    }
    return 0.0;
}

double UrlOpen(const char* text) {
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon - text == 1) {
        bool found = false;
        const std::string path = MappedFilePath(text, &found);
        if (!found) {
            ReportRuntimeError("Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                               "saved or included file.");
            return 0.0;
        }
        // A full path here starts with '/', which with the scheme gives "file:/..." (one slash:
        // two would name a host).
        if (!path.empty()) return OpenURL(("file:/" + path.substr(path[0] == '/' ? 1 : 0)).c_str());
    }
    if (std::strlen(text) >= 6 && strncasecmp(text, "file:/", 6) == 0) {
        ReportRuntimeError("file URI protocol not support.");
        return 0.0;
    }
    return OpenURL(text);
}
