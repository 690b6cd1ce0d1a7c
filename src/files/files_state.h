#pragma once

#include <cstdint>

struct MemFile;
class IniFile;

// The file built-ins' one record of state: the two tables of open files, the file search, the open
// ini file and the asynchronous buffer groups being collected. Everything in it belongs to the
// running game and goes when its package goes (`Files_PackageGone`).

constexpr int32_t kFileSlotCount = 32; // ids 1 to 31 are handed out; 0 never

struct BinaryFileSlot {
    char* path;   // the resolved path
    char* name;   // the name as the script gave it, which the file is stored back under
    int32_t mode; // 0 read, 1 write, 2 read and write (any other value kept as given)
    MemFile* file;
};

struct TextFileSlot {
    char* path; // the resolved path, or "FileFromString"
    MemFile* file;
};

enum TextFileState : int32_t { TEXT_FILE_CLOSED = 0, TEXT_FILE_READING = 1, TEXT_FILE_WRITING = 2 };

struct FileFindList {
    int32_t cursor;
    int32_t count;
    int32_t capacity;
    char** names;
    bool active;
};

// One save or load of an asynchronous buffer request.
struct AsyncBufferNode {
    AsyncBufferNode* next;
    int32_t buffer; // loads: the buffer the file goes into
    char* fileName;
    uint8_t* data;  // saves: the bytes copied when the request was made
    int32_t size;
    int32_t offset; // saves: where the bytes came from; loads: where they go
};

// Options of the group being collected; only "accountindex" is ever read back (reset at the end of
// a group): the rest serve other platforms' save services.
struct AsyncGroupOptions {
    char* subtitle;
    char* slotTitle;
    bool showDialog;
    int32_t savePadIndex;
    int32_t saveSlotSize;
    int32_t outOfSpaceMessage;
    int32_t accountIndex;
    int32_t createBackup;
};

struct AsyncBufferGroups {
    AsyncBufferNode* saves; // newest first
    AsyncBufferNode* loads;
    char* groupName;        // the open group, or null
    AsyncGroupOptions options;
};

struct FilesState {
    BinaryFileSlot binary[kFileSlotCount];
    uint8_t binaryOpen[kFileSlotCount];
    TextFileSlot text[kFileSlotCount];
    int32_t textState[kFileSlotCount];
    FileFindList find;
    IniFile* currentIni;
    AsyncBufferGroups async;
};

extern FilesState g_FilesState;

// Empties both slot tables when the built-in table is built. Nothing should be open then (the
// package that opened it has gone); whatever is left is freed without being stored.
void Files_ClearSlotTables();

// The package goes: binary files still open are stored and closed (`CloseBinaryFileSlots`), text
// files and the ini file are dropped without being stored (a game that never closes them never
// stores them), the search list and the collected buffer requests are freed.
void Files_PackageGone();
