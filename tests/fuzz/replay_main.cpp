// Runs a fuzz target over inputs without libFuzzer, as its replay of a corpus does: one empty
// input first, then every file named and every file of every folder named, smallest first, each
// read into a block of exactly its size and given once to the target's LLVMFuzzerTestOneInput. The
// sanitizer build links every target into this one program, each target's entry point renamed
// after it (tests/fuzz/CMakeLists.txt), so that the seed corpora run under AddressSanitizer and
// UndefinedBehaviorSanitizer with the tree that build has already compiled.
// Usage: kestle_fuzz_replay TARGET FILE_OR_FOLDER...   (--list prints the targets, one a line)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#define KESTLE_FUZZ_TARGET(name) extern "C" int KestleFuzz_##name(const uint8_t* data, size_t size);
#include "fuzz_targets.inc"
#undef KESTLE_FUZZ_TARGET

namespace {

using TestOneInput = int (*)(const uint8_t* data, size_t size);

struct Target {
    const char* name;
    TestOneInput run;
};

constexpr Target kTargets[] = {
#define KESTLE_FUZZ_TARGET(name) {#name, KestleFuzz_##name},
#include "fuzz_targets.inc"
#undef KESTLE_FUZZ_TARGET
};

struct Input {
    std::filesystem::path path;
    uintmax_t size;
};

bool Collect(const std::filesystem::path& named, std::vector<Input>& inputs) {
    std::error_code error;
    if (std::filesystem::is_directory(named, error)) {
        for (const auto& entry : std::filesystem::directory_iterator(named, error))
            if (entry.is_regular_file()) inputs.push_back({entry.path(), entry.file_size()});
    } else if (std::filesystem::is_regular_file(named, error)) {
        inputs.push_back({named, std::filesystem::file_size(named, error)});
    } else {
        std::fprintf(stderr, "replay: no such file or folder: %s\n", named.c_str());
        return false;
    }
    return !error;
}

// The bytes go into a block of their exact size, so that a read past the end is the sanitizer's.
bool Run(TestOneInput target, const Input& input) {
    std::ifstream file(input.path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "replay: cannot read %s\n", input.path.c_str());
        return false;
    }
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", input.path.c_str(), bytes.size());
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), block.get());
    target(block.get(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--list") {
        for (const Target& target : kTargets) std::printf("%s\n", target.name);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    TestOneInput target = nullptr;
    for (const Target& each : kTargets)
        if (std::string_view(argv[1]) == each.name) target = each.run;
    if (target == nullptr) {
        std::fprintf(stderr, "replay: no fuzz target %s (--list names them)\n", argv[1]);
        return 2;
    }
    std::vector<Input> inputs;
    for (int i = 2; i < argc; ++i)
        if (!Collect(argv[i], inputs)) return 1;
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) {
        return a.size != b.size ? a.size < b.size : a.path < b.path;
    });
    uint8_t empty = 0;
    target(&empty, 0);
    for (const Input& input : inputs)
        if (!Run(target, input)) return 1;
    std::printf("%s: %zu inputs and the empty one ran\n", argv[1], inputs.size());
    return 0;
}
