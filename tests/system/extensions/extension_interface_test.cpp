#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/package_fixture.h"
#include "system/extension_interface.h"

namespace {

// A library compiled from the header's outside form must see the table and the value exactly as
// the engine lays them out: every member one pointer further on, the value 16 bytes with its flags
// and kind where the engine keeps them.
TEST(ExtensionInterface, OutsideFormMatchesTheEngineLayout) {
    void* library = dlopen(BinaryPath("tests/interface_test_library.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Layout = int (*)(uint64_t*, int);
    const auto layout = reinterpret_cast<Layout>(dlsym(library, "interface_layout"));
    ASSERT_NE(layout, nullptr);

    std::vector<uint64_t> outside(4 + CV_KESTLE_INTERFACE_SLOTS + 8, 0);
    const int count = layout(outside.data(), static_cast<int>(outside.size()));
    ASSERT_EQ(count, 4 + CV_KESTLE_INTERFACE_SLOTS);
    EXPECT_EQ(outside[0], sizeof(CVKestleInterface));
    EXPECT_EQ(outside[0], CV_KESTLE_INTERFACE_SIZE);
    EXPECT_EQ(outside[1], sizeof(RValue));
    EXPECT_EQ(outside[2], offsetof(RValue, flags));
    EXPECT_EQ(outside[3], offsetof(RValue, kind));
    for (int slot = 0; slot < CV_KESTLE_INTERFACE_SLOTS; ++slot)
        EXPECT_EQ(outside[4 + slot], static_cast<uint64_t>(slot) * sizeof(void*)) << "slot " << slot;
    // The capacity bounds what the library writes.
    std::vector<uint64_t> shortOut(3, 7);
    EXPECT_EQ(layout(shortOut.data(), 2), count);
    EXPECT_EQ(shortOut[2], 7u);
    dlclose(library);
}

} // namespace
