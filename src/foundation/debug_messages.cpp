/*
 * Keeps one shared list of formatted messages between its writers and the reader that takes them
 * away. Every access to the list, its switch and its overflow mark happens under one mutex,
 * fetched through a lazy getter. A writer formats first, then checks the switch and the limit
 * under the lock before it appends.
 */
#include "foundation/debug_messages.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/run/mutex.h"
#include "foundation/run/run_settings.h"

namespace {

constexpr size_t kFirstMessageCapacity = 64;

// Writers stand on any thread (a modal dialog's debugger thread takes them meanwhile).
struct DebugMessageList {
    Mutex* lock = nullptr;
    bool enabled = false;
    bool overflowed = false;
    std::vector<DebugMessage> messages;
};

DebugMessageList g_debugMessages;

Mutex* MessagesLock() { return Mutex_GetLazy(&g_debugMessages.lock, "DebugMessagesMutex"); }

} // namespace

void DebugMessages_SetEnabled(bool on) {
    MutexGuard hold(MessagesLock());
    g_debugMessages.enabled = on;
}

bool DebugMessages_Enabled() {
    MutexGuard hold(MessagesLock());
    return g_debugMessages.enabled;
}

namespace {

void AddMessage(uint16_t kind, const char* format, va_list arguments) {
    char text[DEBUG_MESSAGE_TEXT_MAX + 1];
    // Formatting happens before the lock is taken, so other threads do not wait for it; vsnprintf
    // cuts a long text and still terminates it.
    std::vsnprintf(text, sizeof text, format, arguments);
    MutexGuard hold(MessagesLock());
    if (!g_debugMessages.enabled) return;
    if (static_cast<int32_t>(g_debugMessages.messages.size()) >= DEBUG_MESSAGES_MAX) {
        // The newest message is the one dropped: with 4,096 held, the next one only sets this
        // mark.
        g_debugMessages.overflowed = true;
        return;
    }
    if (g_debugMessages.messages.capacity() == 0) g_debugMessages.messages.reserve(kFirstMessageCapacity);
    g_debugMessages.messages.push_back({kind, text});
}

} // namespace

void Debug_AddMessage(uint16_t kind, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    AddMessage(kind, format, arguments);
    va_end(arguments);
}

void Debug_AddEngineMessage(uint16_t kind, const char* format, ...) {
    if (!RunSettings_NewPackageFormat()) return;
    va_list arguments;
    va_start(arguments, format);
    AddMessage(kind, format, arguments);
    va_end(arguments);
}

std::vector<DebugMessage> DebugMessages_Take(bool* overflowed) {
    MutexGuard hold(MessagesLock());
    if (overflowed != nullptr) *overflowed = g_debugMessages.overflowed;
    g_debugMessages.overflowed = false;
    std::vector<DebugMessage> taken;
    // The swap takes the capacity along too, so the next message reserves its first 64 places
    // afresh.
    taken.swap(g_debugMessages.messages);
    return taken;
}

int32_t DebugMessages_Count() {
    MutexGuard hold(MessagesLock());
    return static_cast<int32_t>(g_debugMessages.messages.size());
}

void DebugMessages_Reset() {
    MutexGuard hold(MessagesLock());
    g_debugMessages.enabled = false;
    g_debugMessages.overflowed = false;
    g_debugMessages.messages = {};
}
