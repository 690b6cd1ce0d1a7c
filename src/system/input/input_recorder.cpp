/*
 * Writes the published mouse and key state into a growing buffer one frame at a time, stores that
 * buffer compressed, and later reads the same values back over the live state. Recording goes from
 * InputRecorder_StartRecording through one InputRecorder_RecordFrame a frame to
 * InputRecorder_Save; playback goes from a load through InputRecorder_StartPlayback to one
 * InputRecorder_PlayFrame a frame. Both directions walk the state through ForEachFrameValue, which
 * keeps the written and the read order the same. They share one record in Input(), whose flags and
 * frameCount are overwritten by a new recording and by a load.
 */
#include "system/input/input_recorder.h"

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/text/async_maps.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/random_well512.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"
#include "system/input/input_state.h"

namespace {

// Playback ends once fewer than this many bytes are left to read.
constexpr int32_t kPlaybackTail = 16;

InputRecorder& R() { return Input().recorder; }

void WriteS32(IBuffer* buffer, int32_t value) { buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, value)); }
void WriteU32(IBuffer* buffer, uint32_t value) { buffer->Write(BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, value)); }

// The kind says which field of the value holds the number, so it is checked before a field is
// read. The 64-bit result has room for the full range of both s32 and u32, and the two wrappers
// below narrow it.
int64_t ReadInt(IBuffer* buffer, int32_t type) {
    RValue value{};
    buffer->Read(type, &value);
    switch (RValue_Kind(&value)) {
    case KIND_INT32: return value.i32;
    case KIND_INT64: return value.i64;
    default: return static_cast<int64_t>(value.real); // a read past the end gives -3
    }
}

int32_t ReadS32(IBuffer* buffer) { return static_cast<int32_t>(ReadInt(buffer, BUFFER_S32)); }
uint32_t ReadU32(IBuffer* buffer) { return static_cast<uint32_t>(ReadInt(buffer, BUFFER_U32)); }

// The mouse devices a recording holds: [0, count).
int32_t RecordedDevices(int32_t flags) {
    // The all-mice bit is tested first, so flags 3 give ten devices rather than one; flags 1 give
    // one and flags 4, the keyboard alone, give none.
    if ((flags & RECORD_ALL_MICE) != 0) return kMouseDevices;
    return (flags & RECORD_MOUSE) != 0 ? 1 : 0;
}

// One frame's values in the recorded order, each as an s32: `visit` writes it out or reads it in.
template <typename Visit>
void ForEachFrameValue(PublishedKeyState& p, int32_t flags, Visit visit) {
    // `visit` needs an int32_t it can change, so a flag byte goes through a widened copy. Any
    // nonzero value comes back as 1.
    auto flag = [&](uint8_t& byte) {
        int32_t value = byte;
        visit(value);
        byte = static_cast<uint8_t>(value != 0);
    };
    // The order of these visits is the file format: changing it makes saved recordings read
    // wrongly unless kRecorderVersion changes too. Each value takes 4 bytes, so one mouse device
    // adds 4 * (6 + 3 * kMouseButtons) bytes to a frame.
    for (int32_t d = 0; d < RecordedDevices(flags); ++d) {
        visit(p.deviceX[d]);
        visit(p.deviceY[d]);
        visit(p.lastButton[d]);
        visit(p.button[d]);
        for (int32_t b = 0; b < kMouseButtons; ++b) {
            int32_t slot = d * kMouseButtons + b;
            flag(p.buttonDown[slot]);
            flag(p.buttonReleased[slot]);
            flag(p.buttonPressed[slot]);
        }
        flag(p.wheelUp[d]);
        flag(p.wheelDown[d]);
    }
    if ((flags & RECORD_KEYBOARD) == 0) return;
    visit(p.lastKey);
    visit(p.currentKey);
    for (int32_t k = 0; k < kKeyCount; ++k) {
        flag(p.keyDown[k]);
        flag(p.keyReleased[k]);
        flag(p.keyPressed[k]);
    }
    for (uint8_t& any : p.anyKeyFlags) flag(any);
}

void PostPlaybackStopped() {
    int32_t map = CreateDsMap(1, "type", 0.0, "ReplayPlaybackStopped");
    QueueAsyncEvent(map, ASYNC_SYSTEM_EVENT);
}

} // namespace

// Writes the header that InputRecorder_LoadBytes reads back in the same order: version, random
// state, reserved word, frame count, flags, name. The frames follow it directly.
void InputRecorder_StartRecording(int32_t flags) {
    InputRecorder& r = R();
    if (r.playing) return OutputConsole->Output("Input already playing back, can't record\n");
    if (r.recording) return OutputConsole->Output("Input already recording, can't record\n");
    // A buffer is still set when the last save failed; refusing here keeps that recording from
    // being lost.
    if (r.recordBuffer != -1) return OutputConsole->Output("Record buffer already set, can't record\n");
    int32_t index = Buffer_Create(1024, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return;
    r.recordBuffer = index;
    r.recording = true;
    r.flags = flags;
    // The generator's state at the start is stored so that playback draws the same random numbers.
    RandomState random;
    Random_GetState(&random);
    WriteS32(buffer, kRecorderVersion);
    WriteU32(buffer, random.seed);
    WriteU32(buffer, random.index);
    for (uint32_t word : random.state) WriteU32(buffer, word);
    WriteS32(buffer, r.reserved);
    // The frame count is not known yet: a 0 holds its place and InputRecorder_Save writes the real
    // number over it. The offset comes to 16 bytes (version, seed, index, reserved) plus 4 for
    // each state word.
    r.frameCountOffset = buffer->position;
    WriteS32(buffer, 0);
    WriteS32(buffer, r.flags);
    buffer->WriteString(r.name.c_str());
    r.frameCount = 0;
}

void InputRecorder_RecordFrame() {
    InputRecorder& r = R();
    if (!r.recording) return OutputConsole->Output("Not recording, can't record frame\n");
    IBuffer* buffer = Buffer_Get(r.recordBuffer);
    if (buffer == nullptr) return OutputConsole->Output("Unable to find RecordBuffer, can't record frame\n");
    // Counted only once the buffer is found, so the count matches the frames written.
    ++r.frameCount;
    ForEachFrameValue(InputSnapshot_Get().keys, r.flags, [&](int32_t& value) { WriteS32(buffer, value); });
}

void InputRecorder_Save(const char* fileName) {
    InputRecorder& r = R();
    // Recording stops before anything can fail, so no frame is appended after a save was tried.
    r.recording = false;
    IBuffer* buffer = Buffer_Get(r.recordBuffer);
    if (buffer == nullptr) return OutputConsole->Output("Unable to find RecordBuffer, can't save recording\n");
    // Goes back to fill in the frame count, then to the end again, whose offset is the length to
    // compress.
    buffer->Seek(BUFFER_SEEK_START, r.frameCountOffset);
    WriteS32(buffer, r.frameCount);
    int32_t end = buffer->Seek(BUFFER_SEEK_END, 0);
    int32_t compressedSize = 0;
    uint8_t* compressed = buffer->Compress(0, end, &compressedSize);
    if (compressed == nullptr) return OutputConsole->Output("Unable to Compress buffer\n");
    bool written = WriteSaveAreaFile(fileName, compressed, compressedSize);
    MemoryManager_Free(compressed);
    // A recording whose file could not be written is kept, so that it can be saved under another
    // name.
    if (!written) return OutputConsole->Output("Unable to write input recording %s\n", fileName);
    // Only a written recording gives up its buffer; the -1 lets InputRecorder_StartRecording run
    // again.
    Buffer_Free(r.recordBuffer);
    r.recordBuffer = -1;
}

void InputRecorder_Load(const char* fileName) {
    int32_t size = 0;
    uint8_t* bytes = LoadBundleFile(fileName, &size);
    // The bundle is asked first, so a recording shipped with the game wins over one of the same
    // name in the save area.
    if (bytes == nullptr) bytes = LoadSaveAreaFile(fileName, &size);
    if (bytes == nullptr) return OutputConsole->Output("Unable to load file unable to playback input %s\n", fileName);
    InputRecorder_LoadBytes(bytes, size, fileName);
}

// The compressed bytes are only needed until they are inflated: they do not stay behind in the
// buffer table. The inflated recording stays there after playback, as every loaded one does.
void InputRecorder_LoadBytes(uint8_t* bytes, int32_t size, const char* fileName) {
    InputRecorder& r = R();
    int32_t compressedIndex = Buffer_CreateFromMemory(bytes, size, true, BUFFER_FIXED, 1);
    IBuffer* compressed = Buffer_Get(compressedIndex);
    if (compressed == nullptr) {
        // No buffer took the block over, so it is still this function's to free.
        MemoryManager_Free(bytes);
        return;
    }
    int32_t dataSize = 0;
    uint8_t* data = compressed->Decompress(&dataSize);
    Buffer_Free(compressedIndex);
    r.playBuffer = data != nullptr ? Buffer_CreateFromMemory(data, dataSize, true, BUFFER_FIXED, 1) : -1;
    IBuffer* play = Buffer_Get(r.playBuffer);
    if (play == nullptr) {
        MemoryManager_Free(data);
        r.playBuffer = -1;
        return OutputConsole->Output("Unable to load file unable to playback input %s\n", fileName);
    }
    int32_t version = ReadS32(play);
    // Checked before the random state is applied, so a recording of another version leaves the
    // generator alone.
    if (version != kRecorderVersion)
        return OutputConsole->Output("Version mismatch in input playback %d to %d \n", version, kRecorderVersion);
    RandomState random;
    random.seed = ReadU32(play);
    random.index = ReadU32(play); // the generator keeps it among its words
    for (uint32_t& word : random.state) word = ReadU32(play);
    // The generator is set at the load, not at the start of playback: numbers drawn between the
    // two calls move it on, and the run then no longer repeats.
    Random_SetState(&random);
    ReadS32(play); // reserved
    r.frameCount = ReadS32(play);
    r.flags = ReadS32(play);
    // After the name the read position stands on the first frame, where InputRecorder_PlayFrame
    // goes on.
    char* name = play->ReadString();
    r.name = name != nullptr ? name : "";
    MemoryManager_Free(name);
    r.dataSize = dataSize;
    OutputConsole->Output("Found input playback of %d frames \n", r.frameCount);
}

// Only sets the flag; a missing play buffer is reported by InputRecorder_PlayFrame.
void InputRecorder_StartPlayback() {
    InputRecorder& r = R();
    if (r.playing) return OutputConsole->Output("Input already playing back\n");
    if (r.recording) return OutputConsole->Output("Input already recording, can't playback\n");
    r.playing = true;
}

void InputRecorder_PlayFrame() {
    InputRecorder& r = R();
    if (r.recording) return OutputConsole->Output("Recording, can't playback frame\n");
    IBuffer* play = Buffer_Get(r.playBuffer);
    if (play == nullptr) return OutputConsole->Output("Unable to find PlayBuffer, can't playback frame\n");
    // The bytes left decide the end, not frameCount. With a dataSize of 5000, playback stops at
    // the first frame that would start at 4984 or later; that frame keeps its live input.
    if (play->position >= r.dataSize - kPlaybackTail) {
        OutputConsole->Output("Ending playback as we have reached the end of the buffer %d\n", r.dataSize);
        r.playing = false;
        PostPlaybackStopped();
        return;
    }
    // The flags came from the file, so as many values are read as were written for each frame.
    ForEachFrameValue(InputSnapshot_Get().keys, r.flags, [&](int32_t& value) { value = ReadS32(play); });
}

bool InputRecorder_IsRecording() { return R().recording; }
bool InputRecorder_IsPlaying() { return R().playing; }
int32_t InputRecorder_FrameCount() { return R().frameCount; }

// Drops the indices without freeing them; an old recordBuffer index left here would make the next
// recording be refused.
void InputRecorder_PackageGone() { R() = InputRecorder{}; }
