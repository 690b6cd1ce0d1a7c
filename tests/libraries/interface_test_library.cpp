// A native extension built the way an extension's author builds one: from the interface header
// alone, in its outside form, with nothing of the engine. It reports the layout it was compiled
// with, so that the engine's tests can hold it against the engine's own, keeps the table its entry
// point receives, and calls one routine of each family for the game's scripts.
//
// Built twice: with INTERFACE_ENTRY_C its entry point is exported under the plain C name as well
// as the name g++ gives it; without, under the g++ name only.

#define KESTLE_EXTENSION_STANDALONE
#include "system/extension_interface.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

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

// The table as the entry point handed it over, kept as a library must keep it (the engine's copy
// lives only during the call), with how it was reached.
namespace {
CVKestleInterface g_table;
int g_entryCalls = 0;
uint64_t g_entrySize = 0;
int g_entryForm = 0; // 1 the C name, 2 the g++ name
bool g_sawNullReserved = false;

void Receive(const CVKestleInterface* table, uint64_t size, int form) {
    g_table = *table;
    ++g_entryCalls;
    g_entrySize = size;
    g_entryForm = form;
    g_sawNullReserved = table->ReservedEntry == nullptr;
}
} // namespace

__attribute__((visibility("default"))) void CVExtensionInitialise(const CVKestleInterface* table, unsigned long size) {
    Receive(table, size, 2);
}

#if defined(INTERFACE_ENTRY_C)
EXPORT void CVExtensionInitialise_C(const CVKestleInterface* table, unsigned long size) __asm__("CVExtensionInitialise");
EXPORT void CVExtensionInitialise_C(const CVKestleInterface* table, unsigned long size) { Receive(table, size, 1); }
#endif

// What the entry point got: calls, the size, the name it came through (1 C, 2 g++), and 1 when the
// reserved entry was null.
EXPORT double entry_calls() { return g_entryCalls; }
EXPORT double entry_size() { return static_cast<double>(g_entrySize); }
EXPORT double entry_form() { return g_entryForm; }
EXPORT double entry_reserved_null() { return g_sawNullReserved ? 1 : 0; }

// Reports a runtime error through the table and goes on: answers n + 1, and counts its returns.
namespace {
int g_returnsAfterError = 0;
}
EXPORT double raise_error(double n) {
    g_table.ReportRuntimeError("library error %d", static_cast<int>(n));
    // A second report while one is held: the first one is what the script gets.
    g_table.ReportRuntimeError("second library error %d", static_cast<int>(n));
    ++g_returnsAfterError;
    return n + 1;
}
EXPORT double returns_after_error() { return g_returnsAfterError; }

// The same from a thread of the library's own, joined before the call returns.
EXPORT double raise_from_thread(double n) {
    std::thread worker([n] { g_table.ReportRuntimeError("thread error %d", static_cast<int>(n)); });
    worker.join();
    return n + 1;
}

// Slot 22 on a value the library made unset, and slot 93 on its first argument: functions of the
// engine's own signature (exported under their g++ names), which receive the script's arguments.
#define ENGINE_FORM __attribute__((visibility("default")))
ENGINE_FORM void hash_unset(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue unset{};
    unset.kind = 0xFFFFFF;
    unset.i64 = 0x1234;
    result.real = g_table.RValue_Hash(&unset);
    result.kind = 0;
}
ENGINE_FORM void struct_argument(RValue& result, CInstance*, CInstance*, int, RValue* arguments) {
    const RValue* found = g_table.ArgGetStruct(arguments, 0);
    result.real = found == nullptr ? -1 : 1;
    result.kind = 0;
}

// A thread of the library's own writing 16 bytes of `byte` at the start of the buffer through
// slot 52; `copy_done` is 1 once it wrote, `copy_join` waits for it and answers slot 52's answer.
namespace {
std::thread g_copier;
std::atomic<int> g_copyDone{0};
std::atomic<int> g_copyAnswer{-2};
} // namespace
EXPORT double copy_start(double buffer, double byte) {
    g_copyDone = 0;
    g_copier = std::thread([buffer, byte] {
        unsigned char bytes[16];
        std::memset(bytes, static_cast<int>(byte), sizeof bytes);
        g_copyAnswer = g_table.Buffer_CopyIn(static_cast<int32_t>(buffer), 0, bytes, sizeof bytes, false, false);
        g_copyDone = 1;
    });
    return 1;
}
EXPORT double copy_done() { return g_copyDone.load(); }
EXPORT double copy_join() {
    if (g_copier.joinable()) g_copier.join();
    return g_copyAnswer.load();
}

// A map made with slot 47 and filled through 48 to 50, posted with slot 45; answers the map.
EXPORT double post_map(double subtype) {
    const int32_t map = g_table.CreateDsMap(2, "from", 0.0, "library", "number", 7.0, nullptr);
    g_table.DsMap_AddReal(map, "value", 42);
    g_table.DsMap_AddString(map, "text", "posted");
    g_table.DsMap_AddInt64(map, "big", 1LL << 40);
    g_table.QueueAsyncEvent(map, static_cast<int32_t>(subtype));
    return map;
}

// A buffer made with slot 53, written through 52 and posted with its map through slot 46.
EXPORT double post_buffer(double subtype) {
    const int32_t buffer = g_table.Buffer_Create(16, 1, 1);
    const unsigned char bytes[4] = {1, 2, 3, 4};
    g_table.Buffer_CopyIn(buffer, 0, bytes, sizeof bytes, false, false);
    const int32_t map = g_table.CreateDsMap(1, "buffer", static_cast<double>(buffer), nullptr);
    g_table.QueueAsyncEventWithBuffer(map, buffer, static_cast<int32_t>(subtype));
    return buffer;
}

// A struct built through slots 75 to 80 and read back through 91 and 92, as a line of text.
EXPORT const char* struct_text() {
    static char line[512];
    RValue value{};
    value.kind = 5;
    g_table.Struct_Create(&value);
    g_table.Struct_AddBool(&value, "flag", true);
    g_table.Struct_AddReal(&value, "real", 2.5);
    g_table.Struct_AddInt32(&value, "count", 7);
    RValue copied{};
    g_table.RValue_SetString(&copied, "copied");
    g_table.Struct_AddValue(&value, "value", &copied);
    g_table.RValue_Clear(&copied);
    g_table.Struct_AddString(&value, "text", "hello");
    const char* names[8] = {};
    int32_t room = 8;
    const int32_t total = g_table.Struct_GetKeys(&value, names, &room);
    const RValue* real = g_table.Struct_GetMember(&value, "real");
    const RValue* count = g_table.Struct_GetMember(&value, "count");
    const RValue* text = g_table.Struct_GetMember(&value, "text");
    bool textFound = false;
    for (int32_t i = 0; i < room; ++i) textFound = textFound || std::strcmp(names[i], "text") == 0;
    std::snprintf(line, sizeof line, "members %d listed %d text %s real %g count %g kind %s", total, room,
                  textFound ? "yes" : "no", real != nullptr ? g_table.RValue_GetReal(real) : -1.0,
                  count != nullptr ? g_table.RValue_GetReal(count) : -1.0,
                  text != nullptr ? g_table.RValue_KindName(text) : "none");
    g_table.RValue_Clear(&value);
    return line;
}

// Slots 30 and 32: a script's function index found both ways (-1 when not found).
EXPORT double find_script(const char* name) { return g_table.Script_FindByName(name); }
EXPORT double find_function(const char* name) {
    int32_t index = -1;
    return g_table.Function_Find(name, &index) ? index : -1;
}

// Slots 67 and 68: a folder joins the read allow list, then a file under it (which adds nothing);
// answers 1 when both answered true and the folder now covers the file's path.
EXPORT double widen_read(const char* folder, const char* file) {
    const bool directory = g_table.ReadAllow_AddDirectory(folder);
    const bool inside = g_table.ReadAllow_AddFile(file);
    return directory && inside && g_table.ReadAllow_CoversDirectory(file) ? 1 : 0;
}

// For the benchmarks: `count` real pairs "k0", "k1", ... added to the map through slot 48 (answers
// how many were added), and the buffer's bytes copied out through slot 51 and freed (answers the
// size copied).
EXPORT double fill_map(double map, double count) {
    int added = 0;
    char key[32];
    for (int i = 0; i < static_cast<int>(count); ++i) {
        std::snprintf(key, sizeof key, "k%d", i);
        if (g_table.DsMap_AddReal(static_cast<int32_t>(map), key, i)) ++added;
    }
    return added;
}
EXPORT double copy_out(double buffer) {
    void* block = nullptr;
    int32_t size = 0;
    if (!g_table.Buffer_CopyOut(static_cast<int32_t>(buffer), &block, &size)) return -1;
    g_table.Code_Free(block);
    return size;
}
