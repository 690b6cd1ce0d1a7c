#include "system/os/builtins_dialogs.h"

#include <cstdlib>
#include <string>

#include "foundation/debug_messages.h"
#include "foundation/support_helpers.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "script/values/value_text.h"
#include "system/input/input_query.h"
#include "system/input/key_state.h"
#include "system/system_hooks.h"
#include "system/window/main_window.h"

namespace {

// Any value as a dialog's text, its '#' line breaks made line feeds.
std::string ValueText(const RValue* value) {
    ScopedTextBuffer text(256);
    RValue_ToText(text.Get(), value);
    Text_ConvertHashNewlines(text->start);
    return text->start;
}

const char* Caption() {
    const char* caption = Window_GetCaption();
    return caption != nullptr ? caption : "";
}

// The modal text input behind get_string and get_integer; false after Cancel.
bool AskText(const RValue* args, std::string* answer) {
    const std::string prompt = ArgGetString(args, 0);
    const std::string defaultText = ValueText(&args[1]);
    const bool confirmed = InputQuery_RunModal(Caption(), prompt.c_str(), defaultText.c_str(), answer);
    IO_Clear();
    return confirmed;
}

int32_t QueueInput(const RValue* args) {
    const std::string prompt = ArgGetString(args, 0);
    const std::string defaultText = ValueText(&args[1]);
    return InputQuery_QueueInput(Caption(), prompt.c_str(), defaultText.c_str());
}

// The file dialogs' texts are read before the first dialog runs (the readers' text lives until the
// call ends); folder and title only in the longer forms.
void AskFile(RValue* result, const RValue* args, bool save, bool withFolderAndTitle) {
    const std::string filter = ArgGetString(args, 0);
    const std::string fileName = ArgGetString(args, 1);
    const std::string folder = withFolderAndTitle ? ArgGetString(args, 2) : "";
    const std::string title = withFolderAndTitle ? ArgGetString(args, 3) : "";
    std::string path;
    const bool chosen = InputQuery_RunFileDialog(save, filter.c_str(), fileName.c_str(),
                                                 withFolderAndTitle ? folder.c_str() : nullptr,
                                                 withFolderAndTitle ? title.c_str() : nullptr, &path);
    if (chosen)
        if (ChosenFileAllowance allow = SystemHooks_Get().allowChosenFile) allow(path.c_str(), save);
    RValue_SetString(result, chosen ? path.c_str() : "");
    IO_Clear();
}

} // namespace

BUILTIN(F_ShowMessage, 1) {
    InputQuery_RunModalMessage(Caption(), ValueText(&args[0]).c_str());
    IO_Clear();
}

BUILTIN(F_ShowMessageAsync, 1) {
    RValue_SetReal(result, InputQuery_QueueMessage(Caption(), ValueText(&args[0]).c_str()));
    IO_Clear();
}

BUILTIN(F_ShowQuestion, 1) {
    RValue_SetReal(result, InputQuery_RunModalQuestion(Caption(), ValueText(&args[0]).c_str()) ? 1.0 : 0.0);
    IO_Clear();
}

BUILTIN(F_ShowQuestionAsync, 1) {
    RValue_SetReal(result, InputQuery_QueueQuestion(Caption(), ValueText(&args[0]).c_str()));
    IO_Clear();
}

BUILTIN(F_GetString, 2) {
    std::string answer;
    RValue_SetString(result, AskText(args, &answer) ? answer.c_str() : "");
}

BUILTIN(F_GetStringAsync, 2) { RValue_SetReal(result, QueueInput(args)); }

BUILTIN(F_GetInteger, 2) {
    std::string answer;
    if (AskText(args, &answer)) RValue_SetReal(result, std::atof(answer.c_str()));
}

BUILTIN(F_GetLoginAsync, 2) {
    const std::string userName = ArgGetString(args, 0);
    const std::string password = ArgGetString(args, 1);
    RValue_SetReal(result, InputQuery_QueueLogin(userName.c_str(), password.c_str()));
}

BUILTIN(F_GetOpenFilename, 2) { AskFile(result, args, false, false); }
BUILTIN(F_GetOpenFilenameExt, 4) { AskFile(result, args, false, true); }
BUILTIN(F_GetSaveFilename, 2) { AskFile(result, args, true, false); }
BUILTIN(F_GetSaveFilenameExt, 4) { AskFile(result, args, true, true); }

// The abort argument is read and has no effect; the text is never used as a format. The call
// returns only while runtime errors are captured rather than raised.
BUILTIN(F_ShowError, 2) {
    const std::string text = ArgGetString(args, 0);
    ArgGetBool(args, 1);
    ReportRuntimeError("%s", text.c_str());
    Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "Show error");
}
