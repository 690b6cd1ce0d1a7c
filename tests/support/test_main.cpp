#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/memory/memory_manager.h"
#include "game/floor_hooks.h"
#include "platform/sanitizer_defaults.h"
#include "support/child_process.h"
#include "support/each_test_alone.h"
#include "support/gc_checks.h"
#include "support/suite_part.h"

// Every suite runs with the memory pools on and what the higher floors install into the lower ones
// installed, as the engine does after its start-up; so do the fresh children it starts of itself.
// With --each-test-alone[=JOBS] every test runs alone in a process of its own instead
// (support/each_test_alone.h), JOBS at a time; --suite-part=PART keeps to one part of the folder's
// tests (support/suite_part.h). Every game a test starts opens its sound device: unless the
// environment names a driver, SDL's silent one serves them all (a test that listens sets disk).
// A game built with debugging opens its debugger's server without waiting for a debugger to
// attach; a test that attaches one asks for the wait (KESTLE_DEBUGGER_WAIT=1).
int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("KESTLE_DEBUGGER_WAIT", "0", 1);
    MemoryManager_EnablePools();
    InstallFloorHooks();
    if (int exitCode = 0; RunFreshChildFromArguments(argc, argv, &exitCode)) return exitCode;
    testing::InitGoogleTest(&argc, argv);
    InstallGcChecks();
    if (int exitCode = 0; HandleSuitePartFlags(argc, argv, &exitCode)) return exitCode;
    if (const int jobs = EachTestAloneJobs(argc, argv)) return RunEachTestAlone(jobs);
    return RUN_ALL_TESTS();
}
