#include "platform/dialogs/message_box.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kOk = 1;

std::atomic<bool> g_headless{false};

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// A window of a real video driver means a display; the offscreen and dummy drivers have none, and
// SDL, asked for a box there, falls back to helpers (zenity among them) that fail noisily.
bool VideoDriverShowsWindows() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0;
}

} // namespace

bool Dialogs_DisplayExists() {
    return VideoDriverShowsWindows() || HasEnvironment("DISPLAY") || HasEnvironment("WAYLAND_DISPLAY");
}

void Dialogs_SetHeadless(bool headless) { g_headless.store(headless, std::memory_order_relaxed); }
bool Dialogs_IsHeadless() { return g_headless.load(std::memory_order_relaxed); }

int Dialogs_ShowMessage(const char* caption, const char* text) {
    if (caption == nullptr) caption = "";
    if (text == nullptr) text = "";
    if (!g_headless.load(std::memory_order_relaxed) && Dialogs_DisplayExists() &&
        SDL_ShowSimpleMessageBox(0, caption, text, nullptr) == 0)
        return kOk;
    if (caption[0] != '\0')
        std::fprintf(stderr, "%s: %s\n", caption, text);
    else
        std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    return kOk;
}
