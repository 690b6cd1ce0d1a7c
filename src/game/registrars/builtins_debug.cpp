/*
 * Implements the script routines that toggle the debug overlay and run debug commands given as
 * text. A debug event logs its text, makes a result struct and walks a command table until one
 * entry matches. Some commands flip an engine switch and leave the struct empty, while the reports
 * fill it with members. The memory report gathers its numbers through a callback first and writes
 * them afterwards, and the resource report prints to the console as it goes.
 */
#include "game/registrars/builtins_debug.h"

#include <cstring>

#include "assets/font_table.h"
#include "assets/sprites/sprite_table.h"
#include "audio/audio_emitters.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_pools.h"
#include "debugger/debugger_state.h"
#include "draw/particles/particles.h"
#include "foundation/debug_messages.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/text/console.h"
#include "game/frame/time_sources.h"
#include "graphics/device/surfaces.h"
#include "objects/timelines/timeline.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/instance_seam.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "script/gc/root_stack.h"
#include "script/vm/vm_variables.h"

bool BreakOnErrorFlag = false;

namespace {

// Members of the report read like those script code writes.
constexpr uint32_t kMemberAttributes = ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE;

// The totals the memory manager reports, kept until its lock is released: members are not
// written from inside the report.
struct Totals {
    // Room for 16 totals; KeepTotal drops those that come after without any notice, so raise this
    // when the memory manager reports more.
    static constexpr int32_t kCapacity = 16;
    // Only the pointers are kept, so the names must stay valid until DumpMemory has written the
    // members.
    const char* names[kCapacity];
    int64_t values[kCapacity];
    // Entries from this index on are uninitialised and must not be read.
    int32_t count = 0;
};

// Callback for MemoryManager_DumpTotals; userData is the Totals that DumpMemory passed along.
void KeepTotal(void* userData, const char* name, int64_t value) {
    auto* totals = static_cast<Totals*>(userData);
    if (totals->count == Totals::kCapacity) return;
    totals->names[totals->count] = name;
    totals->values[totals->count++] = value;
}

void DumpMemory(CVObjectBase* report) {
    Totals totals;
    // Fills totals completely before the loop below touches the report struct.
    MemoryManager_DumpTotals(KeepTotal, &totals);
    for (int32_t i = 0; i < totals.count; ++i) report->SetMemberInt64(totals.names[i], totals.values[i], kMemberAttributes);
}

// One line of the resource report, with the count and table size as members when it has a pair.
void ReportKind(CVObjectBase* report, const char* format, int32_t count, const char* countName = nullptr,
                const char* maxName = nullptr, int32_t maxIndex = 0) {
    // Only the live count is printed; the table size reaches the script as a member and never the
    // console.
    OutputConsole->Output(format, count);
    // Kinds without member names, such as sprites or fonts, appear on the console only. A caller
    // that gives countName must give maxName as well.
    if (countName == nullptr) return;
    report->SetMemberReal(countName, count, kMemberAttributes);
    report->SetMemberReal(maxName, maxIndex, kMemberAttributes);
}

using CountFn = int32_t (*)(int32_t* slots);
// Handles the data structure kinds, whose counters return the live number and write the table size
// through the pointer.
void ReportStructures(CVObjectBase* report, const char* format, CountFn count, const char* countName,
                      const char* maxName) {
    int32_t slots = 0;
    // Called in a statement of its own, because slots must be written before it is read as an
    // argument below, and the order of evaluation among arguments is not fixed.
    const int32_t live = count(&slots);
    ReportKind(report, format, live, countName, maxName, slots);
}

// Kinds whose tables do not exist yet in this engine report 0: none of them can have been made.
void ResourceCounts(CVObjectBase* report) {
    OutputConsole->Output("Resource Counts\n");
    ReportStructures(report, "DS Lists: %d\n", DS_CountLists, "listCount", "listMaxIndex");
    ReportStructures(report, "DS Maps: %d\n", DS_CountMaps, "mapCount", "mapMaxIndex");
    ReportStructures(report, "DS Queues: %d\n", DS_CountQueues, "queueCount", "queueMaxIndex");
    ReportStructures(report, "DS Grids: %d\n", DS_CountGrids, "gridCount", "gridMaxIndex");
    ReportStructures(report, "DS Priority: %d\n", DS_CountPriorities, "priorityCount", "priorityMaxIndex");
    ReportStructures(report, "DS Stacks: %d\n", DS_CountStacks, "stackCount", "stackMaxIndex");
    // Still writes both members as 0, so a script can read them like those of the other kinds.
    ReportKind(report, "MP Grids: %d\n", 0, "mpGridCount", "mpGridMaxIndex", 0);
    const int32_t instances = Instances().roomInstanceCount();
    // A negative count means there is no number to give, and the line is left out; a count of 0 is
    // printed.
    if (instances >= 0) ReportKind(report, "Instances: %d\n", instances);
    ReportKind(report, "Sprites: %d\n", Sprite_CountLive());
    ReportKind(report, "Surfaces: %d\n", Surface_Count());
    ReportKind(report, "Paths: %d\n", 0);
    int32_t bufferSlots = 0;
    const int32_t buffers = Buffer_CountLive(&bufferSlots);
    ReportKind(report, "Buffers: %d\n", buffers, "bufferCount", "bufferMaxIndex", bufferSlots);
    ReportKind(report, "Fonts: %d\n", Font_CountLive());
    ReportKind(report, "Rooms: %d\n", 0);
    ReportKind(report, "Timelines: %d\n", TimeLine_CountUsed());
    ReportKind(report, "Audio Emitters: %d\n", Audio_CountEmitters());
    ReportKind(report, "Particle Systems: %d\n", ParticleSystem_Count());
    ReportKind(report, "Particle Types: %d\n", ParticleType_Count());
    ReportKind(report, "Particle Emitters: %d\n", ParticleEmitter_Count());
    ReportKind(report, "Time Sources: %d\n", TimeSource_Count());
}

// One debug command: the name, how much of it must match, and the action, which gets the result
// struct whether or not it uses it.
struct DebugCommand {
    const char* name;
    // Text after the compared part is ignored, so "VMTraceOn now" still matches, while text that
    // ends earlier does not: "VMTrace" runs nothing.
    size_t compared; // only this many leading characters decide a match
    void (*run)(CVObjectBase* report);
};

// In the order they are tried.
const DebugCommand kCommands[] = {
    {"DumpMemory", 6, DumpMemory},
    {"VMTraceOn", 9, [](CVObjectBase*) { g_CommandLine.vmTrace = true; }},
    {"VMTraceOff", 10, [](CVObjectBase*) { g_CommandLine.vmTrace = false; }},
    {"VMBadRefsIgnore", 15, [](CVObjectBase*) { VM_IgnoreBadReferences = true; }},
    {"VMBadRefsCrash", 14, [](CVObjectBase*) { VM_IgnoreBadReferences = false; }},
    {"MultithreadGCOn", 15, [](CVObjectBase*) { GC_SetMultithreaded(true); }},
    {"MultithreadGCOff", 15, [](CVObjectBase*) { GC_SetMultithreaded(false); }},
    {"OutputDebugOn", 13, [](CVObjectBase*) { Console_SetDebugOutput(true); }},
    {"OutputDebugOff", 14, [](CVObjectBase*) { Console_SetDebugOutput(false); }},
    {"BreakOnError", 12, [](CVObjectBase*) { BreakOnErrorFlag = true; }},
    {"ResourceCounts", 14, ResourceCounts},
};

} // namespace

BUILTIN(F_ShowDebugOverlay, 1) {
    if (ArgGetBool(args, 0)) {
        // Sets or clears this one bit and leaves the other overlay flags as they are.
        DebugOverlayFlags |= DEBUG_OVERLAY_SHOWN;
    } else {
        DebugOverlayFlags &= ~DEBUG_OVERLAY_SHOWN;
    }
}

BUILTIN(F_DebugEvent, 1) {
    const char* text = ArgGetString(args, 0);
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands.
    Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "%s", text);
    MemoryRecorder_Event("%s", text);
    RValue_SetUndefined(result);
    CVObjectBase* report = RValue_NewStruct(result);
    result->flags = 0;
    // Runs before the root is made: it receives the pointer's address and may change it, and the
    // root and the command must both use the final value.
    InitPlainObject(&report);
    // Holds the struct for the collector until the routine returns, which covers the members a
    // command adds.
    GCRootScope root(report);
    for (const DebugCommand& command : kCommands) {
        // When nothing matches, the script gets the struct back empty.
        if (std::strncmp(text, command.name, command.compared) == 0) {
            command.run(report);
            break;
        }
    }
}
