/*
 * Hands routines of the higher floors to the setters of the lower ones, so that lower code can
 * call upward through a pointer. The unnamed namespace holds adapters and constant tables that
 * give the game's routines the shape a setter takes; the installer passes on the tables'
 * addresses, which stay valid for the whole run because the tables are namespace-scope constants.
 * The allow-list adapters work on two shared lists: some match a path against them, others add to
 * them.
 */
#include "game/floor_hooks.h"

#include "game/lifecycle.h"

#include "assets/skeleton/skeleton_sprite.h"
#include "audio/audio_hooks.h"
#include "debugger/control/debug_pause.h"
#include "debugger/debugger_hooks.h"
#include "debugger/inspect/debug_expression.h"
#include "draw/draw_hooks.h"
#include "files/files_hooks.h"
#include "foundation/run/foundation_hooks.h"
#include "game/extension_interface.h"
#include "game/frame/process_messages.h"
#include "game/frame/room_change.h"
#include "game/frame_body.h"
#include "game/registrars/saved_run_values.h"
#include "game/start/path_allow_list.h"
#include "graphics/graphics_hooks.h"
#include "net/net_hooks.h"
#include "objects/collision/bounding_box.h"
#include "objects/events/input_event_delivery.h"
#include "objects/instances/instance_seam_objects.h"
#include "objects/objects_hooks.h"
#include "objects/skeleton/skeleton_instance.h"
#include "physics/physics_hooks.h"
#include "rollback/rollback_hooks.h"
#include "script/script_hooks.h"
#include "script/vm/calls/vm_frame.h"
#include "sequences/sequences_hooks.h"
#include "system/extensions/extension_functions.h"
#include "system/system_hooks.h"
#include "system/system_installs.h"
#include "system/window/error_message_box.h"
#include "system/window/main_window.h"

namespace {

// The list is consulted at each call, so entries added after the installation count without
// installing again.
bool ReadListAccepts(const char* fullPath) { return PathAllowList_Matches(ReadAllowList, fullPath); }
bool SaveListAccepts(const char* fullPath) { return PathAllowList_Matches(SaveAllowList, fullPath); }

// The captureless lambda turns into a plain function pointer taking just the text.
constexpr ErrorDisplay kGameErrorDisplay = {PostQuitToMainWindow, [](const char* text) { ShowErrorMessageBox(text); }};

constexpr BreakpointDebugger kBreakpointDebugger = {Debug_EvaluateConditionBytes, Debug_WaitWhilePaused, Debug_PauseOnError};

constexpr ExtensionCalls kExtensionCalls = {Extension_FindFunction, Extension_GetArgCount, Extension_CallFunction};

void AllowSaveFolder(const char* folder) { PathAllowList_Add(SaveAllowList, folder, true); }

// A path enters one list only: with `save` true the save list gets it and the read list stays as
// it was.
void AllowChosenFile(const char* path, bool save) { PathAllowList_AddFileIfNew(save ? SaveAllowList : ReadAllowList, path); }

constexpr FilesGameServices kFilesGameServices = {AllowSaveFolder};

constexpr FileAllowLists kGameAllowLists = {ReadListAccepts, SaveListAccepts};

// Entries are matched to the struct's members by position, so a member moved there must move here
// too.
constexpr RollbackFrameSteps kRollbackFrameSteps = {Run_GetFrameDriverContext, Run_UpdatePhase, Run_HandleRoomChange,
                                                    Run_FrameStartPhase,       Run_IOUpdate,    Run_DrawPhase,
                                                    Run_GCPhase,               Run_SetFrameDriver};

} // namespace

void InstallFloorHooks() {
    Debugger_InstallHooks();
    Files_InstallHooks();
    Graphics_InstallHooks();
    Draw_InstallHooks();
    Sequences_InstallHooks();
    SkeletonSprite_InstallHooks();
    SkeletonInstances_InstallHooks();
    Collision_InstallHooks();
    Physics_InstallHooks();
    Audio_InstallHooks();
    Objects_InstallInstanceSeam();
    Objects_InstallInputDelivery();
    System_InstallHooks();
    // The held pump, not plain ProcessMessages, goes to both waits: they happen inside a frame,
    // where setting `RunState` to Stopped ends nothing until the frame returns.
    FoundationHooks_SetProgramWait(ProcessMessages_Held);
    ScriptHooks_SetMessagePump(ProcessMessages_Held);
    ScriptHooks_SetErrorDisplay(&kGameErrorDisplay);
    ScriptHooks_SetExtensionCalls(&kExtensionCalls);
    ScriptHooks_SetBreakpointDebugger(&kBreakpointDebugger);
    FoundationHooks_SetFileAllowLists(&kGameAllowLists);
    FoundationHooks_SetBeforeFatalExit(Lifecycle_BeforeFatalExit);
    FoundationHooks_SetProfilerSwitch(VM_ForgetCallees);
    FilesHooks_SetGameServices(&kFilesGameServices);
    SystemHooks_SetChosenFileAllowance(AllowChosenFile);
    SystemHooks_SetExtensionInterfaceFill(ExtensionInterface_Fill);
    // Called here, during installation: what it returns is installed, not the function itself.
    ObjectsHooks_SetRunValues(SavedRunValues_Access());
    Net_InstallHooks();
    RollbackHooks_SetFrameSteps(&kRollbackFrameSteps);
}
