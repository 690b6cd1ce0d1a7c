// What every file operation of a game pays before it touches the disk: resolving a name into the
// save and bundle areas; and the per-byte cost of memory-backed files (byte-at-a-time file
// built-ins) and of parsing an ini text. Everything happens in a temporary folder.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench_main.h"
#include "data/buffer/mem_file.h"
#include "foundation/files/file_areas.h"
#include "foundation/files/ini_file.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/game_settings.h"

namespace {

// A save area and a game folder under a fresh temporary folder, made once for the program and
// removed at its end (the text is never destroyed, so the removal can still read it).
const std::string& Root() {
    static const std::string* root = [] {
        MemoryManager_EnablePools();
        std::string pattern = (std::filesystem::temp_directory_path() / "kestle-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::filesystem::create_directories(pattern + "/game");
        setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        if (chdir((pattern + "/game").c_str()) != 0) std::abort();
        GameSettings_SetPackagePath((pattern + "/game/data.win").c_str());
        GameSettings_SetGameName("Bench");
        GameSettings_SetGameFileFolder((pattern + "/game/data.win").c_str());
        return new std::string(pattern);
    }();
    static const bool removeAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(*root, ignored);
    }) == 0;
    (void)removeAtExit;
    return *root;
}

void ResolveSave(benchmark::State& state) {
    Root();
    char out[kResolvedPathBytes];
    for (auto _ : state) {
        ResolveSavePath(out, sizeof out, "saves/slot1/progress.sav");
        benchmark::DoNotOptimize(out);
    }
}

void ResolveBundle(benchmark::State& state) {
    Root();
    char out[kResolvedPathBytes];
    for (auto _ : state) {
        ResolveBundlePath(out, sizeof out, "sprites/../music/theme.ogg");
        benchmark::DoNotOptimize(out);
    }
}

void MemFileWriteThenReadBytes(benchmark::State& state) {
    Root();
    const int64_t bytes = state.range(0);
    for (auto _ : state) {
        MemFile* file = MemFile_Open("bytes.bin", "wb");
        for (int64_t i = 0; i < bytes; ++i) {
            auto b = static_cast<uint8_t>(i);
            MemFile_Write(&b, 1, 1, file);
        }
        MemFile_Seek(file, 0, 0);
        uint32_t sum = 0;
        for (int64_t i = 0; i < bytes; ++i) sum += MemFile_ReadByte(file);
        benchmark::DoNotOptimize(sum);
        MemFile_Close(file);
    }
    state.SetBytesProcessed(state.iterations() * bytes * 2);
}

void IniParse(benchmark::State& state) {
    std::string text;
    for (int s = 0; s < 100; ++s) {
        text += "[section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 20; ++k) text += "key" + std::to_string(k) + " = \"value " + std::to_string(k) + "\" ; note\r\n";
    }
    for (auto _ : state) {
        IniFile ini;
        ini.LoadFromString(text.c_str());
        benchmark::DoNotOptimize(ini.ReadString("section99", "key19", nullptr));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

} // namespace

BENCHMARK(ResolveSave);
BENCHMARK(ResolveBundle);
BENCHMARK(MemFileWriteThenReadBytes)->Arg(1 << 20);
BENCHMARK(IniParse);
KESTLE_BENCHMARK_MAIN()
