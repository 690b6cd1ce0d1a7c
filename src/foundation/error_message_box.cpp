/*
 * Runs the graphics hook before the message box, then returns the box's answer.
 */
#include "foundation/error_message_box.h"

#include "graphics/dialog_hook.h"
#include "platform/dialogs/message_box.h"
#include "system/main_window_caption.h"

int ShowErrorMessageBox(const char* text) {
    GR_PrepareForDialog();
    return Dialogs_ShowMessage(MainWindowCaption(), text);
}
