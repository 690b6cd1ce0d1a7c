#include <gtest/gtest.h>

#include <cstdio>

#include "debugger/reports/memory_report.h"
#include "support/console_capture.h"

namespace {

void KeepTotalUsed(void* userData, const char* key, int64_t value) {
    if (std::string(key) == "totalUsed") *static_cast<int64_t*>(userData) = value;
}

std::string TotalLine(int64_t used) {
    char line[128];
    std::snprintf(line, sizeof line, "Total memory used = %lld(0x%08llx) bytes %.2fMB\n", static_cast<long long>(used),
                  static_cast<unsigned long long>(used), static_cast<double>(static_cast<float>(used) / 1024.0f / 1024.0f));
    return line;
}

// The figure handed to the caller is the one the line prints; without a callback only the line.
TEST(MemoryReport, HandsTheHeapInUseOnAndPrintsTheSameFigure) {
    ConsoleCapture consoles;
    int64_t used = -1;
    Debug_ReportMemory(KeepTotalUsed, &used);
    EXPECT_GE(used, 0) << "a total was handed on"; // the sanitizer's heap reports no figures, so 0 is possible
    EXPECT_EQ(consoles.Error(), TotalLine(used));
    consoles.Clear();
    Debug_ReportMemory(nullptr, nullptr);
    EXPECT_EQ(consoles.Error().rfind("Total memory used = ", 0), 0u) << consoles.Error();
    EXPECT_EQ(consoles.Output(), "");
}

} // namespace
