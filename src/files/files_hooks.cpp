/*
 * Hands this subsystem's functions down to the layers below and holds the single record through
 * which game services are reached.
 */
#include "files/files_hooks.h"

#include "data/data_hooks.h"
#include "files/async_buffer_groups.h"
#include "files/create_parent_directory.h"
#include "files/json_ds_maps.h"
#include "foundation/run/foundation_hooks.h"

namespace {

int32_t NewMapFromJson(const char* text) { return JsonTextToDsMap(text, -1); }

constexpr MapJsonForms kMapJsonForms = {DsMapToJsonText, NewMapFromJson};

constexpr BufferAsyncGroups kBufferAsyncGroups = {
    AsyncBuffer_Save, AsyncBuffer_Load, AsyncBuffer_GroupBegin, AsyncBuffer_GroupEnd, AsyncBuffer_GroupOption,
};

FilesHooks g_hooks;

} // namespace

void Files_InstallHooks() {
    FoundationHooks_SetFolderMaker(CreateParentDirectory);
    // Both tables are passed by address, so they are file-scope constants that outlive this call.
    DataHooks_SetMapJson(&kMapJsonForms);
    DataHooks_SetBufferAsync(&kBufferAsyncGroups);
}

const FilesHooks& FilesHooks_Get() { return g_hooks; }
// Only the pointer is kept, so the table must live until it is replaced or reset.
void FilesHooks_SetGameServices(const FilesGameServices* services) { g_hooks.game = services; }
void FilesHooks_Reset() { g_hooks = FilesHooks{}; }
