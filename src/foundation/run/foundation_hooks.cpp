/*
 * Keeps the one record of installed entries; setters overwrite single fields, and callers read
 * them through a const reference.
 */
#include "foundation/run/foundation_hooks.h"

namespace {

// Constant initialization makes the empty record readable before any dynamic initializer runs.
constinit FoundationHooks g_hooks{};

} // namespace

// Refers to the live record, so entries installed later show through it.
const FoundationHooks& FoundationHooks_Get() { return g_hooks; }

void FoundationHooks_SetConsoleTap(ConsoleTap tap) { g_hooks.consoleTap = tap; }

void FoundationHooks_SetMemoryReport(MemoryReport report) { g_hooks.memoryReport = report; }

void FoundationHooks_SetProgramWait(ProgramWaitStep step) { g_hooks.programWait = step; }

// Keeps the pointer, not a copy: the table must outlive its installation.
void FoundationHooks_SetFileAllowLists(const FileAllowLists* lists) { g_hooks.allowLists = lists; }

void FoundationHooks_SetFolderMaker(FolderMaker maker) { g_hooks.makeParentFolders = maker; }

void FoundationHooks_SetBeforeFatalExit(FatalExitStep step) { g_hooks.beforeFatalExit = step; }

void FoundationHooks_SetProfilerReport(ProfilerReport report) { g_hooks.profilerReport = report; }

void FoundationHooks_SetProfilerSwitch(ProfilerSwitch switched) { g_hooks.profilerSwitched = switched; }

void FoundationHooks_Reset() { g_hooks = FoundationHooks{}; }
