/*
 * Owns the file built-ins' one global record and the two ways of emptying it, one that stores
 * nothing and one, for a departing package, that still stores binary files.
 */
#include "files/files_state.h"

#include "data/buffer/mem_file.h"
#include "files/async_buffer_groups.h"
#include "files/file_operations.h"
#include "files/file_slots.h"
#include "foundation/files/ini_file.h"
#include "foundation/memory/memory_manager.h"

// Static storage starts zeroed, so every slot begins closed with null pointers.
FilesState g_FilesState;

namespace {

void DropTextSlots() {
    for (int32_t id = 0; id < kFileSlotCount; ++id) {
        TextFileSlot& slot = g_FilesState.text[id];
        // Dropped, not closed: a text file the game never closed is never stored.
        if (slot.file != nullptr) MemFile_Discard(slot.file);
        MemoryManager_Free(slot.path);
        // Clears the freed pointers, so a later open in this slot does not free the same path
        // twice.
        slot = TextFileSlot{};
        g_FilesState.textState[id] = TEXT_FILE_CLOSED;
    }
}

void DropBinarySlots() {
    for (int32_t id = 0; id < kFileSlotCount; ++id) {
        BinaryFileSlot& slot = g_FilesState.binary[id];
        if (slot.file != nullptr) MemFile_Discard(slot.file);
        MemoryManager_Free(slot.path);
        MemoryManager_Free(slot.name);
        slot = BinaryFileSlot{};
        g_FilesState.binaryOpen[id] = 0;
    }
}

} // namespace

void Files_ClearSlotTables() {
    DropBinarySlots();
    DropTextSlots();
}

void Files_PackageGone() {
    CloseBinaryFileSlots();
    DropTextSlots();
    // Deleting null does nothing, so no check is needed when no ini file is open.
    delete g_FilesState.currentIni;
    g_FilesState.currentIni = nullptr;
    Files_FindClose();
    AsyncBuffer_FreePending();
}
