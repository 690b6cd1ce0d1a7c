/*
 * Keeps console text in one fixed buffer until a reader takes it. Writers append at the shared
 * offset g_used, and a take copies the text out and sets that offset back to 0, both under the
 * same mutex. The buffer pointer is atomic, so the buffer can be created before the lock is taken.
 */
#include "debugger/reports/console_capture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/run/mutex.h"

namespace {

constexpr uint32_t kCapacity = 32768;
constexpr uint32_t kLimit = 32766;

Mutex* g_lock = nullptr;
std::atomic<char*> g_buffer{nullptr};
uint32_t g_used = 0;

// The buffer is allocated outside the capture's lock: the memory manager may itself be writing a
// console line while it holds its own lock.
char* Buffer() {
    char* buffer = g_buffer.load(std::memory_order_acquire);
    if (buffer != nullptr) return buffer;
    auto* fresh = static_cast<char*>(MEMORY_ALLOC_ZERO(kCapacity));
    if (fresh == nullptr) return nullptr;
    // When two threads allocate at once, the loser frees its block and uses the winner's, which
    // the failed exchange has loaded into `buffer`.
    if (!g_buffer.compare_exchange_strong(buffer, fresh, std::memory_order_acq_rel)) {
        MemoryManager_Free(fresh);
        return buffer;
    }
    return fresh;
}

} // namespace

void Debug_CaptureConsoleText(const char* text) {
    if (text == nullptr) return;
    char* buffer = Buffer();
    if (buffer == nullptr) return;
    size_t length = std::strlen(text);
    MutexGuard guard(Mutex_GetLazy(&g_lock, "ConsoleCaptureMutex"));
    // With g_used at 32760, a text of 6 bytes fits and one of 7 is dropped.
    if (g_used + length > kLimit) return;
    // The terminator is copied too, and the next text overwrites it.
    std::memcpy(buffer + g_used, text, length + 1);
    g_used += static_cast<uint32_t>(length);
}

uint32_t Debug_TakeConsoleCapture(char* destination, uint32_t capacity) {
    MutexGuard guard(Mutex_GetLazy(&g_lock, "ConsoleCaptureMutex"));
    char* buffer = g_buffer.load(std::memory_order_acquire);
    uint32_t used = buffer != nullptr ? g_used : 0;
    if (capacity > 0) {
        uint32_t copied = std::min(used, capacity - 1);
        if (copied > 0) std::memcpy(destination, buffer, copied);
        destination[copied] = '\0';
    }
    if (buffer != nullptr) buffer[0] = '\0';
    g_used = 0;
    return used;
}

uint32_t Debug_ConsoleCaptureCapacity() { return g_buffer.load(std::memory_order_acquire) != nullptr ? kCapacity : 0; }
