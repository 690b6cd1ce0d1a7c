// kestle-pack SOURCE [-o OUTPUT]: builds a game package from its text source.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/memory/memory_manager.h"
#include "packbuilder/source.h"
#include "platform/sanitizer_defaults.h"
#include "script/package/debug_symbols.h"

namespace {

// Returns the exit status for bad arguments, so that main can return the call directly. The help
// options ignore it and exit with 0.
int Usage() {
    std::fprintf(stderr, "usage: kestle-pack SOURCE [-o OUTPUT]\n"
                         "Builds a game package from a text source (tools/packbuilder/README.md); the\n"
                         "package is written to OUTPUT, by default data.win, and its debug-symbol file,\n"
                         "when the source has one, beside it with the extension .cvdebug, and its\n"
                         "audio-group files audiogroupN.dat beside it.\n");
    return 2;
}

// Writes the file whole or reports failure. After a short write or a failed close the partial file
// is removed, so that it cannot be taken for a finished one.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "kestle-pack: cannot write %s\n", path.c_str());
        return false;
    }
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // fclose comes first in the condition so that it runs even after a short write. Its result
    // matters because buffered bytes may reach the disk only at the close.
    if (std::fclose(file) != 0 || written != bytes.size()) {
        std::fprintf(stderr, "kestle-pack: cannot write %s\n", path.c_str());
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace

// Exits with 0 on success, 1 when the build or a write fails and 2 for bad arguments. The package
// is built in memory before any output is opened, so a failed build leaves an existing output file
// alone. Files written before a later write fails are kept.
int main(int argc, char** argv) {
    std::string source;
    std::string output = "data.win";
    for (int i = 1; i < argc; ++i) {
        // An -o without a value after it fails this test and ends in the usage error below, since
        // it begins with a dash. When -o is repeated, the last one counts.
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            Usage();
            return 0;
        } else if (argv[i][0] == '-' || !source.empty()) {
            return Usage();
        } else {
            source = argv[i];
        }
    }
    if (source.empty()) return Usage();

    packbuilder::BuildResult result = packbuilder::BuildFromFile(source);
    // Warnings are printed before the result is tested, so they also appear when the build failed.
    for (const std::string& warning : result.warnings) std::fprintf(stderr, "kestle-pack: warning: %s\n", warning.c_str());
    if (!result.Ok()) {
        std::fprintf(stderr, "kestle-pack: %s\n", result.error.c_str());
        return 1;
    }
    if (!WriteWhole(output, result.bytes)) return 1;
    // The group files go beside the package, where the engine's bundle area finds them.
    const size_t slash = output.find_last_of('/');
    // The slash stays in the folder, so the names can simply be appended: out/data.win gives out/,
    // and data.win gives an empty folder, which means the current directory.
    const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    for (const auto& [group, bytes] : result.audioGroupFiles)
        if (!WriteWhole(folder + "audiogroup" + std::to_string(group) + ".dat", bytes)) return 1;
    if (result.debugBytes.empty()) return 0;
    // The engine looks for the symbols where it would: the package's name, another extension.
    char* debugPath = DebugSymbols_PathFor(output.c_str());
    // The path belongs to this function and comes from the memory manager, so it is released there
    // and not with free. The result is kept in ok so that the release happens on failure too.
    bool ok = WriteWhole(debugPath, result.debugBytes);
    MemoryManager_Free(debugPath);
    return ok ? 0 : 1;
}
