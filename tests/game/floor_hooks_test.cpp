/*
 * Checks the table of callbacks that lower layers call up through. One test empties the hook
 * records of the nine floors, calls InstallFloorHooks once, and then looks both at the pointers
 * and at what they bring about: console text, memory totals, resolved paths and a written save.
 * The other test checks that SavedFloorHooks restores the records after they have been emptied.
 * The records are shared by the whole process, so a SavedFloorHooks has to exist before anything
 * is reset or installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/data_hooks.h"
#include "debugger/reports/console_capture.h"
#include "draw/draw_hooks.h"
#include "files/files_hooks.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/foundation_hooks.h"
#include "foundation/text/console.h"
#include "game/floor_hooks.h"
#include "game/frame/process_messages.h"
#include "game/frame/room_change.h"
#include "game/frame_body.h"
#include "game/start/path_allow_list.h"
#include "graphics/device/dialog_hook.h"
#include "net/net_hooks.h"
#include "objects/objects_hooks.h"
#include "rollback/rollback_hooks.h"
#include "script/calls/instance_seam.h"
#include "script/script_hooks.h"
#include "support/captured_output.h"
#include "support/file_area_tree.h"
#include "support/saved_floor_hooks.h"
#include "system/system_hooks.h"
#include "system/window/main_window.h"
#include "system/window/window_procedure.h"

namespace {

// Takes every entry of every floor's record out.
void ResetEveryFloorsHooks() {
    // The caller must already hold a SavedFloorHooks, since nothing here remembers the old
    // entries. A floor that gains a hook record needs its reset added to this row, or the tests
    // would go on seeing entries left from before.
    FoundationHooks_Reset();
    ScriptHooks_Reset();
    ObjectsHooks_Reset();
    SystemHooks_Reset();
    DataHooks_Reset();
    FilesHooks_Reset();
    DrawHooks_Reset();
    NetHooks_Reset();
    RollbackHooks_Reset();
}

// Receives the totals one key at a time and keeps a single one. userData must point to an int64_t,
// and a key other than totalUsed leaves it untouched.
void KeepTotalUsed(void* userData, const char* key, int64_t value) {
    if (std::strcmp(key, "totalUsed") == 0) *static_cast<int64_t*>(userData) = value;
}

// Starts from whatever ResolveBundlePath leaves in the buffer; the test below expects an empty
// string for a path that is refused.
std::string BundlePath(const char* name) {
    char out[kResolvedPathBytes];
    ResolveBundlePath(out, sizeof out, name);
    return out;
}

// From an empty record, one call puts back everything start-up installs: the debugger's capture
// hears the console, the debugger's report gives the totals, the file areas follow the game's
// paths and allow lists, a save write makes its folders, a program run waits on the game's pump and
// an error box lets the graphics make room first.
TEST(FloorHooks, InstallingPutsBackWhatStartUpInstalls) {
    FileAreaTree tree;
    // Declared after the tree, so it is destroyed first: the hooks are back in place before the
    // tree goes.
    SavedFloorHooks saved;
    ResetEveryFloorsHooks();
    // The instance seam is not one of the records emptied above, so it is taken out separately.
    // Without this, the error head check further down could pass on a seam that was already
    // installed.
    InstanceSeam_Install(nullptr);
    InstallFloorHooks();
    EXPECT_NE(DataHooks_Get().mapJson, nullptr);
    EXPECT_NE(DataHooks_Get().bufferAsync, nullptr);
    EXPECT_NE(FilesHooks_Get().game, nullptr);
    EXPECT_NE(DrawHooks_Get().urlLoader, nullptr) << "sprites named by URLs download over the HTTP client";
    EXPECT_NE(NetHooks_Get().debugger, nullptr) << "the debugger's server hands its clients to the debugger";
    // An ASSERT rather than an EXPECT, because the next lines read through the pointer.
    ASSERT_NE(RollbackHooks_Get().frameSteps, nullptr);
    EXPECT_EQ(RollbackHooks_Get().frameSteps->updatePhase, &Run_UpdatePhase) << "rollback frames run the game's step";
    EXPECT_EQ(RollbackHooks_Get().frameSteps->roomChange, &Run_HandleRoomChange);
    EXPECT_EQ(RollbackHooks_Get().frameSteps->drawPhase, &Run_DrawPhase) << "rollback frames draw as the game does";
    EXPECT_EQ(RollbackHooks_Get().frameSteps->setFrameDriver, &Run_SetFrameDriver);
    EXPECT_NE(ObjectsHooks_Get().input, nullptr);
    EXPECT_NE(ObjectsHooks_Get().inputSave, nullptr);
    EXPECT_NE(ObjectsHooks_Get().runValues, nullptr);
    EXPECT_EQ(FoundationHooks_Get().programWait, &ProcessMessages_Held);
    EXPECT_EQ(ScriptHooks_Get().serviceMessages, &ProcessMessages_Held);
    ASSERT_NE(ScriptHooks_Get().errorDisplay, nullptr);
    EXPECT_EQ(ScriptHooks_Get().errorDisplay->postQuit, &PostQuitToMainWindow);
    // No event is running here, so the head names the object as undefined and ends with the
    // message "m" that was passed in.
    char head[128];
    Instances().formatErrorHead(head, sizeof head, "m", 1);
    EXPECT_STREQ(head, "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nm")
        << "the objects floor names the running event";
    EXPECT_EQ(SystemHooks_Get().prepareForDialog, &GR_PrepareForDialog);
    EXPECT_NE(SystemHooks_Get().modalDialog, nullptr);
    EXPECT_EQ(WindowLayer_GetEventHandler(), &MainWndProc) << "the window's events reach its procedure";

    // Empties the capture first, so that the comparison below sees nothing but the text written
    // while the capture was on.
    char drained[64];
    Debug_TakeConsoleCapture(drained, sizeof drained);
    Console_SetDebuggerCapture(true);
    {
        CapturedOutput out(stdout);
        ErrorConsole->Output("heard\n");
    }
    Console_SetDebuggerCapture(false);
    char captured[64];
    Debug_TakeConsoleCapture(captured, sizeof captured);
    EXPECT_STREQ(captured, "heard\n");

    // No total can be negative, so -1 remains only if the report never hands on totalUsed.
    int64_t used = -1;
    {
        CapturedOutput out(stdout);
        MemoryManager_DumpTotals(KeepTotalUsed, &used);
    }
    EXPECT_GE(used, 0) << "the debugger's report handed a total on";

    EXPECT_EQ(BundlePath("data.win"), tree.Game() + "/data.win");
    // The same absolute path is asked for twice, refused before it is on the read allow list and
    // returned unchanged afterwards, which shows that the resolver consults the list.
    EXPECT_EQ(BundlePath("/kestle-allowed/file.txt"), "");
    PathAllowList_Add(ReadAllowList, "/kestle-allowed/file.txt", false);
    EXPECT_EQ(BundlePath("/kestle-allowed/file.txt"), "/kestle-allowed/file.txt");
    ASSERT_TRUE(WriteSaveAreaFile("made/on/write.txt", "w", 1));
    EXPECT_EQ(tree.Read("data/Game/made/on/write.txt"), "w");
}

// A test that takes entries out gets every entry of every floor back when its saved hooks go, also
// the ones a later change adds (each record is a row of pointers, compared whole).
template <typename Hooks>
bool SameHooks(const Hooks& a, const Hooks& b) {
    // Comparing bytes is valid only while a record holds nothing but pointers. A member with
    // padding around it could make equal records differ, and one that owns memory could make equal
    // contents differ.
    return std::memcmp(&a, &b, sizeof(Hooks)) == 0;
}

TEST(FloorHooks, SavedHooksPutBackEveryEntry) {
    // Guards the rest of the process from the InstallFloorHooks call below, while the inner one is
    // the object under test.
    SavedFloorHooks outer;
    InstallFloorHooks();
    // These are copies, not references, so the reset inside the block cannot change what the
    // records are compared with.
    const FoundationHooks foundation = FoundationHooks_Get();
    const ScriptHooks script = ScriptHooks_Get();
    const ObjectsHooks objects = ObjectsHooks_Get();
    const SystemHooks system = SystemHooks_Get();
    const DataHooks data = DataHooks_Get();
    const FilesHooks files = FilesHooks_Get();
    const DrawHooks draw = DrawHooks_Get();
    const NetHooks net = NetHooks_Get();
    const RollbackHooks rollback = RollbackHooks_Get();
    {
        SavedFloorHooks saved;
        ResetEveryFloorsHooks();
    }
    EXPECT_TRUE(SameHooks(foundation, FoundationHooks_Get()));
    EXPECT_TRUE(SameHooks(script, ScriptHooks_Get()));
    EXPECT_TRUE(SameHooks(objects, ObjectsHooks_Get()));
    EXPECT_TRUE(SameHooks(system, SystemHooks_Get()));
    EXPECT_TRUE(SameHooks(data, DataHooks_Get()));
    EXPECT_TRUE(SameHooks(files, FilesHooks_Get()));
    EXPECT_TRUE(SameHooks(draw, DrawHooks_Get()));
    EXPECT_TRUE(SameHooks(net, NetHooks_Get()));
    EXPECT_TRUE(SameHooks(rollback, RollbackHooks_Get()));
}

} // namespace
