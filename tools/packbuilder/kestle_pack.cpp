// kestle-pack SOURCE [-o OUTPUT]: builds a game package from its text source.
#include <cstdio>
#include <cstring>
#include <string>

#include "packbuilder/source.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kestle-pack SOURCE [-o OUTPUT]\n"
                         "Builds a game package from a text source (tools/packbuilder/README.md); the\n"
                         "package is written to OUTPUT, by default data.win.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string source;
    std::string output = "data.win";
    for (int i = 1; i < argc; ++i) {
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
    if (!result.Ok()) {
        std::fprintf(stderr, "kestle-pack: %s\n", result.error.c_str());
        return 1;
    }
    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "kestle-pack: cannot write %s\n", output.c_str());
        return 1;
    }
    size_t written = std::fwrite(result.bytes.data(), 1, result.bytes.size(), file);
    if (std::fclose(file) != 0 || written != result.bytes.size()) {
        std::fprintf(stderr, "kestle-pack: cannot write %s\n", output.c_str());
        std::remove(output.c_str());
        return 1;
    }
    return 0;
}
