/*
 * Prints, counts and keeps runtime errors in static state; the getter hands out the one fixed
 * buffer itself, so the next message overwrites the text a caller still points to.
 */
#include "assets/skeleton/skeleton_errors.h"

#include <cstring>

#include "foundation/text/console.h"

namespace {

char g_lastError[1024];
int32_t g_errorCount = 0;

void KeepLastError(const char* message) {
    size_t length = std::strlen(message);
    // A message of 2,000 bytes keeps its first 1,023, which leaves the final byte for the
    // terminating zero.
    if (length >= sizeof g_lastError) length = sizeof g_lastError - 1;
    std::memcpy(g_lastError, message, length);
    g_lastError[length] = 0;
}

} // namespace

void SkeletonRuntime_Error(const char* message) {
    if (message == nullptr) message = "";
    OutputConsole->Output("Spine Error:%s\n", message);
    KeepLastError(message);
    ++g_errorCount;
}

void SkeletonRuntime_SetLastError(const char* message) { KeepLastError(message != nullptr ? message : ""); }

int32_t SkeletonRuntime_ErrorCount() { return g_errorCount; }
const char* SkeletonRuntime_LastError() { return g_lastError; }
