/*
 * Runs zenity as a child process and turns its exit code and piped output into an outcome and an
 * answer text. The argument builders make the option list, Zenity_Start spawns the child, and
 * repeated Zenity_Poll calls or one Zenity_Wait drain both pipes and settle it. ZenityChild
 * carries the state between these calls; while its outcome is Running it holds a process to reap
 * and pipes to close. The answer helpers work on the collected output, so they belong after the
 * end of the child. The extension helper reads the same filter format as the file chooser's
 * arguments.
 */
#include "platform/dialogs/zenity_dialog.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "platform/shell/shell.h"
#include "platform/window/quit_signals.h"

namespace {

// No answer of a dialog comes near these; a child that writes more is cut, not followed.
constexpr size_t kOutputLimit = 1 << 20;
constexpr size_t kErrorLimit = 64 << 10;

// What GTK prints when it finds no display, which it then leaves with the exit code of a Cancel.
constexpr const char* kNoDisplayText = "cannot open display";

// Null stands for an empty text, since a std::string must not be built from a null pointer.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

// The value is added even when it is empty; otherwise the option would take the next option as its
// value.
void AddOption(std::vector<std::string>* arguments, const char* option, const char* value) {
    arguments->emplace_back(option);
    arguments->emplace_back(Text(value));
}

// Reads what is there now; false once the other end has closed.
bool Drain(int* fd, std::string* into, size_t limit) {
    // A closed pipe is marked -1, so draining it again does nothing and reports the end once more.
    if (*fd < 0) return false;
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(*fd, chunk, sizeof chunk);
        if (count > 0) {
            // Past the limit the room is 0 and the bytes are read but dropped, so the pipe keeps
            // emptying and the child does not block on it. With 10 bytes of room and 4096 read,
            // the first 10 are kept.
            const size_t room = limit > into->size() ? limit - into->size() : 0;
            into->append(chunk, std::min(room, static_cast<size_t>(count)));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // This relies on a non-blocking descriptor: an empty pipe that is still open then gives
        // EAGAIN instead of holding the thread in read.
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // Reached at the end of the stream (count 0) and on other read errors; both count as
        // closed.
        close(*fd);
        *fd = -1;
        return false;
    }
}

void ClosePipes(ZenityChild* child) {
    for (int* fd : {&child->outputFd, &child->errorFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

// Runs after the child was reaped. It takes what is left in the pipes before closing them, and
// drops the process id because the system may give that number to another process.
void Settle(ZenityChild* child, int exitCode) {
    Drain(&child->outputFd, &child->output, kOutputLimit);
    Drain(&child->errorFd, &child->errors, kErrorLimit);
    ClosePipes(child);
    child->pid = -1;
    // The order of these tests matters. Exit 0 comes first, so that warnings on the error pipe do
    // not spoil an answer; the display text comes before exit 1, or a missing display would pass
    // for a Cancel.
    if (exitCode == 0) {
        child->outcome = ZenityOutcome::Confirmed;
    } else if (child->errors.find(kNoDisplayText) != std::string::npos) {
        child->outcome = ZenityOutcome::NoDisplay;
    } else if (exitCode == 1) {
        child->outcome = ZenityOutcome::Declined;
    } else {
        child->outcome = ZenityOutcome::Failed;
    }
}

// Patterns of one filter entry: "*.png;*.jpg" becomes "*.png *.jpg".
std::string PatternList(std::string patterns) {
    for (char& c : patterns)
        if (c == ';') c = ' ';
    return patterns;
}

// Empty parts are kept, so that descriptions stay at even places and patterns at odd ones:
// "Images|*.png|" gives "Images", "*.png" and "". Null or empty text gives no parts.
std::vector<std::string> SplitAtBars(const char* text) {
    std::vector<std::string> parts;
    if (text == nullptr || text[0] == '\0') return parts;
    std::string part;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += *c;
        }
    }
    parts.push_back(part);
    return parts;
}

} // namespace

std::vector<std::string> Zenity_EntryArguments(const char* caption, const char* prompt, const char* defaultText) {
    std::vector<std::string> arguments{"--entry"};
    AddOption(&arguments, "--title", caption);
    AddOption(&arguments, "--text", prompt);
    AddOption(&arguments, "--entry-text", defaultText);
    return arguments;
}

std::vector<std::string> Zenity_QuestionArguments(const char* caption, const char* prompt) {
    std::vector<std::string> arguments{"--question", "--no-markup"};
    AddOption(&arguments, "--title", caption);
    AddOption(&arguments, "--text", prompt);
    return arguments;
}

std::vector<std::string> Zenity_MessageArguments(const char* caption, const char* message) {
    std::vector<std::string> arguments{"--info", "--no-markup"};
    AddOption(&arguments, "--title", caption);
    AddOption(&arguments, "--text", message);
    return arguments;
}

std::vector<std::string> Zenity_LoginArguments(const char* caption) {
    std::vector<std::string> arguments{"--forms"};
    AddOption(&arguments, "--title", caption);
    AddOption(&arguments, "--add-entry", "Username");
    AddOption(&arguments, "--add-password", "Password");
    // Zenity_LoginAnswer splits at this same line feed, so the two must change together.
    AddOption(&arguments, "--separator", "\n");
    return arguments;
}

std::vector<std::string> Zenity_FileArguments(bool save, const char* filter, const char* fileName, const char* folder,
                                              const char* title) {
    std::vector<std::string> arguments{"--file-selection"};
    if (save) {
        arguments.emplace_back("--save");
        arguments.emplace_back("--confirm-overwrite");
    }
    if (title != nullptr && title[0] != '\0') AddOption(&arguments, "--title", title);
    std::string start = Text(fileName);
    // An absolute file name ignores the folder. Folder "/data/saves" and name "a.txt" give
    // "/data/saves/a.txt"; with an empty name the result keeps its final slash, which marks it as
    // a folder and not a file to select.
    if (folder != nullptr && folder[0] != '\0' && start.rfind('/', 0) != 0) {
        std::string base = folder;
        if (base.back() != '/') base += '/';
        start = base + start;
    }
    if (!start.empty()) AddOption(&arguments, "--filename", start.c_str());
    const std::vector<std::string> parts = SplitAtBars(filter);
    // Parts are taken in pairs, and a last description without a pattern is dropped.
    // "Images|*.png;*.jpg|All|*" gives the filters "Images | *.png *.jpg" and "All | *".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string entry = parts[i] + " | " + PatternList(parts[i + 1]);
        AddOption(&arguments, "--file-filter", entry.c_str());
    }
    return arguments;
}

// The struct is overwritten first, so a child still running in it must be settled before, or its
// process id and pipes are lost.
bool Zenity_Start(const std::vector<std::string>& arguments, ZenityChild* child) {
    *child = ZenityChild{};
    std::vector<const char*> argv{"zenity"};
    // These pointers borrow the strings' own characters, so `arguments` must stay unchanged until
    // the spawn has returned.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    child->pid = Shell_SpawnWithOutput(argv.data(), nullptr, &child->outputFd, &child->errorFd);
    if (child->pid <= 0) {
        child->pid = -1;
        child->outcome = ZenityOutcome::NotStarted;
        return false;
    }
    child->outcome = ZenityOutcome::Running;
    return true;
}

bool Zenity_IsRunning(const ZenityChild& child) { return child.outcome == ZenityOutcome::Running; }

bool Zenity_Poll(ZenityChild* child) {
    if (!Zenity_IsRunning(*child)) return true;
    // Draining comes before the look at the exit, because a child blocked on a full pipe would
    // never exit. What it writes after this point is picked up by Settle.
    Drain(&child->outputFd, &child->output, kOutputLimit);
    Drain(&child->errorFd, &child->errors, kErrorLimit);
    int exitCode = -1;
    if (!Shell_PollExit(child->pid, &exitCode)) return false;
    Settle(child, exitCode);
    return true;
}

void Zenity_Wait(ZenityChild* child) {
    if (!Zenity_IsRunning(*child)) return;
    // Both pipes are read while the child runs, so that it never blocks on a full one. A quit
    // signal ends the dialog: the note is looked at a few times a second.
    constexpr int kQuitCheckMilliseconds = 50;
    while (child->outputFd >= 0 || child->errorFd >= 0) {
        if (QuitSignals_Received()) return Zenity_End(child);
        // poll skips an entry with a negative descriptor, so a pipe that has already closed needs
        // no case of its own.
        pollfd ends[2] = {{child->outputFd, POLLIN, 0}, {child->errorFd, POLLIN, 0}};
        // An interrupted poll goes on to the drains and then straight back to the look at the quit
        // note.
        if (poll(ends, 2, kQuitCheckMilliseconds) < 0 && errno != EINTR) break;
        Drain(&child->outputFd, &child->output, kOutputLimit);
        Drain(&child->errorFd, &child->errors, kErrorLimit);
    }
    Settle(child, Shell_WaitExit(child->pid));
}

// Output drained earlier stays in the struct, but whatever is still in the pipes is discarded.
void Zenity_End(ZenityChild* child) {
    if (!Zenity_IsRunning(*child)) return;
    Shell_EndChild(child->pid);
    ClosePipes(child);
    child->pid = -1;
    child->outcome = ZenityOutcome::Failed;
}

std::string Zenity_AnswerText(const ZenityChild& child) {
    std::string text = child.output;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void Zenity_LoginAnswer(const ZenityChild& child, std::string* userName, std::string* password) {
    const std::string text = Zenity_AnswerText(child);
    // Without a line feed the whole text becomes the user name and the password is empty.
    const size_t split = text.find('\n');
    *userName = text.substr(0, split);
    *password = split == std::string::npos ? std::string() : text.substr(split + 1);
}

std::string Zenity_DefaultExtension(const char* filter) {
    const std::vector<std::string> parts = SplitAtBars(filter);
    if (parts.size() < 2) return {};
    const std::string& pattern = parts[1];
    const size_t dot = pattern.find('.');
    if (dot == std::string::npos) return {};
    // Only the first pattern counts. In "*.txt;*.log" the dot is at 1 and the ';' at 5, so the 3
    // characters "txt" are taken; without a ';' the length runs past the end and substr stops
    // there. "*.*" gives "*", which the next test refuses.
    std::string extension = pattern.substr(dot + 1, pattern.find(';', dot) - (dot + 1));
    if (extension.find_first_of("*?[") != std::string::npos) return {};
    return extension;
}

std::string Zenity_WithDefaultExtension(const std::string& path, const std::string& extension) {
    if (extension.empty() || path.empty()) return path;
    const size_t slash = path.rfind('/');
    // Dots in folder names do not count: "/my.dir/save" with "txt" becomes "/my.dir/save.txt",
    // while "/my.dir/save.v2" stays as it is. A path that ends in a slash has no last component
    // and is left alone.
    const std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (last.empty() || last.find('.') != std::string::npos) return path;
    return path + "." + extension;
}

const char* Zenity_MissingText(ZenityOutcome outcome) {
    switch (outcome) {
    case ZenityOutcome::NotStarted: return "Dialog not shown: the zenity program could not be started\n";
    case ZenityOutcome::NoDisplay: return "Dialog not shown: zenity could not open a display\n";
    case ZenityOutcome::Failed: return "Dialog not shown: zenity ended without an answer\n";
    default: return "";
    }
}
