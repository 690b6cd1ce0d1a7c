/*
 * Owns one heap copy of the caption, replaced at each set.
 */
#include "system/main_window_caption.h"

#include <cstring>

#include "foundation/memory_manager.h"

namespace {

char* g_caption = nullptr;

} // namespace

const char* MainWindowCaption() { return g_caption != nullptr ? g_caption : ""; }

void MainWindow_SetCaption(const char* caption) {
    char* copy = nullptr;
    if (caption != nullptr) {
        size_t length = std::strlen(caption) + 1;
        copy = static_cast<char*>(MEMORY_ALLOC(length));
        if (copy != nullptr) std::memcpy(copy, caption, length);
    }
    // Freed only after copying, so the current caption may itself be passed in.
    MemoryManager_Free(g_caption);
    g_caption = copy;
}
