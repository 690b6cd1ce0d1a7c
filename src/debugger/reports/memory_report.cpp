/*
 * Measures the heap once and gives the same figure first to the callback, then to the console.
 */
#include "debugger/reports/memory_report.h"

#include "debugger/reports/heap_usage.h"
#include "foundation/text/console.h"

void Debug_ReportMemory(MemoryTotalsCallback callback, void* userData) {
    uint32_t used = 0;
    int64_t subtracted = 0;
    Debug_GetHeapUsage(&used, &subtracted);
    if (callback != nullptr) callback(userData, "totalUsed", used);
    // For example, 3145728 bytes print as 0x00300000 and 3.00MB.
    float megabytes = static_cast<float>(used) / 1024.0f / 1024.0f;
    ErrorConsole->Output("Total memory used = %lld(0x%08llx) bytes %.2fMB\n", static_cast<long long>(used),
                         static_cast<unsigned long long>(used), static_cast<double>(megabytes));
}
