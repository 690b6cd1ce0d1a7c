#include "platform/dialogs/box_process.h"

#include <SDL.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "platform/dialogs/modal_box_watch.h"
#include "platform/shell/shell.h"

extern char** environ;

namespace {

// The box's process is started as `kProgramName kMarker PARENT`, and finds its request on
// descriptor kChannel, the same socket it answers on.
constexpr const char* kProgramName = "kestle-message-box";
constexpr const char* kMarker = "--draw-one-message-box";
constexpr int kChannel = 3;
// A request larger than this is no box's: the process draws none.
constexpr size_t kLargestRequest = size_t{64} << 20;
constexpr int32_t kMostButtons = 16;

// The request: the box's flags, caption and text, the button count and each button's flags, id
// and text; a number is 4 bytes in the machine's order, a text its length and its bytes.
void PutNumber(std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

void PutText(std::string& out, const char* text) {
    const size_t bytes = text != nullptr ? std::strlen(text) : 0;
    PutNumber(out, static_cast<uint32_t>(bytes));
    out.append(text != nullptr ? text : "", bytes);
}

std::string Request(const ModalBox& box) {
    std::string out;
    PutNumber(out, box.flags);
    PutText(out, box.caption);
    PutText(out, box.text);
    PutNumber(out, static_cast<uint32_t>(box.buttonCount));
    for (int32_t i = 0; i < box.buttonCount; ++i) {
        PutNumber(out, box.buttons[i].flags);
        PutNumber(out, static_cast<uint32_t>(box.buttons[i].id));
        PutText(out, box.buttons[i].text);
    }
    return out;
}

struct RequestReader {
    const std::string& in;
    size_t at = 0;

    bool Number(uint32_t* value) {
        if (in.size() - at < sizeof *value) return false;
        std::memcpy(value, in.data() + at, sizeof *value);
        at += sizeof *value;
        return true;
    }
    bool Text(std::string* text) {
        uint32_t bytes = 0;
        if (!Number(&bytes) || in.size() - at < bytes) return false;
        text->assign(in, at, bytes);
        at += bytes;
        return true;
    }
};

bool SendAll(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t step = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return false;
        sent += static_cast<size_t>(step);
    }
    return true;
}

// Everything until the other end shuts its side, up to `limit` bytes; false past the limit or on
// an error.
bool ReceiveAll(int socket, std::string* bytes, size_t limit) {
    char block[4096];
    for (;;) {
        const ssize_t step = recv(socket, block, sizeof block, 0);
        if (step < 0 && errno == EINTR) continue;
        if (step < 0) return false;
        if (step == 0) return true;
        if (bytes->size() + static_cast<size_t>(step) > limit) return false;
        bytes->append(block, static_cast<size_t>(step));
    }
}

// The box's side. Its group is itself and the child SDL forks to draw the box; the group goes
// when the thread that started the process does (the parent-death signal), so that a game killed
// outright leaves no box behind.
void EndOwnGroup(int) { kill(0, SIGKILL); }

[[noreturn]] void DrawBox(pid_t parent) {
    signal(SIGHUP, EndOwnGroup);
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != parent) EndOwnGroup(0);

    std::string request;
    if (!ReceiveAll(kChannel, &request, kLargestRequest)) _exit(1);
    RequestReader reader{request};
    uint32_t flags = 0, count = 0;
    std::string caption, text;
    if (!reader.Number(&flags) || !reader.Text(&caption) || !reader.Text(&text) || !reader.Number(&count) ||
        count > static_cast<uint32_t>(kMostButtons))
        _exit(1);
    std::vector<std::string> labels(count);
    std::vector<SDL_MessageBoxButtonData> buttons(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!reader.Number(&buttons[i].flags) || !reader.Number(&id) || !reader.Text(&labels[i])) _exit(1);
        buttons[i].buttonid = static_cast<int>(id);
        buttons[i].text = labels[i].c_str();
    }
    const SDL_MessageBoxData data{flags,         nullptr, caption.c_str(), text.c_str(), static_cast<int>(count),
                                  buttons.data(), nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) _exit(1);
    const int32_t answer = pressed;
    if (!SendAll(kChannel, std::string(reinterpret_cast<const char*>(&answer), sizeof answer))) _exit(1);
    // Nothing of the program's own clean-up: it never started.
    _exit(0);
}

// Run before main by the C library, which hands initialisers the program's arguments: the box's
// process draws its box and ends before anything of the program itself starts.
__attribute__((constructor)) void DrawBoxWhenAsked(int argc, char** argv, char**) {
    if (argc != 3 || std::strcmp(argv[0], kProgramName) != 0 || std::strcmp(argv[1], kMarker) != 0) return;
    char* end = nullptr;
    const long parent = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || parent <= 0) _exit(1);
    DrawBox(static_cast<pid_t>(parent));
}

pid_t StartBoxProcess(int channel) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none;
    sigemptyset(&none);
    const std::string parent = std::to_string(getpid());
    const char* const argv[] = {kProgramName, kMarker, parent.c_str(), nullptr};
    pid_t pid = -1;
    const bool ready = posix_spawn_file_actions_adddup2(&actions, channel, kChannel) == 0 &&
                       posix_spawn_file_actions_addclosefrom_np(&actions, kChannel + 1) == 0 &&
                       posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK) == 0 &&
                       posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
                       posix_spawnattr_setsigmask(&attributes, &none) == 0;
    if (ready && posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, const_cast<char* const*>(argv), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return ready ? pid : -1;
}

} // namespace

bool BoxProcess_Show(const ModalBox& box, int32_t* pressed) {
    *pressed = -1;
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return false;
    const ModalBoxWatch watch;
    const pid_t child = StartBoxProcess(channel[1]);
    close(channel[1]);
    std::string answer;
    const bool answered = child > 0 && SendAll(channel[0], Request(box)) && shutdown(channel[0], SHUT_WR) == 0 &&
                          ReceiveAll(channel[0], &answer, sizeof(int32_t)) && answer.size() == sizeof(int32_t);
    close(channel[0]);
    if (child <= 0) return false;
    // A process that gave no answer has nothing left to wait for.
    if (!answered) kill(-child, SIGKILL);
    if (Shell_WaitExit(child) != 0 || !answered) return false;
    std::memcpy(pressed, answer.data(), sizeof *pressed);
    return true;
}
