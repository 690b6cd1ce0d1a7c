#include <gtest/gtest.h>

#include "foundation/memory_manager.h"
#include "game/floor_hooks.h"
#include "support/child_process.h"
#include "support/gc_checks.h"

// Every suite runs with the memory pools on and what the higher floors install into the lower ones
// installed, as the engine does after its start-up; so do the fresh children it starts of itself.
int main(int argc, char** argv) {
    MemoryManager_EnablePools();
    InstallFloorHooks();
    if (int exitCode = 0; RunFreshChildFromArguments(argc, argv, &exitCode)) return exitCode;
    testing::InitGoogleTest(&argc, argv);
    InstallGcChecks();
    return RUN_ALL_TESTS();
}
