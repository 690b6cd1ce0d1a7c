/*
 * Records from capture devices using two engine tables: the devices found by the last count and
 * the open recordings. A script's device index points into the first, which Audio_EnumRecorders
 * fills, while the recorder id returned by Audio_StartRecording is a slot in the second.
 * Audio_DeliverRecordings then polls the open recordings and moves the waiting samples into new
 * buffers, each posted with an event. Audio_StopRecording empties a slot without shifting the
 * others, so the remaining recorder ids stay valid.
 */
#include "audio/audio_recording.h"

#include <algorithm>
#include <cstring>

#include "audio/al/al_calls.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/text/async_maps.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"

namespace {

constexpr int32_t kRecordingRate = 16000;
// Capacity asked of the capture device, in samples: 32000 at 16000 Hz holds two seconds of sound
// between deliveries.
constexpr int32_t kRecordingSamples = 32000;

// Returns null for an index outside the table, a null entry or a device without a name, so callers
// need one test before they use the entry.
const SRecordingDevice* RecorderEntry(int32_t device) {
    const std::vector<SRecordingDevice*>& table = Audio_Engine().recorders;
    if (device < 0 || device >= static_cast<int32_t>(table.size())) return nullptr;
    const SRecordingDevice* entry = table[static_cast<size_t>(device)];
    return entry != nullptr && !entry->name.empty() ? entry : nullptr;
}

} // namespace

int32_t Audio_EnumRecorders() {
    std::vector<SRecordingDevice*>& table = Audio_Engine().recorders;
    for (SRecordingDevice* device : table) delete device;
    table.clear();
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The list is a run of zero-terminated names closed by an empty one. Stepping by the length
    // plus one lands on the next name: "Mic", "Line", "" gives two devices. A null list gives
    // none.
    for (const char* name = list; name != nullptr && *name != '\0'; name += std::strlen(name) + 1)
        table.push_back(new SRecordingDevice{name});
    return static_cast<int32_t>(table.size());
}

int32_t Audio_GetRecorderInfo(int32_t device) {
    const int32_t count = static_cast<int32_t>(Audio_Engine().recorders.size());
    if (device < 0 || device > count) {
        OutputConsole->Output("audio_get_recorder_info: device %d not available\n", device);
        return -1;
    }
    const SRecordingDevice* entry = RecorderEntry(device);
    if (entry == nullptr) {
        OutputConsole->Output("audio_get_recorder_info: device %d no longer attached\n", device);
        return -1;
    }
    // An entry is a key, a number and a string; the string is null where the number is the value.
    return CreateDsMap(5, "name", 0.0, entry->name.c_str(), "index", static_cast<double>(device), nullptr,
                       "data_format", 4.0, nullptr, "sample_rate", static_cast<double>(kRecordingRate), nullptr,
                       "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t device) {
    AudioEngine& engine = Audio_Engine();
    const int32_t count = static_cast<int32_t>(engine.recorders.size());
    if (device < 0 || device > count) {
        OutputConsole->Output("audio_start_recording: device %d out of range\n", device);
        return -1;
    }
    const SRecordingDevice* entry = RecorderEntry(device);
    if (entry == nullptr) {
        OutputConsole->Output("audio_start_recording: device %d not available\n", device);
        return -1;
    }
    std::vector<SRecordingInfo*>& table = engine.recordings;
    // A device takes one recording at a time. The comparison is by name, because indices belong to
    // the last count and may have changed since the recording began.
    for (const SRecordingInfo* recording : table) {
        if (recording != nullptr && recording->recording && recording->deviceName == entry->name) {
            OutputConsole->Output("audio_start_recording: device %d already recording\n", device);
            return -1;
        }
    }
    // Reuses the first empty slot or adds one at the end. The slot number is taken before
    // push_back, which can invalidate the iterator. If opening the device fails, the slot stays
    // null and a later start can take it.
    auto free = std::find(table.begin(), table.end(), nullptr);
    const size_t slot = static_cast<size_t>(free - table.begin());
    if (free == table.end()) table.push_back(nullptr);
    ALCdevice_struct* capture = alcCaptureOpenDevice(entry->name.c_str(), kRecordingRate, AL_FORMAT_MONO16, kRecordingSamples);
    Audio_CheckError("alcCaptureOpenDevice");
    if (capture == nullptr) {
        OutputConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", entry->name.c_str());
        return -1;
    }
    auto* recording = new SRecordingInfo();
    recording->sampleRate = kRecordingRate;
    recording->format = AL_FORMAT_MONO16;
    // The name is copied, not pointed to: the next Audio_EnumRecorders deletes the device entries.
    recording->deviceName = entry->name;
    recording->device = capture;
    table[slot] = recording;
    alcCaptureStart(capture);
    Audio_CheckError("alcCaptureStart");
    recording->recording = true;
    return static_cast<int32_t>(slot);
}

int32_t Audio_StopRecording(int32_t recorder) {
    std::vector<SRecordingInfo*>& table = Audio_Engine().recordings;
    SRecordingInfo* recording =
        recorder >= 0 && recorder < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(recorder)] : nullptr;
    if (recording == nullptr || !recording->recording) {
        OutputConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
        return -1;
    }
    // Capture ends and the device closes before the record that holds its handle is deleted. The
    // slot becomes null instead of being erased, which keeps the other recorder ids.
    alcCaptureStop(recording->device);
    alcCaptureCloseDevice(recording->device);
    delete recording;
    table[static_cast<size_t>(recorder)] = nullptr;
    return 0;
}

bool Audio_RecordingReady(int32_t samples, int32_t rate) {
    // A rate of zero or less is refused before the division. At 16000 Hz, 1600 samples are exactly
    // 0.1 s and not enough; 1601 are.
    return rate > 0 && static_cast<double>(samples) / static_cast<double>(rate) > 0.1;
}

void Audio_DeliverRecordings() {
    const std::vector<SRecordingInfo*>& table = Audio_Engine().recordings;
    for (size_t slot = 0; slot < table.size(); ++slot) {
        SRecordingInfo* recording = table[slot];
        if (recording == nullptr || !recording->recording) continue;
        int32_t waiting = 0;
        // Asks how many samples wait without taking them, so a recording that is not ready yet
        // keeps them for a later tick.
        alcGetIntegerv(recording->device, ALC_CAPTURE_SAMPLES, 1, &waiting);
        if (!Audio_RecordingReady(waiting, recording->sampleRate)) continue;
        // A 16-bit mono sample takes two bytes: 1601 waiting samples need 3202 bytes. The capture
        // call below counts in samples, the buffer and data_len in bytes.
        const int32_t bytes = 2 * waiting;
        const int32_t index = Buffer_Create(bytes, BUFFER_FAST, 0);
        IBuffer* buffer = Buffer_Get(index);
        if (buffer == nullptr) continue;
        alcCaptureSamples(recording->device, buffer->data, waiting);
        buffer->usedSize = std::min(bytes, buffer->size);
        // The event's channel_index is the slot, the same number Audio_StartRecording returned as
        // the recorder id.
        const int32_t map = CreateDsMap(3, "buffer_id", static_cast<double>(index), nullptr, "channel_index",
                                        static_cast<double>(slot), nullptr, "data_len", static_cast<double>(bytes), nullptr);
        QueueAsyncEventWithBuffer(map, index, ASYNC_AUDIO_RECORDING);
    }
}

void Audio_StopRecordings() {
    AudioEngine& engine = Audio_Engine();
    // Audio_StopRecording sets the slot to null but does not resize the table, so the loop can
    // index it while recordings stop.
    for (size_t slot = 0; slot < engine.recordings.size(); ++slot)
        if (engine.recordings[slot] != nullptr) Audio_StopRecording(static_cast<int32_t>(slot));
    // A recording that has stopped keeps no slot; those left are gone with their table.
    for (SRecordingInfo* recording : engine.recordings) delete recording;
    engine.recordings.clear();
    for (SRecordingDevice* device : engine.recorders) delete device;
    engine.recorders.clear();
}
