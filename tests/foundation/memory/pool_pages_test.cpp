#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "foundation/memory/memory_pool.h"
#include "foundation/memory/page_prefault.h"

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

// The advice flags ("VmFlags") of the mapping that holds the address, from the process's map;
// empty when none holds it.
std::string MappingFlagsAt(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        const size_t dash = line.find('-');
        const size_t space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            const uintptr_t start = std::stoull(line.substr(0, dash), nullptr, 16);
            const uintptr_t end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            inside = at >= start && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

bool SystemHasLargePages() {
    struct stat info {};
    return stat("/sys/kernel/mm/transparent_hugepage/enabled", &info) == 0;
}

} // namespace

// A pool whose page block spans a large page takes it on a large-page boundary and asks for large
// pages over it (the instance records' pool): every page it adds does, the spare taken ahead too,
// and the elements stay usable through the prefault. A pool of smaller pages is left as it was.
TEST(PoolPages, PagesOfALargePageOrMoreStartOnOneAndAskForLargePages) {
    // Free-standing pools that live as long as the process: their pages stay mapped.
    static CBucket<512, 2 << 20, 0> large;
    static CBucket<256, 1 << 20, 0> small;
    std::vector<void*> held;
    const void* taken = nullptr; // the spare the page before took ahead
    for (int page = 0; page < 3; ++page) {
        // Spends what is free, so that the next element starts a page and a new spare is taken.
        while (large.FreeCount() > 0) held.push_back(large.Alloc(false));
        void* element = large.Alloc(false);
        ASSERT_NE(element, nullptr);
        held.push_back(element);
        const void* spare = large.SpareBlock();
        ASSERT_NE(spare, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(spare) % kLargePage, 0u) << "page " << page;
        if (taken != nullptr) {
            const auto at = reinterpret_cast<uintptr_t>(element);
            const auto block = reinterpret_cast<uintptr_t>(taken);
            EXPECT_TRUE(at >= block && at < block + large.PageBlockBytes()) << "the page is the spare taken ahead";
        }
        taken = spare;
        if (SystemHasLargePages()) {
            EXPECT_NE(MappingFlagsAt(spare).find(" hg"), std::string::npos) << MappingFlagsAt(spare);
            EXPECT_NE(MappingFlagsAt(element).find(" hg"), std::string::npos) << MappingFlagsAt(element);
        }
    }
    PagePrefault_Serve();
    for (void* element : held) {
        static_cast<unsigned char*>(element)[511] = 0x5A;
        EXPECT_TRUE(large.Contains(element));
        EXPECT_TRUE(large.Free(element));
    }

    void* element = small.Alloc(false);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(small.SpareBlock(), nullptr);
    if (SystemHasLargePages()) {
        EXPECT_EQ(MappingFlagsAt(small.SpareBlock()).find(" hg"), std::string::npos)
            << "a block smaller than a large page is not advised";
    }
    EXPECT_TRUE(small.Free(element));
    PagePrefault_Serve();
}
