#include "foundation/text/console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/run/foundation_hooks.h"
#include "foundation/run/run_settings.h"

namespace {

// A log file's name and whether it is on. The name is written while the command line is read,
// before the flag goes on, and is only read once the flag is seen on.
struct LogFile {
    char name[kConsoleLineBytes];
    std::atomic<bool> on;

    void Set(const char* fileName) {
        on.store(false, std::memory_order_release);
        if (fileName == nullptr || fileName[0] == '\0') return;
        std::snprintf(name, sizeof name, "%s", fileName);
        on.store(true, std::memory_order_release);
    }

    void Append(const char* line) {
        if (!on.load(std::memory_order_acquire)) return;
        FILE* file = std::fopen(name, "a+");
        if (file == nullptr) return;
        std::fputs(line, file);
        std::fclose(file);
    }
};

constinit LogFile g_outputLog{};
constinit LogFile g_debugLog{};
std::atomic<bool> g_debugOutput{false};
std::atomic<bool> g_debuggerCapture{false};
std::atomic<bool> g_errorEcho{false};

// The newer package format writes "\r\n" and "\n\r" as one "\n"; every other character, a lone
// "\r" too, is copied.
void WriteWithPlainLineBreaks(const char* line) {
    char copy[kConsoleLineBytes];
    size_t out = 0;
    for (size_t in = 0; line[in] != '\0';) {
        char c = line[in];
        char next = line[in + 1];
        if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) {
            copy[out++] = '\n';
            in += 2;
        } else {
            copy[out++] = c;
            ++in;
        }
    }
    copy[out] = '\0';
    std::fputs(copy, stdout);
}

struct DummyConsole final : tagIConsole {
    constexpr DummyConsole() = default;
    bool Init() override { return true; }
    void Output(const char* /*format*/, ...) override {}
};

struct TConsole final : tagIConsole {
    explicit constexpr TConsole(bool debugLog) : logSelector(debugLog) {}
    bool Init() override { return true; }

    void Output(const char* format, ...) override {
        if (format == nullptr) return;
        const bool newer = RunSettings_NewPackageFormat();
        char line[kConsoleLineBytes];
        va_list args;
        va_start(args, format);
        if (!newer) {
            // The arguments are formatted twice, so the direct write works on its own copy.
            va_list direct;
            va_copy(direct, args);
            std::vfprintf(stdout, format, direct);
            va_end(direct);
        }
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);

        if (g_debuggerCapture.load(std::memory_order_relaxed)) {
            if (ConsoleTap tap = FoundationHooks_Get().consoleTap) tap(line);
        }
        if (g_debugOutput.load(std::memory_order_relaxed)) {
            std::fputs(line, stderr);
            std::fflush(stderr);
        }
        (logSelector ? g_debugLog : g_outputLog).Append(line);
        if (newer) WriteWithPlainLineBreaks(line);
        std::fflush(stdout);
    }

    bool logSelector; // set: the "-debugoutput" file; clear: the "-output" file
};

// The consoles outlive every other static object: they are never destroyed, so a line written
// while the program exits still has somewhere to go.
template <typename T>
union Forever {
    template <typename... Args>
    explicit constexpr Forever(Args... args) : value(args...) {}
    ~Forever() {}
    T value;
};

constinit Forever<DummyConsole> g_dummyDebugConsole;
constinit Forever<TConsole> g_debugConsole(true);
constinit Forever<TConsole> g_outputConsole(true);
constinit Forever<TConsole> g_errorConsole(false);

} // namespace

tagIConsole* DebugConsole = &g_dummyDebugConsole.value;
tagIConsole* OutputConsole = &g_outputConsole.value;
tagIConsole* ErrorConsole = &g_errorConsole.value;

void Console_SetOutputLog(const char* fileName) { g_outputLog.Set(fileName); }

void Console_SetDebugOutputLog(const char* fileName) { g_debugLog.Set(fileName); }

void Console_EnableDebugConsole() { DebugConsole = &g_debugConsole.value; }
void Console_ResetDebugConsole() { DebugConsole = &g_dummyDebugConsole.value; }

void Console_SetDebugOutput(bool on) { g_debugOutput.store(on, std::memory_order_relaxed); }

void Console_SetDebuggerCapture(bool on) { g_debuggerCapture.store(on, std::memory_order_relaxed); }

void Console_SetErrorEcho(bool on) { g_errorEcho.store(on, std::memory_order_relaxed); }

bool Console_ErrorEchoOn() { return g_errorEcho.load(std::memory_order_relaxed); }

void Console_EchoError(const char* text) {
    if (!Console_ErrorEchoOn() || text == nullptr) return;
    const size_t length = std::strlen(text);
    std::fputs(text, stderr);
    if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}
