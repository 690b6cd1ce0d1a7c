/*
 * Collects asynchronous buffer saves and loads and turns them into requests. AsyncBuffer_Save and
 * AsyncBuffer_Load put a node on one of two pending lists in g_FilesState.async; outside a group
 * Submit runs at once, inside one it waits for AsyncBuffer_GroupEnd. Submit moves the list into a
 * request record, Work does the file access in one pass, and Complete builds the map for the
 * event. A save copies its bytes when it is called, while a load holds a reference on its buffer
 * until the request completes or is refused.
 */
#include "files/async_buffer_groups.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_ranges.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/text/async_maps.h"
#include "files/files_hooks.h"
#include "files/files_state.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/files/file_system.h"
#include "foundation/files/full_path.h"
#include "foundation/files/temp_directory.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/game_settings.h"
#include "foundation/text/console.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"
#include "script/builtins/argument_readers.h"
#include "script/errors/runtime_error.h"

namespace {

AsyncBufferGroups& G() { return g_FilesState.async; }

// Frees a whole list with the names and data its nodes own. `dropBufferHolds` also gives back the
// reference AsyncBuffer_Load took on a node's buffer; with false the buffers' counts are left
// alone.
void FreeNodes(AsyncBufferNode* node, bool dropBufferHolds) {
    while (node != nullptr) {
        AsyncBufferNode* next = node->next;
        if (dropBufferHolds) {
            if (IBuffer* buffer = Buffer_Get(node->buffer)) buffer->DecRef();
        }
        MemoryManager_Free(node->fileName);
        MemoryManager_Free(node->data);
        delete node;
        node = next;
    }
}

// One submitted request, which owns its nodes and its copy of the group name. The destructor
// leaves the buffers' counts alone because giving back the loads' references is Complete's part.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncBufferNode* list, const char* group, bool saving, bool userGroup);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override {
        FreeNodes(nodes, false);
        MemoryManager_Free(groupName);
    }

    AsyncBufferNode* nodes;
    char* groupName;
    bool save;
    // Stays 1 unless a file fails in Work: one failure sets it to 0 for the whole group.
    int32_t resultStatus = 1;
    int32_t error = 0;
    int32_t userGroupFlag;
};

std::string JoinPath(const char* folder, const char* name) {
    if (folder == nullptr || folder[0] == '\0' || std::strncmp(name, "\\\\?\\", 4) == 0) return name;
    return std::string(folder) + "/" + name;
}

// A file in the save area hides a bundled one of the same path.
uint8_t* ReadEitherArea(const char* path, int32_t* length) {
    if (SaveFileExists(path)) return LoadSaveAreaFile(path, length);
    return LoadBundleFile(path, length);
}

// The per-frame work: everything at once, in the first asynchronous phase after the request.
void Work(HTTP_REQ_CONTEXT* base) {
    auto* record = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    // A finished request must not run again, or its files would be written or loaded a second
    // time.
    if (record->status == ASYNC_STATUS_COMPLETE) return;
    if (record->save) {
        char folder[kResolvedPathBytes];
        ResolveSavePath(folder, sizeof folder, record->groupName);
        for (AsyncBufferNode* node = record->nodes; node != nullptr; node = node->next) {
            std::string path = JoinPath(folder, node->fileName);
            // The loop goes on after a failure, so the group's other files are still written.
            if (!WriteSaveAreaFile(path.c_str(), node->data, node->size)) record->resultStatus = 0;
        }
    } else {
        for (AsyncBufferNode* node = record->nodes; node != nullptr; node = node->next) {
            std::string path = JoinPath(record->groupName, node->fileName);
            int32_t length = 0;
            uint8_t* bytes = ReadEitherArea(path.c_str(), &length);
            // The group's folder is tried first, then the bare name: in group "default",
            // "default/a.sav" and then "a.sav".
            if (bytes == nullptr) bytes = ReadEitherArea(node->fileName, &length);
            IBuffer* buffer = Buffer_Get(node->buffer);
            if (bytes != nullptr && buffer != nullptr) {
                // An empty file counts as loaded and leaves the buffer as it was.
                if (length > 0) CopyMemoryToBuffer(buffer, bytes, length, 0, node->size, node->offset, true, false, false);
            } else {
                record->resultStatus = 0;
            }
            MemoryManager_Free(bytes);
        }
    }
    // Set last, when resultStatus already holds the outcome of every file.
    record->status = ASYNC_STATUS_COMPLETE;
}

// Ends the request: for a load it gives back the reference taken on each buffer, and for either
// kind it makes the map with the id, status and error and returns the event type. The buffers are
// looked up again by index, and one that is no longer there is reported and passed over.
int32_t Complete(HTTP_REQ_CONTEXT* base, void* /*userData*/, int32_t* mapOut) {
    auto* record = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    if (!record->save) {
        int32_t length = 0;
        Buffer_CountLive(&length);
        for (AsyncBufferNode* node = record->nodes; node != nullptr; node = node->next) {
            if (node->buffer < 0 || node->buffer >= length) {
                OutputConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", node->buffer);
            } else if (IBuffer* buffer = Buffer_Get(node->buffer)) {
                buffer->DecRef();
            } else {
                OutputConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n",
                                      node->buffer);
            }
        }
    }
    *mapOut = CreateDsMap(3, "id", static_cast<double>(record->id), static_cast<const char*>(nullptr), "status",
                          static_cast<double>(record->resultStatus), static_cast<const char*>(nullptr), "error",
                          static_cast<double>(record->error), static_cast<const char*>(nullptr));
    return ASYNC_SAVE_LOAD;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncBufferNode* list, const char* group, bool saving,
                                                         bool userGroup)
    : HTTP_REQ_CONTEXT(nullptr, 0, Complete, nullptr, nullptr, false), nodes(list),
      groupName(String_Duplicate(group != nullptr ? group : "")), save(saving), userGroupFlag(userGroup ? 1 : 0) {
    MutexGuard hold(HttpMutex_Get());
    perFrame = Work;
}

int32_t Submit(bool saving, bool userGroup) {
    AsyncBufferNode* list = saving ? G().saves : G().loads;
    AsyncBufferNode* other = saving ? G().loads : G().saves;
    // Both lists leave the shared state before anything can be refused, so a refused group leaves
    // nothing pending for the next one.
    G().saves = G().loads = nullptr;
    FreeNodes(other, !saving);
    if (!saving) {
        int32_t count = 0;
        int32_t inBundle = 0;
        for (AsyncBufferNode* node = list; node != nullptr; node = node->next) ++count;
        for (AsyncBufferNode* node = list; node != nullptr; node = node->next) {
            if (count > 1) OutputConsole->Output("LOAD: checking file %s\n", node->fileName);
            if (BundleFileExists(node->fileName)) ++inBundle;
        }
        OutputConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", count, inBundle);
        // A group must lie wholly inside the bundle or wholly outside it: with three files, a
        // count of 0 or 3 goes on and 1 or 2 is refused. The check uses the bare file name,
        // without the group's folder.
        if (inBundle > 0 && inBundle < count) {
            // The buffers are let go, so that a refused group leaves none of them held.
            FreeNodes(list, true);
            ReportRuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    // A request made outside a group goes under "default", so a lone save of "a.sav" is written to
    // "a.sav" in the folder "default".
    const char* group = G().groupName != nullptr ? G().groupName : "default";
    auto* record = new ASYNC_SAVE_LOAD_REQ_CONTEXT(list, group, saving, userGroup);
    // The same id appears in the event's map, which lets the caller match the answer to the
    // request.
    return record->id;
}

// Whether the other kind of request is being collected (reported).
bool Mixing(bool saving) {
    if ((saving ? G().loads : G().saves) == nullptr) return false;
    ReportRuntimeError("mixing async save and loads in the same group");
    return true;
}

void SetOptionText(char** slot, const char* text) {
    // The old text is freed before the new one is copied, so `text` must not point into the slot's
    // own text.
    MemoryManager_Free(*slot);
    *slot = String_Duplicate(text != nullptr ? text : "");
}

// Whether the full path lies inside a container folder other than the root.
bool Inside(const char* full, const char* container) {
    // The root would contain every path, so it does not count as a container, and neither does an
    // empty one.
    return container[0] != '\0' && std::strcmp(container, "/") != 0 && Path_InFolder(full, container) != nullptr;
}

// The folder "temprloc" names, in full form, when it lies inside the save area or the temporary
// folder; "" otherwise.
std::string AllowedTemporaryFolder(const char* folder) {
    // A relative folder is taken from the current directory; the tests below then compare full
    // paths.
    char* current = GetCurrentDirectoryUtf8();
    char full[kResolvedPathBytes];
    bool made = Path_MakeFull(folder, current, full, sizeof full);
    MemoryManager_Free(current);
    if (!made) return std::string();
    const char* saveFolder = GameSettings_SaveFolder();
    char save[kResolvedPathBytes];
    if (saveFolder[0] != '\0' && Path_MakeFull(saveFolder, nullptr, save, sizeof save) && Inside(full, save))
        return full;
    char* tempFolder = GetTempDirectory();
    char temp[kResolvedPathBytes];
    // An unknown temporary folder (an empty text) contains nothing.
    bool inTemp = tempFolder != nullptr && tempFolder[0] != '\0' && Path_MakeFull(tempFolder, nullptr, temp, sizeof temp) &&
                  Inside(full, temp);
    MemoryManager_Free(tempFolder);
    return inTemp ? std::string(full) : std::string();
}

} // namespace

double AsyncBuffer_Save(int32_t index, const char* fileName, int32_t offset, int32_t size) {
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ReportRuntimeError("Illegal Buffer Index %d", index);
        return -1;
    }
    if (Mixing(true)) return -1;
    // The range is cut to the buffer. For a buffer of 100 bytes, offset 90 and size 50 give 10
    // bytes from 90; a negative size means up to the end and here gives the same 10.
    int32_t start = std::clamp(offset, 0, buffer->size);
    int32_t length = size < 0 ? buffer->size - start : std::min(size, buffer->size - start);
    auto* node = new AsyncBufferNode{};
    node->buffer = index;
    node->fileName = String_Duplicate(fileName != nullptr ? fileName : "");
    node->size = length;
    node->offset = start;
    // The extra byte keeps the allocation from being empty when the length is 0.
    node->data = static_cast<uint8_t*>(MEMORY_ALLOC(static_cast<size_t>(length) + 1));
    // The bytes are copied now, so the buffer may change or go away before Work writes the file.
    if (length > 0) std::memcpy(node->data, buffer->data + start, static_cast<size_t>(length));
    // Nodes are added at the front, so Work meets the group's files in the reverse order of the
    // calls.
    node->next = G().saves;
    G().saves = node;
    // Inside a group -1 is not a failure: the id for the whole group comes from
    // AsyncBuffer_GroupEnd.
    if (G().groupName != nullptr) return -1;
    return Submit(true, false);
}

double AsyncBuffer_Load(int32_t index, const char* fileName, int32_t offset, int32_t size) {
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) {
        ReportRuntimeError("Illegal Buffer Index %d", index);
        return -1;
    }
    // Tested before the reference is taken and the node made, so a refused call has nothing to
    // undo.
    if (Mixing(false)) return -1;
    // Keeps a reference on the buffer while the load is pending; Complete gives it back, or Submit
    // or AsyncBuffer_FreePending when the load is dropped.
    buffer->IncRef();
    auto* node = new AsyncBufferNode{};
    node->buffer = index;
    node->fileName = String_Duplicate(fileName != nullptr ? fileName : "");
    // Size and offset are kept as given and handed on to CopyMemoryToBuffer when the file has been
    // read.
    node->size = size;
    node->offset = offset;
    node->next = G().loads;
    G().loads = node;
    if (G().groupName != nullptr) return -1;
    return Submit(false, false);
}

void AsyncBuffer_GroupBegin(const char* name) {
    // A non-null groupName is what marks a group as open, here and in the save and load calls.
    if (G().groupName != nullptr) return ReportRuntimeError("only one buffer group at a time");
    const char* text = name != nullptr ? name : "";
    // The name is used as a folder in the files' paths, so a separator in it would change where
    // they lie.
    if (std::strpbrk(text, " \t\r\n\\/") != nullptr)
        return ReportRuntimeError("Group name should not contain whitespace or slash characters.");
    G().groupName = String_Duplicate(text);
}

double AsyncBuffer_GroupEnd() {
    if (G().groupName == nullptr) {
        ReportRuntimeError("no matching buffer_group_begin");
        return -1;
    }
    if (G().saves == nullptr && G().loads == nullptr) {
        ReportRuntimeError("no content in group to save");
        return -1;
    }
    // Mixing keeps one of the two lists empty, so having no loads means a group of saves. Submit
    // reads the group name, which is why it is freed only afterwards.
    int32_t id = Submit(G().loads == nullptr, true);
    // Only the account index goes back to its start value; the other options carry over to later
    // groups.
    G().options.accountIndex = -1;
    MemoryManager_Free(G().groupName);
    G().groupName = nullptr;
    return id;
}

// Answers 1 for "subtitle", "slottitle" and "showdialog", and 0 for everything else, known or not,
// so 0 does not mean that an option was refused.
double AsyncBuffer_GroupOption(const char* name, const RValue* value) {
    AsyncGroupOptions& options = G().options;
    const char* option = name != nullptr ? name : "";
    if (std::strcmp(option, "subtitle") == 0) {
        SetOptionText(&options.subtitle, ArgGetString(value, 0));
        return 1;
    }
    if (std::strcmp(option, "slottitle") == 0) {
        SetOptionText(&options.slotTitle, ArgGetString(value, 0));
        return 1;
    }
    if (std::strcmp(option, "showdialog") == 0) {
        options.showDialog = ArgGetBool(value, 0);
        return 1;
    }
    // Unlike the other options this one is not stored: an allowed folder is passed to the game
    // hook at once, in its full form.
    if (std::strcmp(option, "temprloc") == 0) {
        const char* folder = ArgGetString(value, 0);
        std::string allowed = AllowedTemporaryFolder(folder);
        const FilesHooks& hooks = FilesHooks_Get();
        if (allowed.empty()) {
            OutputConsole->Output("temprloc refused: %s is not inside the save area or the temporary folder\n", folder);
        } else if (hooks.game != nullptr) {
            hooks.game->allowSaveFolder(allowed.c_str());
        }
        return 0;
    }
    // The options that take an integer, each name beside the field it sets; a new one needs just
    // another row.
    struct IntegerOption {
        const char* name;
        int32_t* slot;
    } integers[] = {
        {"savepadindex", &options.savePadIndex},   {"saveslotsize", &options.saveSlotSize},
        {"vita_outofspace_msg", &options.outOfSpaceMessage}, {"accountindex", &options.accountIndex},
        {"ps_create_backup", &options.createBackup},
    };
    for (const IntegerOption& entry : integers) {
        if (std::strcmp(option, entry.name) == 0) {
            *entry.slot = ArgGetInt32(value, 0);
            return 0;
        }
    }
    OutputConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    return 0;
}

// Drops everything collected but not yet submitted. Pending loads give back their buffer
// references; saves took none.
void AsyncBuffer_FreePending() {
    AsyncBufferGroups& groups = G();
    FreeNodes(groups.saves, false);
    FreeNodes(groups.loads, true);
    MemoryManager_Free(groups.groupName);
    MemoryManager_Free(groups.options.subtitle);
    MemoryManager_Free(groups.options.slotTitle);
    // Clears the pointers just freed, so that a later call does not free them again. The account
    // index is then set to -1, the value AsyncBuffer_GroupEnd also leaves.
    groups = AsyncBufferGroups{};
    groups.options.accountIndex = -1;
}
