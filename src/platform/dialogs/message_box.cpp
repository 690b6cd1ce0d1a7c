/*
 * Shows plain messages and Yes/No questions in a box run by BoxProcess_Show, after checking that a
 * box is possible. Dialogs_ShowMessage falls back to standard error, while the other calls report
 * that no box was shown and leave the rest to the caller. The Try calls also require SDL's video
 * to be running, which Dialogs_ShowMessageBox does not.
 */
#include "platform/dialogs/message_box.h"

#include <SDL.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/dialogs/box_process.h"
#include "platform/window/quit_signals.h"

namespace {

constexpr int kOk = 1;

// Relaxed order is enough, as no other data is published through this flag.
std::atomic<bool> g_headless{false};

// A variable set to an empty string counts as not set.
bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

bool SdlCanShowBox() {
    return !g_headless.load(std::memory_order_relaxed) && SDL_WasInit(SDL_INIT_VIDEO) != 0 && Dialogs_DisplayExists();
}

// SDL's simple box; false when none was shown. None is shown once a quit signal came, and one on
// screen ends with the next (modal_box_watch.h).
bool ShowSimpleBox(const char* caption, const char* text) {
    if (QuitSignals_Received()) return false;
    // SDL's simple box: one OK button that both Return and Escape press.
    const ModalBoxButton ok{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
    int32_t pressed = -1;
    // The id in `pressed` is dropped: a box closed without its button was still shown, and that
    // counts as success.
    return BoxProcess_Show({0, caption, text, &ok, 1}, &pressed);
}

} // namespace

bool Dialogs_DisplayExists() { return HasEnvironment("DISPLAY") || HasEnvironment("WAYLAND_DISPLAY"); }

void Dialogs_SetHeadless(bool headless) { g_headless.store(headless, std::memory_order_relaxed); }
bool Dialogs_IsHeadless() { return g_headless.load(std::memory_order_relaxed); }

bool Dialogs_ShowMessageBox(const char* caption, const char* text) {
    return !g_headless.load(std::memory_order_relaxed) && Dialogs_DisplayExists() && ShowSimpleBox(caption, text);
}

int Dialogs_ShowMessage(const char* caption, const char* text) {
    // Replaced before both uses, since the "%s" below must not be given a null pointer.
    if (caption == nullptr) caption = "";
    if (text == nullptr) text = "";
    if (Dialogs_ShowMessageBox(caption, text)) return kOk;
    if (caption[0] != '\0')
        std::fprintf(stderr, "%s: %s\n", caption, text);
    else
        std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    return kOk;
}

bool Dialogs_TryMessageBox(const char* caption, const char* text) { return SdlCanShowBox() && ShowSimpleBox(caption, text); }

int Dialogs_TryQuestionBox(const char* caption, const char* text) {
    // The quit signal is checked here because this call does not pass through ShowSimpleBox, which
    // has its own check.
    if (!SdlCanShowBox() || QuitSignals_Received()) return -1;
    constexpr int kYes = 1;
    constexpr int kNo = 0;
    const ModalBoxButton buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kNo, "No"},
    };
    int32_t pressed = kNo;
    if (!BoxProcess_Show({SDL_MESSAGEBOX_INFORMATION, caption, text, buttons, 2}, &pressed)) return -1;
    // A box closed without a button leaves -1 in `pressed`; it becomes No here, because -1 from
    // this function means that no box was shown.
    return pressed == kYes ? kYes : kNo;
}
