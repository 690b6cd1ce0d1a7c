#pragma once

#include <gtest/gtest.h>

// Sanitizer builds route every block to malloc; tests of the pools themselves have nothing to
// look at there.
#if KESTLE_MM_MALLOC
#define SKIP_WITHOUT_POOLS() GTEST_SKIP() << "memory pools are off in this build"
#else
#define SKIP_WITHOUT_POOLS() (void)0
#endif
