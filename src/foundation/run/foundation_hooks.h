#pragma once

#include "foundation/memory/memory_manager.h"

// Where the foundation reaches the floors above it. It never includes their headers: the floor
// that owns a piece installs it here once while the engine starts (`InstallFloorHooks`, the first
// row of the lifecycle table; the shared test main does the same), and the foundation calls
// through the record. Every entry is a plain function pointer or a table of them; one that is not
// installed does nothing, as each entry says. Installed before any other thread starts and then
// only read, from any thread.

// Every console line while the debugger's capture is switched on (console.h). Installed by the
// debugger: its console capture. Not installed: the line goes nowhere else.
using ConsoleTap = void (*)(const char* line);

// The memory report, composed by the debugger from what the memory manager and the collector's
// slot pool report of themselves: hands each total to `callback` (when one is given) and prints
// the total line on the error console. The memory manager calls it with its lock held, from
// `MemoryManager_DumpTotals` and before it reports an allocation that failed. Not installed: no
// totals and no line.
using MemoryReport = void (*)(MemoryTotalsCallback callback, void* userData);

// Called about every 50 ms while `RunProgram` waits for a program to end, so that the window
// stays responsive. Installed by the game: its message pump. Not installed: the wait only sleeps.
using ProgramWaitStep = void (*)();

// The allow lists of the file areas (file_areas.h): whether the read list (bundle area) or the save
// list (save area) accepts a full path. Installed by the game as one table whose entries are both
// set. Not installed: no list accepts anything. (The folders and the sandbox switch the areas
// follow are the game settings, game_settings.h.)
struct FileAllowLists {
    bool (*readAllowed)(const char* fullPath);
    bool (*saveAllowed)(const char* fullPath);
};

// Makes every missing folder of a path up to its last separator, before a file is written there;
// false when one cannot be made. Installed by the file built-ins' subsystem. Not installed:
// nothing is made, and a write into a missing folder fails.
using FolderMaker = bool (*)(const char* path);

// What a fatal exit (fatal_exit.h) lets go of before the process ends. Installed by the game:
// the package-gone steps of its lifecycle table. Not installed: the process ends at once. A step
// that raises takes the exit back (fuzz targets, which must go on to the next input).
using FatalExitStep = void (*)();

// The frame profiler's report (profiler.h), written every dump interval while it runs with a dump
// file. Installed by the debugger: `CProfiler::Dump`. Not installed: nothing is written.
using ProfilerReport = void (*)();

// Told after the frame profiler's `active` flag changed either way (profiler.h). Installed by the
// game for the interpreter: `VM_ForgetCallees`, so that its fast calls, which open no record,
// leave every call made while the profiler runs to the call handler, which does. Not installed:
// nothing is told.
using ProfilerSwitch = void (*)();

struct FoundationHooks {
    ConsoleTap consoleTap = nullptr;
    MemoryReport memoryReport = nullptr;
    ProgramWaitStep programWait = nullptr;
    const FileAllowLists* allowLists = nullptr;
    FolderMaker makeParentFolders = nullptr;
    FatalExitStep beforeFatalExit = nullptr;
    ProfilerReport profilerReport = nullptr;
    ProfilerSwitch profilerSwitched = nullptr;
};

const FoundationHooks& FoundationHooks_Get();
// Each installer sets its own entries; null takes an entry out.
void FoundationHooks_SetConsoleTap(ConsoleTap tap);
void FoundationHooks_SetMemoryReport(MemoryReport report);
void FoundationHooks_SetProgramWait(ProgramWaitStep step);
void FoundationHooks_SetFileAllowLists(const FileAllowLists* lists);
void FoundationHooks_SetFolderMaker(FolderMaker maker);
void FoundationHooks_SetBeforeFatalExit(FatalExitStep step);
void FoundationHooks_SetProfilerReport(ProfilerReport report);
void FoundationHooks_SetProfilerSwitch(ProfilerSwitch switched);
// Takes every entry out.
void FoundationHooks_Reset();
