/*
 * Gives scripts small ids for files held in memory as MemFile objects, with separate tables for
 * binary and text files in g_FilesState. Opening by name needs a resolved path and a closed slot,
 * and the slot is marked open only once its MemFile exists, so a failed open leaves the id free.
 * Reads and writes then pass through OpenBinary or TextFor, which check the id and report misuse
 * before the file is touched. Closing gives up the MemFile and the slot's strings and frees the
 * id.
 */
#include "files/file_slots.h"

#include <cstdio>
#include <cstring>

#include "data/buffer/mem_file.h"
#include "files/create_parent_directory.h"
#include "files/files_state.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/files/file_system.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr const char* kTooManyFiles = "Cannot open another file (maximum exceeded).";
constexpr const char* kFromString = "FileFromString";

FilesState& S() { return g_FilesState; }

// The slot owns its string. The old one is freed before the new one is copied, so text must not
// point into the slot's own string; null just empties the slot.
void SetText(char** slot, const char* text) {
    MemoryManager_Free(*slot);
    *slot = text != nullptr ? String_Duplicate(text) : nullptr;
}

// The path a name resolves to: the save area's when the file is there, else the bundle's when it
// is there, else (when `saveWhenNowhere`) the save area's; "" when none.
void ResolveExisting(const char* name, char* out, bool saveWhenNowhere) {
    // Set first, so that "" is the answer when no branch below runs.
    out[0] = '\0';
    if (SaveFileExists(name)) {
        ResolveSavePath(out, kResolvedPathBytes, name);
    } else if (BundleFileExists(name)) {
        ResolveBundlePath(out, kResolvedPathBytes, name);
    } else if (saveWhenNowhere) {
        ResolveSavePath(out, kResolvedPathBytes, name);
    }
}

// The first closed slot of a table, or the report and -1.
template <typename State>
int32_t FreeSlot(const State (&states)[kFileSlotCount], State closed) {
    // Starts at 1 because 0 is never handed out, which leaves room for 31 open files in each
    // table.
    for (int32_t id = 1; id < kFileSlotCount; ++id)
        if (states[id] == closed) return id;
    ReportRuntimeError("%s", kTooManyFiles);
    return -1;
}

// The head every open shares: the path the name resolved to kept in the slot, the folder made
// first for a write, and the file opened under the script's name (reading takes the save area's
// copy before the bundle's, and a written file is stored into the save area); null when the name
// resolved to nothing or the file would not open. A folder is no file to write: the open would
// hand out a slot whose text could never be stored (".", the save folder itself, took one).
MemFile* OpenSlot(char** path, const char* name, const char* resolved, const char* mode, bool writing) {
    // The path stays in the slot even when the open fails; the next open that takes this slot
    // frees and replaces it.
    SetText(path, resolved);
    if (resolved[0] == '\0' || (writing && DirectoryExists(resolved))) return nullptr;
    if (writing) CreateParentDirectory(resolved);
    return MemFile_Open(name, mode);
}

// False, with the line printed, when a text file's name resolved to nothing.
bool Resolved(const char* name, const char* resolved) {
    if (resolved[0] != '\0') return true;
    OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return false;
}

// Tests the range before the open mark, so an id outside the table never indexes it. The report is
// made here, and callers only have to stop on null.
BinaryFileSlot* OpenBinary(int32_t id, const char* message) {
    if (id <= 0 || id >= kFileSlotCount || S().binaryOpen[id] == 0) {
        ReportRuntimeError("%s", message);
        return nullptr;
    }
    return &S().binary[id];
}

// Wants the exact state, so a reader given a file open for writing gets the same report as for a
// closed id.
MemFile* TextFor(int32_t id, int32_t state) {
    if (id <= 0 || id >= kFileSlotCount || S().textState[id] != state) {
        ReportRuntimeError("%s", state == TEXT_FILE_READING ? "File is not opened for reading." : "File not opened for writing.");
        return nullptr;
    }
    return S().text[id].file;
}

// Any mode but 0 and 1 opens as "rw", yet the slot keeps the number as given. A file opened with
// mode 7 can therefore be positioned and measured, but neither the byte read nor the byte write
// accepts it.
const char* BinaryOpenMode(int32_t mode) { return mode == 0 ? "rb" : mode == 1 ? "wb" : "rw"; }

// Leaves the open mark alone, so both callers clear binaryOpen themselves.
void CloseBinarySlot(BinaryFileSlot* slot) {
    MemFile_Close(slot->file);
    slot->file = nullptr;
    SetText(&slot->path, nullptr);
    SetText(&slot->name, nullptr);
}

int32_t OpenText(const char* name, const char* resolved, const char* mode, int32_t state) {
    // The braces turn the enumerator into an int32_t, so that both arguments give FreeSlot the
    // same State type.
    int32_t id = FreeSlot(S().textState, int32_t{TEXT_FILE_CLOSED});
    if (id < 0) return -1;
    TextFileSlot& slot = S().text[id];
    slot.file = OpenSlot(&slot.path, name, resolved, mode, state == TEXT_FILE_WRITING);
    if (slot.file == nullptr) {
        OutputConsole->Output("ERROR!!! :: Failed to open file: %s\n", resolved);
        return -1;
    }
    // Set last, since the failure return above relies on the slot still being marked closed.
    S().textState[id] = state;
    return id;
}

} // namespace

int32_t FileBin_Open(const char* name, int32_t mode) {
    int32_t id = FreeSlot(S().binaryOpen, uint8_t{0});
    if (id < 0) return -1;
    BinaryFileSlot& slot = S().binary[id];
    char resolved[kResolvedPathBytes];
    // A name found in neither area still gets a save-area path here, which lets a writing mode
    // create the file.
    ResolveExisting(name, resolved, true);
    MemFile* file = OpenSlot(&slot.path, name, resolved, BinaryOpenMode(mode), mode != 0);
    if (file == nullptr) {
        OutputConsole->Output("Error opening binary file %s\n", name);
        return -1;
    }
    slot.file = file;
    slot.mode = mode;
    // Kept because FileBin_Rewrite opens the file again by this name, not by the resolved path.
    SetText(&slot.name, name);
    S().binaryOpen[id] = 1;
    return id;
}

void FileBin_Rewrite(int32_t id) {
    BinaryFileSlot* slot = OpenBinary(id, "Trying to rewrite unopened file.");
    if (slot == nullptr) return;
    // The old MemFile is closed before the same name is opened empty, and the id and path stay as
    // they were. The mode becomes 1 below, so even a file first opened with mode 2 refuses byte
    // reads from then on.
    MemFile_Close(slot->file);
    slot->file = MemFile_Open(slot->name, "wb+");
    MemFile_Seek(slot->file, 0, 0);
    slot->mode = 1;
}

void FileBin_Close(int32_t id) {
    BinaryFileSlot* slot = OpenBinary(id, "Trying to close unopened file.");
    if (slot == nullptr) return;
    CloseBinarySlot(slot);
    S().binaryOpen[id] = 0;
}

int32_t FileBin_Position(int32_t id) {
    BinaryFileSlot* slot = OpenBinary(id, "File is not opened.");
    return slot != nullptr ? MemFile_Tell(slot->file) : -1;
}

int32_t FileBin_Size(int32_t id) {
    BinaryFileSlot* slot = OpenBinary(id, "File is not opened.");
    return slot != nullptr ? MemFile_Size(slot->file) : -1;
}

void FileBin_Seek(int32_t id, int32_t position) {
    if (BinaryFileSlot* slot = OpenBinary(id, "File is not opened.")) MemFile_Seek(slot->file, position, 0);
}

int32_t FileBin_ReadByte(int32_t id) {
    BinaryFileSlot* slot = OpenBinary(id, "File is not opened.");
    if (slot == nullptr) return 0;
    if ((slot->mode == 0 || slot->mode == 2) && !MemFile_AtEnd(slot->file)) return MemFile_ReadByte(slot->file);
    ReportRuntimeError("Error reading byte.");
    return 0;
}

void FileBin_WriteByte(int32_t id, int32_t value) {
    BinaryFileSlot* slot = OpenBinary(id, "File is not opened.");
    if (slot == nullptr || (slot->mode != 1 && slot->mode != 2)) return;
    // Keeps the value modulo 256: 300 is written as 44 and -1 as 255.
    auto byte = static_cast<uint8_t>(value);
    MemFile_Write(&byte, 1, 1, slot->file);
}

void CloseBinaryFileSlots() {
    for (int32_t id = 0; id < kFileSlotCount; ++id) {
        BinaryFileSlot& slot = S().binary[id];
        if (slot.file != nullptr) CloseBinarySlot(&slot);
        // Done for closed slots as well, since a failed open can leave a path behind.
        SetText(&slot.path, nullptr);
        SetText(&slot.name, nullptr);
        S().binaryOpen[id] = 0;
    }
}

int32_t FileText_OpenRead(const char* name) {
    char resolved[kResolvedPathBytes];
    // With false, a file in neither area leaves an empty path, so the open ends at Resolved before
    // any slot is taken.
    ResolveExisting(name, resolved, false);
    return Resolved(name, resolved) ? OpenText(name, resolved, "rt", TEXT_FILE_READING) : -1;
}

int32_t FileText_OpenWrite(const char* name) {
    char resolved[kResolvedPathBytes];
    // Looks at the save area alone, so a bundle file of the same name plays no part in a write.
    ResolveSavePath(resolved, sizeof resolved, name);
    return Resolved(name, resolved) ? OpenText(name, resolved, "w", TEXT_FILE_WRITING) : -1;
}

int32_t FileText_OpenAppend(const char* name) {
    char resolved[kResolvedPathBytes];
    ResolveSavePath(resolved, sizeof resolved, name);
    if (!Resolved(name, resolved)) return -1;
    // A file the game shipped becomes the game's own saved copy before anything is added to it.
    if (!SaveFileExists(name) && BundleFileExists(name)) {
        int32_t length = 0;
        // If the shipped file cannot be loaded, no copy is made and the append open still goes
        // ahead.
        if (uint8_t* bytes = LoadBundleFile(name, &length)) {
            WriteSaveAreaFile(name, bytes, length);
            MemoryManager_Free(bytes);
        }
    }
    return OpenText(name, resolved, "a+", TEXT_FILE_WRITING);
}

int32_t FileText_OpenFromString(const char* text) {
    int32_t id = FreeSlot(S().textState, int32_t{TEXT_FILE_CLOSED});
    if (id < 0) return -1;
    TextFileSlot& slot = S().text[id];
    // A copy of the marker text, so closing can free this path like any other.
    SetText(&slot.path, kFromString);
    // The length leaves out the terminating null. The text must not be null, as strlen reads it at
    // once.
    slot.file = MemFile_OpenBytes(text, static_cast<int32_t>(std::strlen(text)));
    S().textState[id] = TEXT_FILE_READING;
    return id;
}

void FileText_Close(int32_t id) {
    if (id <= 0 || id >= kFileSlotCount) {
        ReportRuntimeError("Trying to close text file that has not been opened.");
        return;
    }
    TextFileSlot& slot = S().text[id];
    if (S().textState[id] != TEXT_FILE_CLOSED) {
        SetText(&slot.path, nullptr);
        MemFile_Close(slot.file);
        slot.file = nullptr;
    }
    S().textState[id] = TEXT_FILE_CLOSED;
}

// Stops in front of the line break without passing it. On "ab\r\ncd" the first call gives "ab" and
// leaves position 2; further calls give "" until FileText_ReadLine takes the "\r\n" and moves to
// 4.
std::string FileText_ReadString(int32_t id) {
    MemFile* file = TextFor(id, TEXT_FILE_READING);
    std::string text;
    if (file == nullptr) return text;
    const uint8_t* data = MemFile_Data(file);
    int32_t size = MemFile_Size(file);
    int32_t at = MemFile_Tell(file);
    while (at < size && data[at] != '\r' && data[at] != '\n') {
        // A skipped 0xFF still advances the position, so it is not met again by the next read.
        if (data[at] != 0xFF) text += static_cast<char>(data[at]);
        ++at;
    }
    if (at > MemFile_Tell(file)) MemFile_Seek(file, at, 0);
    return text;
}

std::string FileText_ReadLine(int32_t id) {
    MemFile* file = TextFor(id, TEXT_FILE_READING);
    std::string text;
    if (file == nullptr) return text;
    const uint8_t* data = MemFile_Data(file);
    int32_t size = MemFile_Size(file);
    int32_t at = MemFile_Tell(file);
    while (at < size) {
        text += static_cast<char>(data[at]);
        // Only LF ends the line, and a CR before it is part of the result: "ab\r\n" comes back as
        // four characters. A lone CR, where FileText_ReadString stops, is read straight through,
        // and a last line without LF ends with the data.
        if (data[at++] == '\n') break;
    }
    if (at > MemFile_Tell(file)) MemFile_Seek(file, at, 0);
    return text;
}

double FileText_ReadReal(int32_t id) {
    MemFile* file = TextFor(id, TEXT_FILE_READING);
    double value = 0;
    // For a refused id, value keeps the 0 it started with.
    if (file != nullptr) MemFile_ReadReal(file, &value);
    return value;
}

int32_t FileText_AtEnd(int32_t id) {
    MemFile* file = TextFor(id, TEXT_FILE_READING);
    return file != nullptr ? (MemFile_AtEnd(file) ? 1 : 0) : -1;
}

int32_t FileText_AtLineEnd(int32_t id) {
    MemFile* file = TextFor(id, TEXT_FILE_READING);
    return file != nullptr ? (MemFile_AtLineEnd(file) ? 1 : 0) : -1;
}

void FileText_WriteString(int32_t id, const char* text) {
    if (MemFile* file = TextFor(id, TEXT_FILE_WRITING)) MemFile_WriteTextCRLF(file, text);
}

void FileText_WriteReal(int32_t id, double value) {
    MemFile* file = TextFor(id, TEXT_FILE_WRITING);
    if (file == nullptr) return;
    char text[64];
    // "%g" keeps six significant digits: 3.14159265 becomes "3.14159 " and 1000000 becomes "1e+06
    // ". The blank keeps this number apart from whatever is written next.
    std::snprintf(text, sizeof text, "%g ", value);
    MemFile_WriteTextCRLF(file, text);
}

void FileText_WriteLine(int32_t id) {
    if (MemFile* file = TextFor(id, TEXT_FILE_WRITING)) MemFile_WriteTextCRLF(file, "\r\n");
}
