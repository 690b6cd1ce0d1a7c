#pragma once

#include <string>
#include <vector>

// Dialogs of the desktop drawn by the zenity program, run as a child process with an argument
// vector (never a shell). Every text is one argument of its own, passed unchanged; the message
// kinds take --no-markup, so that no text is read as markup. The answer comes back on the child's
// standard output, which is read through a pipe, without blocking or to the end.

enum class ZenityOutcome {
    Running,
    Confirmed,   // exit 0: OK, Yes, a file chosen
    Declined,    // exit 1: Cancel, No, the window closed
    NotStarted,  // the program could not be started (not installed, not on PATH)
    NoDisplay,   // it started but could not open a display
    Failed,      // any other end (an error of zenity, a signal)
};

// One dialog child. Owned by whoever started it: `Zenity_End` or `Zenity_Wait` settles it.
struct ZenityChild {
    int pid = -1;
    int outputFd = -1;
    int errorFd = -1;
    std::string output;
    std::string errors;
    ZenityOutcome outcome = ZenityOutcome::NotStarted;
};

// The argument vectors, without the program's name.
std::vector<std::string> Zenity_EntryArguments(const char* caption, const char* prompt, const char* defaultText);
std::vector<std::string> Zenity_QuestionArguments(const char* caption, const char* prompt);
std::vector<std::string> Zenity_MessageArguments(const char* caption, const char* message);
// A user name and a password. zenity's form fills in no defaults, and a password is never put on a
// command line: the form starts empty. The two answers come back on one line each (a line feed,
// which an entry cannot hold, separates them).
std::vector<std::string> Zenity_LoginArguments(const char* caption);
// A file chooser. `filter` is a list of descriptions and patterns separated by '|' (a pattern may
// hold several, separated by ';'); `folder` and `title` may be null.
std::vector<std::string> Zenity_FileArguments(bool save, const char* filter, const char* fileName, const char* folder,
                                              const char* title);

// Starts "zenity" with the arguments. False (outcome NotStarted) when it could not start.
bool Zenity_Start(const std::vector<std::string>& arguments, ZenityChild* child);
// Reads what the child wrote so far and answers whether it has ended (its outcome is then set and
// the pipes closed). Never blocks.
bool Zenity_Poll(ZenityChild* child);
// Waits for the child to end; a quit signal (quit_signals.h) ends it (`Zenity_End`) instead.
void Zenity_Wait(ZenityChild* child);
// Ends a running child by its process id and reaps it; its outcome becomes Failed.
void Zenity_End(ZenityChild* child);
bool Zenity_IsRunning(const ZenityChild& child);

// The answer line: the output without its final line feed.
std::string Zenity_AnswerText(const ZenityChild& child);
// A login answer split into user name and password.
void Zenity_LoginAnswer(const ZenityChild& child, std::string* userName, std::string* password);
// The save dialog's extension: the text after the first '.' that follows the first '|' of the
// filter, up to the next '|' or ';'; empty when there is none or it holds a wildcard.
std::string Zenity_DefaultExtension(const char* filter);
// A chosen save path with the default extension added when its last component has none.
std::string Zenity_WithDefaultExtension(const std::string& path, const std::string& extension);

// The line naming why no dialog could be shown ("" for the outcomes that showed one).
const char* Zenity_MissingText(ZenityOutcome outcome);
