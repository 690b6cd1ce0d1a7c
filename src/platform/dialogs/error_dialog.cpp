/*
 * Puts an error to the user and turns the button pressed into an ERROR_DIALOG_* answer.
 * ErrorDialog_Show wraps ErrorDialog_ShowBox and adds the fallback to standard error.
 * ErrorDialog_ShowBox first takes an answer from a ring of queued ones, and otherwise shows a real
 * box if the run is not head-less and a display is named. The ring and the record of the last text
 * are plain globals without a lock.
 */
#include "platform/dialogs/error_dialog.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dialogs/box_process.h"
#include "platform/dialogs/message_box.h"
#include "platform/window/quit_signals.h"

namespace {

constexpr int kQueueSize = 64;
int g_answers[kQueueSize];
int g_head = 0;
int g_count = 0;
std::string g_lastText;
bool g_lastCanIgnore = false;

// These ids are not the answers returned, so the switch below translates them; none is -1, which
// stands for a box closed without a button.
enum Button { kAbort = 3, kIgnore = 4, kCopy = 1063, kClear = 1064 };

// The box over SDL: Copy and Clear do their work and show the box again.
int ShowWithSdl(const char* text, bool canIgnore) {
    ModalBoxButton buttons[4];
    int32_t count = 0;
    buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAbort, "Abort"};
    if (canIgnore) buttons[count++] = {0, kIgnore, "Ignore"};
    buttons[count++] = {0, kCopy, "Copy"};
    buttons[count++] = {0, kClear, "Clear"};
    const char* shown = text;
    for (;;) {
        // None once a quit signal came; one on screen ends with the next (modal_box_watch.h).
        if (QuitSignals_Received()) return ERROR_DIALOG_FAILED;
        const ModalBox box{SDL_MESSAGEBOX_ERROR, "Code Error", shown, buttons, count};
        int32_t pressed = -1;
        if (!BoxProcess_Show(box, &pressed)) return ERROR_DIALOG_FAILED;
        switch (pressed) {
        case kAbort: return ERROR_DIALOG_ABORT;
        case kIgnore: return ERROR_DIALOG_IGNORE;
        case kCopy:
            // This compares pointers: after Clear, `shown` no longer points at the caller's text
            // and Copy leaves the clipboard alone.
            if (shown == text) SDL_SetClipboardText(text);
            break;
        case kClear: shown = " "; break;
        default: return canIgnore ? ERROR_DIALOG_IGNORE : ERROR_DIALOG_ABORT; // closed by the window manager
        }
    }
}

} // namespace

int ErrorDialog_ShowBox(const char* text, bool canIgnore) {
    if (text == nullptr) text = "";
    // Queued answers come before the head-less and display checks, so they work in runs that can
    // show no box.
    if (g_count > 0) {
        const int answer = g_answers[g_head];
        g_head = (g_head + 1) % kQueueSize;
        --g_count;
        g_lastText = text;
        g_lastCanIgnore = canIgnore;
        return answer;
    }
    if (!Dialogs_IsHeadless() && Dialogs_DisplayExists()) {
        const int answer = ShowWithSdl(text, canIgnore);
        if (answer != ERROR_DIALOG_FAILED) return answer;
    }
    return ERROR_DIALOG_FAILED;
}

int ErrorDialog_Show(const char* text, bool canIgnore) {
    // Read before the call, which takes the answer off the queue. A queued ERROR_DIALOG_FAILED is
    // thus returned without printing the text.
    const bool queued = g_count > 0;
    const int answer = ErrorDialog_ShowBox(text, canIgnore);
    if (queued || answer != ERROR_DIALOG_FAILED) return answer;
    std::fputs(text != nullptr ? text : "", stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return ERROR_DIALOG_FAILED;
}

void ErrorDialog_QueueAnswer(int answer) {
    // With 64 answers waiting, a further one is dropped and the older ones stay.
    if (g_count == kQueueSize) return;
    // The free slot wraps round the end: head 62 with 3 waiting gives 65 % 64, slot 1.
    g_answers[(g_head + g_count) % kQueueSize] = answer;
    ++g_count;
}

void ErrorDialog_ClearAnswers() {
    g_head = 0;
    g_count = 0;
    g_lastText.clear();
    g_lastCanIgnore = false;
}

const char* ErrorDialog_LastText() { return g_lastText.c_str(); }
bool ErrorDialog_LastCanIgnore() { return g_lastCanIgnore; }
