#pragma once

#include <cstdint>

// The input recorder of the input-playback built-ins: records the published keyboard and mouse
// state frame by frame into a buffer, saves it compressed into the save area with the random
// generator's state, and plays a saved recording back over the live input, so that a run of a game
// repeats. Refusals and failures print a line on the output console and leave the recorder as it
// was; nothing reaches the script.

// What a recording holds: bit 0 mouse device 0, bit 1 all ten mouse devices (bit 1 wins), bit 2
// the keyboard.
constexpr int32_t RECORD_MOUSE = 0x1;
constexpr int32_t RECORD_ALL_MICE = 0x2;
constexpr int32_t RECORD_KEYBOARD = 0x4;

constexpr int32_t kRecorderVersion = 20817;

void InputRecorder_StartRecording(int32_t flags);
void InputRecorder_Save(const char* fileName);
void InputRecorder_Load(const char* fileName);
// The load after the file was read: takes over the bytes (a memory-manager block); `fileName` is
// for the messages.
void InputRecorder_LoadBytes(uint8_t* bytes, int32_t size, const char* fileName);
void InputRecorder_StartPlayback();
// Called by the input update after the window poll, the gamepads and the virtual keys.
void InputRecorder_RecordFrame();
void InputRecorder_PlayFrame();

bool InputRecorder_IsRecording();
bool InputRecorder_IsPlaying();
int32_t InputRecorder_FrameCount();

// The recorder's buffers are in the buffer table, which empties when the package goes.
void InputRecorder_PackageGone();
