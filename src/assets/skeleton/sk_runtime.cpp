/*
 * Keeps the one process-wide state record, which holds the hooks and the y-down switch, and
 * formats error texts.
 */
#include "assets/skeleton/sk_runtime.h"

#include <cstdarg>
#include <cstdio>

#include "assets/skeleton/skeleton_errors.h"

namespace {

SkeletonRuntimeState g_skeletonRuntime;

} // namespace

SkeletonRuntimeState& SkeletonRuntime() { return g_skeletonRuntime; }

void SkeletonRuntime_Reset() { g_skeletonRuntime = SkeletonRuntimeState{}; }

void SkeletonRuntime_PackageGone() { g_skeletonRuntime.yDown = false; }

void SkeletonRuntime_SetYDown(bool yDown) { g_skeletonRuntime.yDown = yDown; }

bool SkeletonRuntime_YDown() { return g_skeletonRuntime.yDown; }

// Text past 1023 characters is cut. The caller's buffer may be null or of size zero; the error
// hook gets the text either way.
void Sk_ReportError(char* out, size_t outSize, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (out != nullptr && outSize > 0) std::snprintf(out, outSize, "%s", text);
    SkeletonRuntime_Error(text);
}
