#include <gtest/gtest.h>

#include "foundation/memory_manager.h"

// Every suite runs with the memory pools on, as the engine does after its start-up.
int main(int argc, char** argv) {
    MemoryManager_EnablePools();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
