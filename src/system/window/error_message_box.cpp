#include "system/window/error_message_box.h"

#include "platform/dialogs/message_box.h"
#include "system/system_hooks.h"
#include "system/window/main_window.h"

int ShowErrorMessageBox(const char* text) {
    if (DialogPreparation prepare = SystemHooks_Get().prepareForDialog) prepare();
    return Dialogs_ShowMessage(Window_GetCaption(), text);
}
