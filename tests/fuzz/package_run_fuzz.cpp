// Loads arbitrary bytes as a game package and, when the loader accepts it, prepares it as start-up
// does, which runs its global initialisation code on the interpreter. Whatever the code does, it
// must end in a clean runtime error or a normal end, with nothing read or written outside what it
// owns; loops end through the fuzz build's step budget. Each input's package goes before the next,
// with everything it made. Seeds are the fixture packages of tests/packages/ (hostile ones
// included), built by scripts/make-package-seeds.sh.
#include <cstdint>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "fuzz_engine.h"
#include "game/lifecycle.h"
#include "game/package/package_loader.h"
#include "platform/sanitizer_build.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/package/load_error.h"
#include "script/vm/step_budget.h"

// A script may ask for more memory than the machine has (`a[2000000000] = 0`): the engine answers
// a failed allocation with its own error, which the run is to reach rather than stop at the
// sanitizer's report of the failure. A failed undefined-behaviour check of the asan tree traps, and
// is reported with its stack as every program of ours reports it (platform/sanitizer_defaults.h).
// (Defined by this target alone: the replay program links every target into one.)
#if defined(KESTLE_ADDRESS_SANITIZER)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:handle_sigill=1"; }
#endif

namespace {

// A name nothing answers to fails the load here instead of ending the process.
void StayAlive(int) {}

// Enough for every seed's code to finish; a loop without end stops after this many backward
// branches and calls.
constexpr int64_t kStepBudget = 20000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    Fuzz_SilenceConsoles();
    Game_SetLoadErrorExitHook(StayAlive);
    auto* image = static_cast<uint8_t*>(MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, false));
    if (size > 0) std::memcpy(image, data, size);
    const auto length = static_cast<uint32_t>(size);
    if (GetHeaderInformation(image, length) && LoadGameChunks(image, length)) {
        Lifecycle_PackageLoaded();
        VM_SetStepBudget(kStepBudget);
        try {
            Script_Prepare();
        } catch (const CVVTLException&) {
            // A runtime error that nothing caught: the game would show it and end.
        }
        VM_SetStepBudget(-1);
    }
    Lifecycle_PackageGone();
    MemoryManager_Free(image);
    return 0;
}
