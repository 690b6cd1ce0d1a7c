/*
 * Reads settings from environment variables and writes the core's diagnostic lines to a sink, a
 * file or standard output. The first call that touches the log settles its switches under a
 * once-flag and keeps them in g_Rollback.log; later calls load `decided` and then test `writing`,
 * which says whether a line has anywhere to go. A failed assertion passes through the same log
 * before it ends the process.
 */
#include "rollback/core/rollback_log.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "foundation/run/fatal_exit.h"
#include "platform/dialogs/message_box.h"
#include "rollback/core/rollback_clock.h"

namespace {

constexpr size_t kConfigBufferBytes = 1024;

// The variable's text cut to the buffer the readers work in; false when it is not set.
bool ReadConfigText(const char* name, char (&text)[kConfigBufferBytes]) {
    const char* value = getenv(name);
    if (value == nullptr) return false;
    std::strncpy(text, value, kConfigBufferBytes - 1);
    // strncpy adds no terminator when the value fills all 1,023 bytes.
    text[kConfigBufferBytes - 1] = '\0';
    return true;
}

long LeadingNumber(const char* text) {
    errno = 0;
    // Where long has 64 bits, strtol can return more than an int holds: "3000000000" is clamped to
    // 2147483647 here, so the cast in GetConfigInt keeps the value.
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return value;
}

void DecideLogSwitches() {
    RollbackCoreRecord::Log& log = g_Rollback.log;
    log.enabled = GetConfigBool("rollback_log");
    if (log.enabled) {
        log.toFile = GetConfigBool("rollback_log_file");
        log.start = Rollback_Milliseconds();
    }
    log.writing = log.enabled || log.sink != nullptr;
    // Stored last and with release order, so a thread whose acquire load sees `decided` also sees
    // the switches set above.
    log.decided.store(true, std::memory_order_release);
}

void WriteLogLine(const char* format, va_list arguments) {
    RollbackCoreRecord::Log& log = g_Rollback.log;
    if (log.sink != nullptr) {
        char line[2048];
        // vsnprintf uses up the list it is given and vfprintf below needs the same arguments, so
        // the sink formats from a copy. Its text has no time prefix and is cut to 2,047
        // characters.
        va_list copy;
        va_copy(copy, arguments);
        std::vsnprintf(line, sizeof line, format, copy);
        va_end(copy);
        log.sink(line, log.sinkContext);
    }
    if (!log.enabled) return;
    // Opened by the first line that needs it. On failure `file` stays null, so this line goes to
    // standard output and the next one tries again.
    if (log.toFile && log.file == nullptr) {
        char name[64];
        std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
        log.file = std::fopen(name, "w");
    }
    FILE* out = log.file != nullptr ? log.file : stdout;
    const uint32_t elapsed = Rollback_Milliseconds() - log.start;
    std::fprintf(out, "%d.%03d : ", static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));
    std::vfprintf(out, format, arguments);
    if (out == log.file) std::fflush(out);
}

} // namespace

int GetConfigInt(const char* name) {
    char text[kConfigBufferBytes];
    if (!ReadConfigText(name, text)) return 0;
    return static_cast<int>(LeadingNumber(text));
}

bool GetConfigBool(const char* name) {
    char text[kConfigBufferBytes];
    if (!ReadConfigText(name, text) || text[0] == '\0') return false;
    return LeadingNumber(text) != 0 || strcasecmp(text, "true") == 0;
}

void Log(const char* format, ...) {
    RollbackCoreRecord::Log& log = g_Rollback.log;
    if (!log.decided.load(std::memory_order_acquire)) std::call_once(log.once, DecideLogSwitches);
    if (!log.writing) return;
    va_list arguments;
    va_start(arguments, format);
    WriteLogLine(format, arguments);
    va_end(arguments);
}

bool Rollback_LogWrites() {
    RollbackCoreRecord::Log& log = g_Rollback.log;
    if (!log.decided.load(std::memory_order_acquire)) std::call_once(log.once, DecideLogSwitches);
    return log.writing;
}

void Rollback_SetLogSink(RollbackLogSink sink, void* context) {
    RollbackCoreRecord::Log& log = g_Rollback.log;
    // `enabled` must be settled before `writing` is derived from it below; removing the sink then
    // leaves an enabled log writing.
    if (!log.decided.load(std::memory_order_acquire)) std::call_once(log.once, DecideLogSwitches);
    log.sink = sink;
    log.sinkContext = context;
    log.writing = log.enabled || sink != nullptr;
}

void Rollback_AssertionFailed(const char* condition, const char* file, int line) {
    char text[1024];
    std::snprintf(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", condition, file, line, static_cast<int>(getpid()));
    // The text is passed as an argument, not as the format, because a condition such as `a % b`
    // contains percent signs.
    Log("%s\n\n\n\n", text);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    // Head-less runs and machines without a display have had the text on standard error above.
    Dialogs_ShowMessageBox("Rollback Assertion Failed", text);
    Process_FatalExit(1);
}
