#include "foundation/run/fatal_exit.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "foundation/run/foundation_hooks.h"

void Process_FatalExit(int code) {
    // A fatal error inside the step itself ends the process without a second try. A step that
    // raises takes the exit back (a harness that must not end): the next fatal exit steps again.
    static std::atomic<bool> leaving{false};
    if (!leaving.exchange(true)) {
        if (FatalExitStep step = FoundationHooks_Get().beforeFatalExit) {
            try {
                step();
            } catch (...) {
                leaving = false;
                throw;
            }
        }
    }
    std::fflush(nullptr);
    std::exit(code);
}
