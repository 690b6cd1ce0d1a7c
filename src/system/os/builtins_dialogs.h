#pragma once

#include "script/builtins/builtin_functions.h"

// The dialog built-ins over the dialog queue and the modal dialogs (system/input/input_query.h).
// Messages and default answers are the text of any value with '#' line breaks converted; prompts
// and login texts are read as strings. The modal forms, the file dialogs and the asynchronous
// message and question clear the keys and buttons whose release a dialog swallowed.
BuiltinRoutine F_ShowMessage;
BuiltinRoutine F_ShowMessageAsync;
BuiltinRoutine F_ShowQuestion;
BuiltinRoutine F_ShowQuestionAsync;
// (prompt, default): the answer, "" after Cancel.
BuiltinRoutine F_GetString;
BuiltinRoutine F_GetStringAsync;
// (prompt, default): the answer's leading number as atof reads it; undefined after Cancel.
BuiltinRoutine F_GetInteger;
// (user name, password): a login dialog; the event splits the answer.
BuiltinRoutine F_GetLoginAsync;
// (filter, file name[, folder, title]): the chosen path, which joins the read or save allow list,
// or "" after Cancel.
BuiltinRoutine F_GetOpenFilename;
BuiltinRoutine F_GetOpenFilenameExt;
BuiltinRoutine F_GetSaveFilename;
BuiltinRoutine F_GetSaveFilenameExt;
// (text, abort): a runtime error whose message is exactly the text.
BuiltinRoutine F_ShowError;
