#include "system/extensions/library_errors.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "foundation/text/console.h"
#include "script/errors/runtime_error.h"

namespace {

// Per thread by nature: only the thread inside a call holds an error, and the scope that opened
// the outermost call is where it is raised, so neither outlives a call nor needs a reset.
thread_local int t_callDepth = 0;
thread_local std::exception_ptr t_held;

// The thread that calls into libraries; libraries start their own threads only once called.
std::atomic<std::thread::id> g_scriptThread{};

} // namespace

LibraryCallScope::LibraryCallScope() {
    g_scriptThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ++t_callDepth;
}

LibraryCallScope::~LibraryCallScope() { --t_callDepth; }

bool LibraryErrors_InsideCall() { return t_callDepth > 0; }

bool LibraryErrors_ForeignThread() {
    const std::thread::id script = g_scriptThread.load(std::memory_order_relaxed);
    return script != std::thread::id() && script != std::this_thread::get_id();
}

void LibraryErrors_ReportList(const char* format, va_list arguments) {
    if (format == nullptr) format = "";
    if (LibraryErrors_ForeignThread()) {
        // The composer reads the interpreter's frames, which belong to the script thread.
        char text[CVVTLException::kMessageBytes];
        std::vsnprintf(text, sizeof text, format, arguments);
        ErrorConsole->Output("ERROR!!! :: %s\n", text);
        return;
    }
    try {
        ReportRuntimeErrorList(format, arguments);
    } catch (...) {
        if (!LibraryErrors_HoldCurrent()) throw;
    }
}

void LibraryErrors_Report(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The list is ended before anything is raised.
    try {
        LibraryErrors_ReportList(format, arguments);
    } catch (...) {
        va_end(arguments);
        throw;
    }
    va_end(arguments);
}

bool LibraryErrors_HoldCurrent() {
    if (t_callDepth <= 0) return false;
    if (!t_held) t_held = std::current_exception();
    return true;
}

void LibraryErrors_RaiseHeld() {
    // A call nested in another library's call keeps the error for the outermost caller.
    if (t_callDepth > 0 || !t_held) return;
    std::exception_ptr held = t_held;
    t_held = nullptr;
    std::rethrow_exception(held);
}

bool LibraryErrors_Holding() { return static_cast<bool>(t_held); }
