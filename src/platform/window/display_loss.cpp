#include "platform/window/display_loss.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace {

// libX11's types, kept opaque: its header is not ours to include.
using IoErrorHandler = int (*)(void* display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler handler);

int OnDisplayLost(void*) {
    std::fflush(nullptr);
    ssize_t written = write(STDERR_FILENO, kDisplayLostLine, sizeof kDisplayLostLine - 1);
    (void)written;
    _exit(kDisplayLostExitCode);
}

} // namespace

bool DisplayLoss_Install() {
    // Only a library already loaded is asked: the engine never loads libX11 itself.
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return false;
    const auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(library, "XSetIOErrorHandler"));
    if (set != nullptr) set(OnDisplayLost);
    dlclose(library);
    return set != nullptr;
}
