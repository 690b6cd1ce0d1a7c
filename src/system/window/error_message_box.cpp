#include "system/window/error_message_box.h"

#include "foundation/text/console.h"
#include "platform/dialogs/message_box.h"
#include "system/system_hooks.h"
#include "system/window/main_window.h"

int ShowErrorMessageBox(const char* text) {
    ModalDialogScope modal;
    if (DialogPreparation prepare = SystemHooks_Get().prepareForDialog) prepare();
    if (!Console_ErrorEchoOn()) return Dialogs_ShowMessage(Window_GetCaption(), text);
    // The terminal hears of it before the box waits for its answer.
    Console_EchoError(text);
    Dialogs_ShowMessageBox(Window_GetCaption(), text);
    return 1;
}
