#include "game/lifecycle.h"

#include <cstdint>
#include <iterator>

#include "data/buffer/buffer_table.h"
#include "data/ds/ds_free_all.h"
#include "files/files_state.h"
#include "foundation/crc32.h"
#include "foundation/memory_manager.h"
#include "foundation/random_well512.h"
#include "foundation/temp_directory.h"
#include "foundation/timing.h"
#include "game/engine_state.h"
#include "game/floor_hooks.h"
#include "game/frame_tick.h"
#include "game/game_options.h"
#include "game/languages.h"
#include "game/package/package_file.h"
#include "game/tags/tag_manager.h"
#include "game/time_sources.h"
#include "graphics/graphics_device.h"
#include "objects/async_requests.h"
#include "objects/instance.h"
#include "objects/object_type.h"
#include "script/builtin_functions.h"
#include "script/builtin_variables.h"
#include "script/code_locals.h"
#include "script/code_table.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/errors/show_error.h"
#include "script/gc/collector.h"
#include "script/gc/gc_thread.h"
#include "script/vm/vm_frame.h"
#include "script/scripts.h"
#include "script/variable_names.h"
#include "script/vm/breakpoints.h"
#include "system/main_window.h"

namespace {

using Step = void (*)();

struct LifecycleRow {
    const char* name;
    Step init;
    Step packageLoaded;
    Step packageGone;
    Step shutdown;
};

void FoundationInit() {
    Timing_Init();
    Crc32_InitTable();
    MemoryManager_EnablePools();
    InitTempDirectory();
}

// The package's variable ids number the name table and the global-declaration flags (its variable
// chunk's counts are in the package record, which the package image's row empties).
void VariableNamesGone() {
    Variable_FreeTables();
    Variable_FreeGlobalFlags();
}

void ScriptsGone() {
    Script_Free(); // the scripts and the global initialisation code
    Code_FreeTable();
    CodeLocals_Free();
}

// Breakpoints name code addresses, the unhandled-exception handler is one of the game's functions,
// and the interpreter's record (its comparison tolerance among it) and the error flags are the
// game's own.
void InterpreterGone() {
    Breakpoints_Reset();
    Exception_Reset();
    VMState_Reset();
    ErrorPendingFlag = false;
    ErrorOccurred = false;
}

void ObjectsGone() {
    Object_FreeAll();
    Instance_ForgetPrototype();
}

void OptionsLanguagesTagsGone() {
    Options_FreeConstants();
    Language_Free();
    Tags_FreeAll();
}

// Time sources hold the game's callbacks and pending events hold its maps and buffers.
void PendingWorkGone() {
    TimeSource_Clear();
    AsyncRequests_Clear();
}

void WindowAndDeviceShutdown() {
    GR_D3D_Finish();
    Window_Destroy();
}

// Building order, with these orders kept on purpose (package gone and shut-down walk upwards):
// - what the higher floors install into the lower ones comes first, before anything can reach it;
// - the collector's pending work (its thread, dispose calls, queued releases) is taken back after
//   the buffers and before the data structures go, and the collector's tables are the very last:
//   once every other row has let go of the package, one full collection frees what its game made;
// - the collector thread, which the package loader starts once the global object exists, stops
//   right after its pending work was taken back, so that the last collections free on the main
//   thread and no thread outlives its package (tests and the "-exit" change of game start the
//   next package without one);
// - variable names outlive the collector's pending work, whose dispose calls look names up;
// - every record that holds code or points into the package (scripts, code, options, languages,
//   tags, breakpoints) stands above the package image, so it goes before `FreePackageData`;
// - the built-in function table is keyed by the package (its format chooses rows): the header
//   scan registers the families, and the table goes with the package; the camera built-ins, which
//   come before the families, register at the same scan so every index stays where it was.
constexpr LifecycleRow kRows[] = {
    {"hooks the higher floors install", InstallFloorHooks, nullptr, nullptr, nullptr},
    {"memory, clock, random numbers and temporary files", FoundationInit, nullptr, Random_Reset, nullptr},
    {"collector tables", nullptr, nullptr, GC_CollectEverything, GC_Reset},
    {"built-in variables", InitBuiltinVariables, nullptr, nullptr, BuiltinVariable_FreeTable},
    {"built-in functions", nullptr, nullptr, Function_FreeTable, nullptr},
    {"variable names", nullptr, Variable_ResetGlobalFlags, VariableNamesGone, nullptr},
    {"data structures", nullptr, nullptr, DS_FreeAll, nullptr},
    {"collector thread", nullptr, nullptr, GC_StopThread, nullptr},
    {"collector's pending work", nullptr, nullptr, GC_Finish, nullptr},
    {"buffers", nullptr, nullptr, Buffer_FreeAll, nullptr},
    {"package image", nullptr, nullptr, FreePackageData, nullptr},
    {"options, languages and tags", nullptr, nullptr, OptionsLanguagesTagsGone, nullptr},
    {"objects and instances", nullptr, nullptr, ObjectsGone, nullptr},
    {"scripts and code", nullptr, nullptr, ScriptsGone, nullptr},
    {"interpreter", nullptr, nullptr, InterpreterGone, nullptr},
    {"time sources and asynchronous requests", nullptr, nullptr, PendingWorkGone, nullptr},
    {"open files, the ini file and collected buffer requests", nullptr, nullptr, Files_PackageGone, nullptr},
    {"engine state", InitEngineState, nullptr, nullptr, nullptr},
    {"frame pacing", FramePacing_Reset, nullptr, nullptr, nullptr},
    {"main window and graphics device", nullptr, nullptr, nullptr, WindowAndDeviceShutdown},
};

constexpr int32_t kRowCount = static_cast<int32_t>(std::size(kRows));

void Forward(Step LifecycleRow::*step) {
    for (const LifecycleRow& row : kRows)
        if (row.*step != nullptr) (row.*step)();
}

void Backward(Step LifecycleRow::*step) {
    for (int32_t i = kRowCount - 1; i >= 0; --i)
        if (kRows[i].*step != nullptr) (kRows[i].*step)();
}

} // namespace

void Lifecycle_Init() { Forward(&LifecycleRow::init); }
void Lifecycle_PackageLoaded() { Forward(&LifecycleRow::packageLoaded); }
void Lifecycle_PackageGone() { Backward(&LifecycleRow::packageGone); }

void Lifecycle_Shutdown() {
    Lifecycle_PackageGone();
    Backward(&LifecycleRow::shutdown);
}
