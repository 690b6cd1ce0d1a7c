#include "system/error_message_box.h"

#include "foundation/console.h"
#include "platform/dialogs/message_box.h"
#include "system/main_window.h"
#include "system/system_hooks.h"

int ShowErrorMessageBox(const char* text) {
    if (DialogPreparation prepare = SystemHooks_Get().prepareForDialog) prepare();
    if (!Console_ErrorEchoOn()) return Dialogs_ShowMessage(Window_GetCaption(), text);
    // The terminal hears of it before the box waits for its answer.
    Console_EchoError(text);
    Dialogs_ShowMessageBox(Window_GetCaption(), text);
    return 1;
}
