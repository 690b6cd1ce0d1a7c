/*
 * Saves the published key state as fixed-size raw records and loads it back, one record per call.
 * IO_OpenFrameFile sets the shared mode in Input().legacy, which the write and read functions test
 * first, so each does nothing in the wrong mode or with no file open. Encoding and decoding walk
 * the same field list, which keeps the two layouts identical.
 */
#include "system/input/legacy_frame_file.h"

#include <cstring>

#include "system/input/input_state.h"

namespace {

// The fields of the record in order; each is copied whole, in the host's (little-endian) order.
template <typename Visit>
void ForEachField(PublishedKeyState& p, Visit visit) {
    // The order of these visits is the file layout, so moving, adding or resizing a field makes
    // existing recordings misread. The sizes must add up to kFrameRecordBytes, the size of the
    // buffers that IO_WriteFrameRecord and IO_ReadFrameRecord pass in.
    visit(&p.lastChar, sizeof p.lastChar);
    visit(p.text, sizeof p.text);
    visit(&p.lastKey, sizeof p.lastKey);
    visit(&p.currentKey, sizeof p.currentKey);
    visit(p.keyDown, sizeof p.keyDown);
    visit(p.keyReleased, sizeof p.keyReleased);
    visit(p.keyPressed, sizeof p.keyPressed);
    visit(p.lastButton, sizeof p.lastButton);
    visit(p.button, sizeof p.button);
    visit(p.buttonDown, sizeof p.buttonDown);
    visit(p.buttonReleased, sizeof p.buttonReleased);
    visit(p.buttonPressed, sizeof p.buttonPressed);
    visit(p.wheelUp, sizeof p.wheelUp);
    visit(p.wheelDown, sizeof p.wheelDown);
    visit(p.cursorScreen, sizeof p.cursorScreen);
    visit(&p.mouseX, sizeof p.mouseX);
    visit(&p.mouseY, sizeof p.mouseY);
}

LegacyFrameFile& File() { return Input().legacy; }

} // namespace

void IO_OpenFrameFile(const char* name, bool record, bool playback) {
    if (!record && !playback) return;
    IO_CloseFrameFile();
    if (name == nullptr) return;
    // Playback wins when both modes are asked for. Recording with "w+b" empties a file that
    // already exists.
    std::FILE* file = std::fopen(name, playback ? "rb" : "w+b");
    if (file == nullptr) return;
    std::setvbuf(file, nullptr, _IONBF, 0);
    File().file = file;
    File().playing = playback;
    File().recording = !playback;
}

void IO_CloseFrameFile() {
    if (File().file != nullptr) std::fclose(File().file);
    // Resetting the whole struct drops the mode flags along with the closed handle, so no later
    // call can use it.
    File() = LegacyFrameFile{};
}

bool IO_FrameFileRecording() { return File().recording && File().file != nullptr; }
bool IO_FrameFilePlaying() { return File().playing && File().file != nullptr; }

void IO_EncodeFrameRecord(uint8_t* record) {
    size_t at = 0;
    ForEachField(InputSnapshot_Get().keys, [&](const void* field, size_t bytes) {
        std::memcpy(record + at, field, bytes);
        at += bytes;
    });
}

void IO_DecodeFrameRecord(const uint8_t* record) {
    size_t at = 0;
    ForEachField(InputSnapshot_Get().keys, [&](void* field, size_t bytes) {
        std::memcpy(field, record + at, bytes);
        at += bytes;
    });
}

void IO_WriteFrameRecord() {
    if (!IO_FrameFileRecording()) return;
    uint8_t record[kFrameRecordBytes];
    IO_EncodeFrameRecord(record);
    std::fwrite(record, 1, sizeof record, File().file);
    std::fflush(File().file);
}

// A record cut short at the end of the file is not read either: the state stays as the update
// cleared it, as it does once the file is at its end.
void IO_ReadFrameRecord() {
    if (!IO_FrameFilePlaying()) return;
    uint8_t record[kFrameRecordBytes];
    if (std::fread(record, 1, sizeof record, File().file) != sizeof record) return;
    IO_DecodeFrameRecord(record);
}
