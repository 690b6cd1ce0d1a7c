#pragma once

#include <cstdint>
#include <string>

struct ALCdevice_struct;

// Recording: 16-bit mono samples at 16,000 Hz from a capture device, handed to the game each tick
// in a new buffer with an asynchronous event (subtype 73) once more than a tenth of a second waits.

// One capture device of the last count.
struct SRecordingDevice {
    std::string name;
};

// One open recording; its slot is the recorder id.
struct SRecordingInfo {
    int32_t sampleRate = 16000;
    int32_t format = 0x1101;
    std::string deviceName;
    bool recording = false;
    ALCdevice_struct* device = nullptr;
};

// audio_get_recorder_count: the device table made again from the capture-device list.
int32_t Audio_EnumRecorders();
// audio_get_recorder_info: a new ds_map describing a device of the last count, or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
// audio_start_recording: the recorder id of a new recording on a device of the last count, or -1.
int32_t Audio_StartRecording(int32_t device);
// audio_stop_recording: 0, or -1 (and a line) when the recorder is not recording.
int32_t Audio_StopRecording(int32_t recorder);
// Whether `samples` waiting at `rate` are worth an event: more than 0.1 s.
bool Audio_RecordingReady(int32_t samples, int32_t rate);
// The tick's step: every recording with enough samples waiting posts them.
void Audio_DeliverRecordings();
// The package goes: every recording stops and the device table empties.
void Audio_StopRecordings();
