// A native extension built the way an extension's author builds one: from the interface header
// alone, in its outside form, with nothing of the engine. It reports the layout it was compiled
// with, so that the engine's tests can hold it against the engine's own.

#define KESTLE_EXTENSION_STANDALONE
#include "system/extension_interface.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#define INTERFACE_MEMBERS(X) \
    X(PrintOutput) \
    X(PrintError) \
    X(ShowErrorMessageBox) \
    X(ReportRuntimeError) \
    X(Code_Alloc) \
    X(Code_Realloc) \
    X(Code_Free) \
    X(String_Duplicate) \
    X(ArgGetBool) \
    X(ArgGetFloat) \
    X(ArgGetReal) \
    X(ArgGetInt32) \
    X(ArgGetUInt32) \
    X(ArgGetInt64) \
    X(ArgGetPtr) \
    X(ArgGetPtrOrInt) \
    X(ArgGetString) \
    X(RValue_ToBool) \
    X(RValue_GetReal) \
    X(RValue_ToPtr) \
    X(RValue_ToInt64) \
    X(RValue_ToInt32) \
    X(RValue_Hash) \
    X(RValue_SetElement) \
    X(RValue_GetElement) \
    X(RValue_Assign) \
    X(RValue_GetKind) \
    X(RValue_Clear) \
    X(RValue_SetString) \
    X(RValue_SetArrayOfReals) \
    X(Script_FindByName) \
    X(ReservedEntry) \
    X(Function_Find) \
    X(HttpGet) \
    X(HttpPost) \
    X(HttpRequest) \
    X(SpriteLoad_Process) \
    X(SpriteLoad_Cleanup) \
    X(SpriteLoad_Begin) \
    X(Timing_Time) \
    X(Timing_Sleep) \
    X(Mutex_New) \
    X(Mutex_Delete) \
    X(Mutex_Lock) \
    X(Mutex_Unlock) \
    X(QueueAsyncEvent) \
    X(QueueAsyncEventWithBuffer) \
    X(CreateDsMap) \
    X(DsMap_AddReal) \
    X(DsMap_AddString) \
    X(DsMap_AddInt64) \
    X(Buffer_CopyOut) \
    X(Buffer_CopyIn) \
    X(Buffer_Create) \
    X(SpareCell) \
    X(NextRequestId) \
    X(DsList_Create) \
    X(DsMap_AddList) \
    X(DsList_AddMap) \
    X(DsMap_Clear) \
    X(DsList_Clear) \
    X(BundleFileExists) \
    X(BundlePath_Resolve) \
    X(SaveFileExists) \
    X(SavePath_Resolve) \
    X(Base64_EncodeTo) \
    X(DsList_AddInt64) \
    X(ReadAllow_AddDirectory) \
    X(ReadAllow_AddFile) \
    X(SaveAllow_AddDirectory) \
    X(SaveAllow_AddFile) \
    X(RValue_KindName) \
    X(DsMap_AddBool) \
    X(DsMap_AddValue) \
    X(DsMap_DestroyIndex) \
    X(Struct_Create) \
    X(Struct_AddBool) \
    X(Struct_AddReal) \
    X(Struct_AddInt32) \
    X(Struct_AddValue) \
    X(Struct_AddString) \
    X(ReadAllow_CoversDirectory) \
    X(SaveAllow_Covers) \
    X(ReadAllow_Add) \
    X(DirectoryExists) \
    X(Buffer_Get) \
    X(Buffer_GetPosition) \
    X(Buffer_GetData) \
    X(GetSavePrefix) \
    X(Struct_AddInt) \
    X(Struct_AddInt64) \
    X(Struct_GetMember) \
    X(Struct_GetKeys) \
    X(ArgGetStruct)

// The layout as this library sees it: the table's size, the value's size and the offsets of its
// flags and kind, then the offset of every member in order. Answers how many numbers there are;
// writes no more than the capacity.
EXPORT int interface_layout(uint64_t* out, int capacity) {
    const uint64_t layout[] = {
        sizeof(CVKestleInterface), sizeof(RValue), offsetof(RValue, flags), offsetof(RValue, kind),
#define X(member) offsetof(CVKestleInterface, member),
        INTERFACE_MEMBERS(X)
#undef X
    };
    const int count = static_cast<int>(sizeof(layout) / sizeof(layout[0]));
    for (int i = 0; i < count && i < capacity; ++i) out[i] = layout[i];
    return count;
}

// The four routines handed to "RegisterCallbacks", kept as a library keeps them, and how often they
// were handed over.
namespace {
void (*g_queueAsyncEvent)(int32_t, int32_t) = nullptr;
int32_t (*g_createDsMap)(int32_t, ...) = nullptr;
bool (*g_dsMapAddReal)(int32_t, const char*, double) = nullptr;
bool (*g_dsMapAddString)(int32_t, const char*, const char*) = nullptr;
int g_registrations = 0;
} // namespace

EXPORT void RegisterCallbacks(void (*queueAsyncEvent)(int32_t, int32_t), int32_t (*createDsMap)(int32_t, ...),
                              bool (*dsMapAddReal)(int32_t, const char*, double),
                              bool (*dsMapAddString)(int32_t, const char*, const char*)) {
    static_assert(sizeof(CVRegisterCallbacks) == sizeof(void*));
    g_queueAsyncEvent = queueAsyncEvent;
    g_createDsMap = createDsMap;
    g_dsMapAddReal = dsMapAddReal;
    g_dsMapAddString = dsMapAddString;
    ++g_registrations;
}

// The name need only contain "RegisterCallbacks": this one is handed the routines too.
EXPORT void audio_RegisterCallbacks_v2(void (*queueAsyncEvent)(int32_t, int32_t),
                                       int32_t (*createDsMap)(int32_t, ...),
                                       bool (*dsMapAddReal)(int32_t, const char*, double),
                                       bool (*dsMapAddString)(int32_t, const char*, const char*)) {
    RegisterCallbacks(queueAsyncEvent, createDsMap, dsMapAddReal, dsMapAddString);
}

EXPORT double registrations() { return g_registrations; }

// Posts an event of the subtype whose map holds "made" (from the map's creation, with a text
// "kind"), "value" and "source" added afterwards, and in "again" whether adding "value" a second
// time was refused (1) as it should be. Answers the map's index, or -1 before any hand-over.
EXPORT double post_event(double subtype, double value) {
    if (g_createDsMap == nullptr) return -1;
    const int32_t map = g_createDsMap(2, "made", value * 2, nullptr, "kind", 0.0, "callback");
    const bool added = g_dsMapAddReal(map, "value", value);
    const bool text = g_dsMapAddString(map, "source", "library");
    const bool again = g_dsMapAddReal(map, "value", value + 1);
    g_dsMapAddReal(map, "again", added && text && !again ? 1 : 0);
    g_queueAsyncEvent(map, static_cast<int32_t>(subtype));
    return map;
}
