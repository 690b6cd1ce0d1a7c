/*
 * Runs a frame's input in a fixed order: old edges go first because the poll only adds key and
 * button edges, and the recorder comes after the live sources so that it stores, or overrides,
 * their combined result.
 */
#include "system/input/input_update.h"

#include <cstring>

#include "system/input/gamepad_devices.h"
#include "system/input/input_recorder.h"
#include "system/input/input_state.h"
#include "system/input/legacy_frame_file.h"
#include "system/input/virtual_keys.h"
#include "system/window/main_window.h"

void IO_Update() {
    IO_ClearPublishedEdges();
    if (IO_FrameFilePlaying()) {
        IO_ReadFrameRecord();
    } else {
        IO_PollWin32();
        GamePad_Poll();
        IO_UpdateVirtualKeys();
        if (InputRecorder_IsRecording())
            InputRecorder_RecordFrame();
        else if (InputRecorder_IsPlaying())
            InputRecorder_PlayFrame();
    }
    // Comes after both branches, so it sees the frame's final state.
    IO_WriteFrameRecord();
    InputSnapshot_Get().windowVisible = Window_IsVisible();
}

void IO_Init(const char* frameFile, bool record, bool playback) {
    // IO_Clear leaves the pointer blocks alone, so the previous one is zeroed here.
    std::memset(&PreviousPointers(), 0, sizeof(PointerBlock));
    IO_Clear();
    IO_ResetKeyMap();
    IO_OpenFrameFile(frameFile, record, playback);
    IO_AllocVirtualKeys();
}

void IO_Shutdown() {
    IO_CloseFrameFile();
    IO_FreeVirtualKeys();
}
