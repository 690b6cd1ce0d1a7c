/*
 * Connects the debugger to the layers below it by registering callbacks: console capture, memory
 * report and profiler dump with the foundation, overlay drawing with the graphics floor. The
 * server and the thread install their own.
 */
#include "debugger/debugger_hooks.h"

#include "debugger/link/debug_server.h"
#include "debugger/link/debug_thread.h"
#include "debugger/overlay/debug_overlay_draw.h"
#include "debugger/reports/console_capture.h"
#include "debugger/reports/memory_report.h"
#include "foundation/profiler.h"
#include "foundation/run/foundation_hooks.h"
#include "graphics/graphics_floor_hooks.h"

void Debugger_InstallHooks() {
    FoundationHooks_SetConsoleTap(Debug_CaptureConsoleText);
    FoundationHooks_SetMemoryReport(Debug_ReportMemory);
    FoundationHooks_SetProfilerReport(CProfiler::Dump);
    DebugServer_InstallHooks();
    DebugThread_InstallHooks();
    GraphicsFloorHooks_SetSceneClosing(DebugOverlay_Draw);
}
