// Loading a large game package: the header scan (code entries checked, variable chains patched)
// and the chunk walk (bytecode checked, function chains patched), over a synthetic package of
// 100,000 code entries and 1,000,000 chain sites (500,000 calls of 1,000 functions and 500,000
// uses of 2,000 variables). Beside it, a plain read of the same file, the floor of any load.
// Both report the package's bytes per second; the phases' round prints the load's ratio to the read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "game/package/package_file.h"
#include "game/package/package_loader.h"
#include "packbuilder/package.h"
#include "script/builtins/builtin_functions.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kSitesPerKind = 5; // per entry: 5 calls and 5 variable uses
constexpr int kFunctions = 1000;
constexpr int kVariables = 2000;

struct Quiet final : tagIConsole {
    bool Init() override { return true; }
    void Output(const char*, ...) override {}
};

std::string g_path;

std::string MakePackage() {
    std::string& path = g_path;
    if (!path.empty()) return path;
    MemoryManager_EnablePools();
    Function_FreeTable();
    for (int f = 0; f < kFunctions; ++f) Function_Add(("bench_fn_" + std::to_string(f)).c_str(), Function_NotAvailable, -1);

    packbuilder::Package package;
    for (int i = 0; i < kEntries; ++i) {
        std::string code;
        for (int k = 0; k < kSitesPerKind; ++k) {
            int site = i * kSitesPerKind + k;
            code += "call bench_fn_" + std::to_string(site % kFunctions) + " 0\npopz.v\n";
            code += "push.v self.bench_var_" + std::to_string(site % kVariables) + "\npopz.v\n";
        }
        code += "exit\n";
        package.Code().Add("vtl_Script_" + std::to_string(i), code);
    }
    packbuilder::BuildResult built = package.Build();
    if (!built.Ok()) {
        std::fprintf(stderr, "bench_package_load: %s\n", built.error.c_str());
        std::abort();
    }
    path = "/tmp/bench_package_load_" + std::to_string(getpid()) + ".win";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(built.bytes.data(), 1, built.bytes.size(), file);
    std::fclose(file);
    return path;
}

void BM_PlainRead(benchmark::State& state) {
    std::string path = MakePackage();
    static Quiet quiet;
    DebugConsole = &quiet;
    int64_t bytes = 0;
    for (auto _ : state) {
        PackageImage image;
        if (!Package_ReadFile(path.c_str(), &image)) state.SkipWithError("cannot read the package");
        bytes += image.size;
        MemoryManager_Free(image.base);
    }
    state.SetBytesProcessed(bytes);
}

void BM_LoadAndPatch(benchmark::State& state) {
    std::string path = MakePackage();
    static Quiet quiet;
    DebugConsole = OutputConsole = ErrorConsole = &quiet;
    int64_t bytes = 0;
    for (auto _ : state) {
        if (!Package_Load(path.c_str()) || !GetHeaderInformation(g_PackageImage.base, g_PackageImage.size) ||
            !LoadGameData()) {
            state.SkipWithError("the package did not load");
            break;
        }
        bytes += g_PackageImage.size;
        FreePackageData();
    }
    state.SetBytesProcessed(bytes);
}

// The load's phases, each round beside a plain read of the same file into a ready buffer, and
// their ratio (the load's goal is at most twice the read).
void BM_Phases(benchmark::State& state) {
    std::string path = MakePackage();
    static Quiet quiet;
    DebugConsole = OutputConsole = ErrorConsole = &quiet;
    double t[3] = {0, 0, 0};
    double plain = 0;
    int n = 0;
    for (auto _ : state) {
        auto p = std::chrono::steady_clock::now();
        PackageImage image;
        if (!Package_ReadFile(path.c_str(), &image)) state.SkipWithError("cannot read the package");
        plain += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p).count();
        MemoryManager_Free(image.base);
        auto a = std::chrono::steady_clock::now();
        Package_Load(path.c_str());
        auto b = std::chrono::steady_clock::now();
        GetHeaderInformation(g_PackageImage.base, g_PackageImage.size);
        auto c = std::chrono::steady_clock::now();
        LoadGameData();
        auto d = std::chrono::steady_clock::now();
        t[0] += std::chrono::duration<double, std::milli>(b - a).count();
        t[1] += std::chrono::duration<double, std::milli>(c - b).count();
        t[2] += std::chrono::duration<double, std::milli>(d - c).count();
        ++n;
        FreePackageData();
    }
    state.counters["read"] = t[0] / n;
    state.counters["header"] = t[1] / n;
    state.counters["walk"] = t[2] / n;
    state.counters["plain_read"] = plain / n;
    state.counters["load/read"] = plain > 0 ? (t[0] + t[1] + t[2]) / plain : 0;
}
BENCHMARK(BM_Phases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndPatch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const int status = RunBenchmarks(argc, argv);
    if (!g_path.empty()) std::remove(g_path.c_str());
    return status;
}
