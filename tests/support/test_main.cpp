#include <gtest/gtest.h>

#include "foundation/memory_manager.h"
#include "support/gc_checks.h"

// Every suite runs with the memory pools on, as the engine does after its start-up.
int main(int argc, char** argv) {
    MemoryManager_EnablePools();
    testing::InitGoogleTest(&argc, argv);
    InstallGcChecks();
    return RUN_ALL_TESTS();
}
