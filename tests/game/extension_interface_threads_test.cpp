#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "foundation/run/mutex.h"
#include "game/extension_interface.h"
#include "support/package_fixture.h"

// A native library's own thread writing into a buffer through the table while the game runs its
// frames: the tick holds the buffer table's lock for the whole frame, so the library's write waits
// for the frame's end and then lands whole.

namespace {

TEST(ExtensionInterfaceThreads, ALibraryThreadWritesABufferBetweenTicks) {
    void* library = dlopen(BinaryPath("tests/interface_test_library.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Entry = void (*)(const CVKestleInterface*, unsigned long);
    using Numbers = double (*)(double, double);
    using Answer = double (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "CVExtensionInitialise"));
    const auto start = reinterpret_cast<Numbers>(dlsym(library, "copy_start"));
    const auto done = reinterpret_cast<Answer>(dlsym(library, "copy_done"));
    const auto join = reinterpret_cast<Answer>(dlsym(library, "copy_join"));
    ASSERT_TRUE(entry != nullptr && start != nullptr && done != nullptr && join != nullptr);
    CVKestleInterface table{};
    ExtensionInterface_Fill(&table);
    entry(&table, sizeof table);

    const int32_t buffer = Buffer_Create(64, 1, 1);
    ASSERT_GE(buffer, 0);
    for (int frame = 0; frame < 3; ++frame) {
        const int byte = 0xA0 + frame;
        {
            // One tick: the library's thread starts inside it and must not write before it ends.
            MutexGuard tick(Buffer_TableMutex());
            start(buffer, byte);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            EXPECT_EQ(done(), 0) << "frame " << frame;
            EXPECT_NE(Buffer_Get(buffer)->data[0], byte) << "frame " << frame;
        }
        EXPECT_EQ(join(), 16) << "the offset after the copy";
        EXPECT_EQ(done(), 1);
        MutexGuard tick(Buffer_TableMutex());
        const IBuffer* written = Buffer_Get(buffer);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(written->data[i], byte) << "frame " << frame << " byte " << i;
        EXPECT_EQ(written->usedSize, 16);
    }
    Buffer_Free(buffer);
    dlclose(library);
}

} // namespace
