#pragma once

// The main of every benchmark program, and the settings a check run shortens.
//
// A program's report is its standard output in every format the benchmark library writes
// (--benchmark_format=console, csv or json, and --benchmark_out with --benchmark_out_format):
// - under csv or json the engine's console lines and the program's own figures (ratio tables,
//   which they print with printf) go to standard error, so that what a script reads parses;
// - a csv report is written whole at the end, once every run's counters are known: the library
//   takes its header from the first benchmark and stops on a later one with a counter more.
//
// KESTLE_BENCH_CHECK set (as `make check-bench` runs every program once) asks for a check that
// each benchmark still runs, not a measurement: the minimum times and fixed iteration counts a
// benchmark sets give way to one short pass (BenchMinTime, BenchIterations).

#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using BenchRuns = std::vector<benchmark::BenchmarkReporter::Run>;

inline bool BenchChecking() {
    static const bool checking = [] {
        const char* value = std::getenv("KESTLE_BENCH_CHECK");
        return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    }();
    return checking;
}

// A benchmark's minimum time (seconds) and fixed iteration count, as given or for a check run.
inline double BenchMinTime(double seconds) { return BenchChecking() ? 1e-9 : seconds; }
inline benchmark::IterationCount BenchIterations(benchmark::IterationCount count) {
    return BenchChecking() ? 1 : count;
}
// A count of the program's own (frames, seconds, rounds) for a check run: `check` in place of it.
inline int64_t BenchCount(int64_t count, int64_t check) { return BenchChecking() ? check : count; }

// Hands each run on to the reporter the format names, and to `seen`; a csv reporter gets them all
// at the end, in one batch. The streams the library sets on this one are the inner reporter's.
class BenchReporter : public benchmark::BenchmarkReporter {
public:
    BenchReporter(std::unique_ptr<benchmark::BenchmarkReporter> inner, bool csv, std::function<void(const BenchRuns&)> seen)
        : m_inner(std::move(inner)), m_seen(std::move(seen)), m_whole(csv) {}

    bool ReportContext(const Context& context) override {
        m_inner->SetOutputStream(&GetOutputStream());
        m_inner->SetErrorStream(&GetErrorStream());
        return m_inner->ReportContext(context);
    }
    void ReportRuns(const BenchRuns& runs) override {
        if (m_seen) m_seen(runs);
        if (m_whole)
            m_held.insert(m_held.end(), runs.begin(), runs.end());
        else
            m_inner->ReportRuns(runs);
    }
    void Finalize() override {
        if (!m_held.empty()) m_inner->ReportRuns(m_held);
        m_held.clear();
        m_inner->Finalize();
    }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_inner;
    std::function<void(const BenchRuns&)> m_seen;
    bool m_whole;
    BenchRuns m_held;
};

// The value of a "--NAME=VALUE" argument; `otherwise` when there is none (the last one counts, as
// for the library).
inline std::string BenchFlag(int argc, char** argv, const char* name, const char* otherwise) {
    const std::string prefix = std::string("--") + name + "=";
    std::string value = otherwise;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) value = argv[i] + prefix.size();
    return value;
}

// The file report's reporter, as the library would make it for --benchmark_out_format. Its csv
// writer is marked deprecated, and is still what that format writes.
inline std::unique_ptr<benchmark::BenchmarkReporter> BenchReporterFor(const std::string& format) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (format == "csv") return std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
    if (format == "json") return std::make_unique<benchmark::JSONReporter>();
    return std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
}

// Runs the benchmarks the command line selects, as above; `seen` gets every batch of runs.
inline int RunBenchmarks(int argc, char** argv, std::function<void(const BenchRuns&)> seen = {}) {
    // Read before the library takes its own arguments out of argv.
    const bool toFile = !BenchFlag(argc, argv, "benchmark_out", "").empty();
    const std::string fileFormat = BenchFlag(argc, argv, "benchmark_out_format", "json");
    const bool csv = BenchFlag(argc, argv, "benchmark_format", "console") == "csv";
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::unique_ptr<benchmark::BenchmarkReporter> shown(benchmark::CreateDefaultDisplayReporter());
    const bool console = dynamic_cast<benchmark::ConsoleReporter*>(shown.get()) != nullptr;
    BenchReporter display(std::move(shown), csv, seen);
    std::unique_ptr<BenchReporter> file;
    if (toFile) file = std::make_unique<BenchReporter>(BenchReporterFor(fileFormat), fileFormat == "csv", nullptr);
    // Standard output stays the report's: everything else written there goes to standard error.
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> reportBuffer;
    std::unique_ptr<std::ostream> report;
    if (!console) {
        std::fflush(stdout);
        const int reportFd = dup(STDOUT_FILENO);
        if (reportFd >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) {
            reportBuffer = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(reportFd, std::ios::out);
            report = std::make_unique<std::ostream>(reportBuffer.get());
            display.SetOutputStream(report.get());
        }
    }
    benchmark::RunSpecifiedBenchmarks(&display, file.get());
    benchmark::Shutdown();
    if (report) report->flush();
    return 0;
}

#define KESTLE_BENCHMARK_MAIN()                                                                                  \
    int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
