// Any name becomes a full path with no "." or ".." parts and no doubled separators, within its
// buffer, and the folder test agrees with a plain prefix test at a separator.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/files/full_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string name = input.substr(0, split);
    std::string folderName = split == std::string::npos ? "/base/dir" : input.substr(split + 1);
    folderName = folderName.substr(0, folderName.find('\0'));

    char out[64 + 1];
    std::memset(out, 0x5A, sizeof out);
    bool ok = Path_MakeFull(name.c_str(), "/cur/dir", out, 64);
    if (out[64] != 0x5A) std::abort();
    if (!ok) {
        if (out[0] != '\0') std::abort();
        return 0;
    }
    std::string full = out;
    if (full.empty() || full[0] != '/' || full.size() >= 64) std::abort();
    if (full.find('\\') != std::string::npos || full.find("//") != std::string::npos) std::abort();
    std::string parts = full + "/";
    if (parts.find("/./") != std::string::npos || parts.find("/../") != std::string::npos) std::abort();

    char folder[64];
    if (!Path_MakeFull(folderName.c_str(), "/", folder, sizeof folder)) return 0;
    std::string f = folder;
    if (f.size() > 1 && f.back() == '/') f.pop_back();
    const char* rest = Path_InFolder(full.c_str(), folder);
    bool inside = f == "/" || full == f || full == f + "/" || full.rfind(f + "/", 0) == 0;
    if ((rest != nullptr) != inside) std::abort();
    return 0;
}
