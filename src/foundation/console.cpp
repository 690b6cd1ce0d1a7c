/*
 * Sets up the three global consoles as static objects: the debug pointer gets one that drops its
 * text, while the other two format straight to standard output.
 */
#include "foundation/console.h"

#include <cstdarg>
#include <cstdio>

namespace {

struct DummyConsole final : tagIConsole {
    bool Init() override { return true; }
    void Output(const char* /*format*/, ...) override {}
};

// Writes each line to standard output and flushes it.
struct TConsole final : tagIConsole {
    explicit constexpr TConsole(bool debugLog) : logSelector(debugLog) {}
    bool Init() override { return true; }
    void Output(const char* format, ...) override {
        if (format == nullptr) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(stdout, format, args);
        va_end(args);
        std::fflush(stdout);
    }
    bool logSelector;
};

// Constant initialisation makes the consoles and the pointers below usable from static
// constructors in other files.
constinit DummyConsole g_debugConsole;
constinit TConsole g_outputConsole(true);
constinit TConsole g_errorConsole(false);

} // namespace

tagIConsole* DebugConsole = &g_debugConsole;
tagIConsole* OutputConsole = &g_outputConsole;
tagIConsole* ErrorConsole = &g_errorConsole;
