#pragma once

#include <cstdint>
#include <string>

#include "objects/events/async_requests.h"

// The questions a game asks the player: modal ones, which block until answered, and asynchronous
// ones, which wait in a queue of their own and are shown one at a time while the game runs. Each
// asynchronous dialog is a record on the request list; its answer comes back as a "Dialog" event
// (other event 63) whose map holds "id", "status" and, by kind, "result", "value", "username" and
// "password". The dialogs are zenity children (platform/dialogs/zenity_dialog.h); a modal message
// or question uses SDL's box instead while the main window exists and SDL can show one.
//
// When nothing can show a dialog, each call answers as its Cancel would (a message as its OK, an
// asynchronous dialog with status 0) and the output console gets one line saying what was missing.
//
// A modal dialog asked while a queued one is on screen waits for that one's answer first, so that
// the two never share a child or an answer.

enum DialogKind : int32_t {
    DIALOG_INPUT = 0,
    DIALOG_QUESTION = 1,
    DIALOG_MESSAGE = 2,
    DIALOG_LOGIN = 3,
};

// The longest default text a dialog takes, in bytes; a longer one is cut (at a character's start).
constexpr size_t kDialogTextLimit = 8193;

// One queued asynchronous dialog on the request list.
struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    DIALOG_REQ_CONTEXT(DialogKind kind, const char* first, const char* second, const char* defaultText);
    // Leaves the queue; a dialog still on screen is closed.
    ~DIALOG_REQ_CONTEXT() override;

    std::string first;  // the caption
    std::string second; // the prompt or message
    std::string defaultText;
    DialogKind kind;
    bool opened = false;     // its child was started (or could not be)
    bool answered = false;   // its answer is on the record
    bool skipPoll = false;   // opened by the pump: its child is first read in the next frame
};

// Queue a dialog and answer its request id. The caption of each is the window's caption; a
// login's two texts are its default user name and password, which the dialog does not show (a
// password is never put on a command line).
int32_t InputQuery_QueueInput(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_QueueQuestion(const char* caption, const char* prompt);
int32_t InputQuery_QueueMessage(const char* caption, const char* message);
int32_t InputQuery_QueueLogin(const char* userName, const char* password);

// Opens the oldest queued dialog unless it is open already.
void InputQuery_ShowNext();

// Hand an answer to the queued request with that id (an id not in the queue changes nothing):
// status 7, the dialog status as the record's HTTP status, the text as its result.
void InputQuery_Complete(int32_t id, int32_t status, const char* text);
// `joined` is the user name, one separator byte and the password; `userLength` is the user name's
// byte length (0 for an empty name or a Cancel), which is where the two are split.
void InputQuery_CompleteLogin(int32_t id, int32_t userLength, const char* joined);

// A modal text input: true and the answer in `text` after OK; false after Cancel, leaving `text`.
bool InputQuery_RunModal(const char* caption, const char* prompt, const char* defaultText, std::string* text);
// A modal Yes/No question: true for Yes.
bool InputQuery_RunModalQuestion(const char* caption, const char* prompt);
// A modal message with an OK button.
void InputQuery_RunModalMessage(const char* caption, const char* message);
// A modal file chooser: true and the chosen path (a save path with the filter's default extension
// when it has none) after a choice.
bool InputQuery_RunFileDialog(bool save, const char* filter, const char* fileName, const char* folder,
                              const char* title, std::string* path);

// Queued dialogs now, and the request id of the one on screen (opened, not yet answered), or -1.
int32_t InputQuery_QueuedCount();
int32_t InputQuery_OnScreenId();

// The game is gone: the dialog on screen is ended and reaped, and the queue emptied (the records
// stay on the request list, which lets them go).
void InputQuery_Reset();
