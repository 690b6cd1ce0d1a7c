/*
 * Fills the table of function pointers and cells through which native libraries call into the
 * engine. Many entries point straight at an engine routine; others go through the small wrappers
 * here, which fit a routine to its slot, turn away null or negative input, or keep an error from
 * breaking out through library code. Held guards routines that may raise an error, and Reported
 * passes on the error texts that data-structure routines return. ExtensionInterface_Fill ties it
 * all together and has to run on a table before a library uses it.
 */
#include "game/extension_interface.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/native_entry_points.h"
#include "data/ds/text/async_maps.h"
#include "draw/sprites/sprite_url_loads.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/files/file_system.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/game_settings.h"
#include "foundation/run/mutex.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "game/start/path_allow_list.h"
#include "net/http_client.h"
#include "objects/events/async_requests.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/scripts.h"
#include "script/gc/object_base.h"
#include "script/structs/struct_builders.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/values/value_converters.h"
#include "system/extensions/library_errors.h"
#include "system/window/error_message_box.h"

namespace {

// A routine of the engine that may raise a runtime error, called for a library: the error is held
// while the library runs and the routine answers its neutral result.
template <auto Routine> struct Held;
// Takes the result and argument types apart from the routine's own pointer type, so that Call has
// the same signature and fits the slot without a cast. The neutral result is Result{}: 0 for
// numbers, false for bool, null for pointers.
template <typename Result, typename... Arguments, Result (*Routine)(Arguments...)> struct Held<Routine> {
    static Result Call(Arguments... arguments) {
        if constexpr (std::is_void_v<Result>)
            LibraryErrors_GuardVoid([&] { Routine(arguments...); });
        else
            return LibraryErrors_Guard(Result{}, [&] { return Routine(arguments...); });
    }
};

// A data-structure routine that answers its error's text: the text is reported for the library.
template <auto Routine> struct Reported;
// A null text means success. Call returns nothing, so the library learns of a failure only through
// the report.
template <typename... Arguments, const char* (*Routine)(Arguments...)> struct Reported<Routine> {
    static void Call(Arguments... arguments) {
        if (const char* error = Routine(arguments...)) LibraryErrors_Report("%s", error);
    }
};

// Never read nor written by the engine: libraries built for it may use the cell as they please.
int64_t g_spareCell = 0;

// Room for 1023 characters and the terminator; vsnprintf cuts off the rest of a longer line.
constexpr int32_t kOutputLineBytes = 1024;

void PrintOutput(const char* format, ...) {
    if (format == nullptr) return;
    char line[kOutputLineBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The finished line goes in as an argument, not as the format, so a percent sign in it is
    // printed as it stands.
    OutputConsole->Output("%s", line);
}

// Unlike PrintOutput, prints a text of any length by formatting twice: once to measure, once into
// a block of that size. For "code %d" with 12 the first run gives 7 and the block takes 8 bytes.
// If the block can't be had, nothing is printed.
void PrintError(const char* format, ...) {
    if (format == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    // The first vsnprintf uses up the list it is given, so it works on a copy and leaves the
    // original for the second run.
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative length means the format could not be processed; the text is then skipped, but the
    // list is still ended below.
    if (length >= 0) {
        auto* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (text != nullptr) {
            std::vsnprintf(text, static_cast<size_t>(length) + 1, format, arguments);
            ErrorConsole->Output("%s", text);
            std::free(text);
        }
    }
    va_end(arguments);
}

void* CodeAlloc(int32_t size) {
    // A negative size has to be caught before the cast, which would turn -1 into the largest
    // size_t.
    return size < 0 ? nullptr : MemoryManager_Alloc(static_cast<size_t>(size), __FILE__, __LINE__, false);
}
// For a negative size the result is null but the old block is neither freed nor changed, so the
// caller still owns it.
void* CodeRealloc(void* block, int32_t size) {
    return size < 0 ? nullptr : MemoryManager_Realloc(block, static_cast<size_t>(size), __FILE__, __LINE__);
}

// A plain number is read directly. Other kinds go through the converter, which is why the table
// holds this one inside Held.
double GetReal(const RValue* value) { return RValue_Kind(value) == KIND_NUMBER ? value->real : RValue_ToReal(value); }

void Assign(RValue* destination, const RValue* source) { RValue_Assign(destination, source); }
int32_t GetKind(const RValue* value) { return static_cast<int32_t>(RValue_Kind(value)); }
// Clears the payload as well as the kind, so a library that looks at the raw 64 bits finds 0.
void Clear(RValue* value) {
    RValue_SetUndefined(value);
    value->i64 = 0;
}
void SetString(RValue* value, const char* text) { RValue_SetString(value, text); }
// The value becomes an array in every case; a count of 0 or less, or null numbers, leaves it
// empty.
void SetArrayOfReals(RValue* value, int32_t count, const double* numbers) {
    RValue_SetUndefined(value);
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(value, array);
    if (count <= 0 || numbers == nullptr) return;
    // The items are written by index, so the array must have its full length before the loop.
    RefDynamicArray_Resize(array, count);
    for (int32_t i = 0; i < count; ++i) array->m_items[i] = RValue_Number(numbers[i]);
}

// The second parameter fills a place in the slot's signature and is ignored, as HttpGet has no use
// for it.
void HttpGetForLibrary(const char* url, int32_t, CVHttpProcess process, CVHttpCleanup cleanup, void* userData) {
    HttpGet(url, process, cleanup, userData);
}
void HttpPostForLibrary(const char* url, const char* body, CVHttpProcess process, CVHttpCleanup cleanup,
                        void* userData) {
    HttpPost(url, body, process, cleanup, userData);
}
void HttpRequestForLibrary(const char* url, const char* method, const char* headerText, const void* body,
                           CVHttpProcess process, CVHttpCleanup cleanup, void* userData, int32_t bodyLength) {
    HttpRequest(url, method, headerText, body, process, cleanup, userData, bodyLength);
}
void* SpriteLoadBegin(int32_t* index, int32_t originX, int32_t originY, int32_t frames, int32_t flags) {
    return SpriteLoad_Begin(index, originX, originY, frames, flags);
}

// Uses the nothrow form of new, so a lack of memory comes back as null and no exception reaches
// the library. The lock must go back through MutexDelete, which matches this new.
Mutex* MutexNew(const char* name) {
    auto* lock = new (std::nothrow) Mutex{};
    if (lock != nullptr) Mutex_Init(lock, name);
    return lock;
}
void MutexDelete(Mutex* lock) {
    if (lock == nullptr) return;
    // The lock is taken down while its memory still exists; the delete has to come second.
    Mutex_Destroy(lock);
    delete lock;
}

// This and the other allow-list wrappers stop a null path before it reaches the list: those with a
// result answer false, and ReadAllowAdd does nothing.
bool ReadAllowAddDirectory(const char* path) {
    return path != nullptr && PathAllowList_AddDirectoryIfNew(ReadAllowList, path);
}
bool ReadAllowAddFile(const char* path) { return path != nullptr && PathAllowList_AddFileIfNew(ReadAllowList, path); }
bool SaveAllowAddDirectory(const char* path) {
    return path != nullptr && PathAllowList_AddDirectoryIfNew(SaveAllowList, path);
}
bool SaveAllowAddFile(const char* path) { return path != nullptr && PathAllowList_AddFileIfNew(SaveAllowList, path); }
bool ReadAllowCoversDirectory(const char* path) {
    return path != nullptr && PathAllowList_MatchesDirectory(ReadAllowList, path);
}
bool SaveAllowCovers(const char* path) { return path != nullptr && PathAllowList_Matches(SaveAllowList, path); }
void ReadAllowAdd(const char* path, bool isDirectory) {
    if (path != nullptr) PathAllowList_Add(ReadAllowList, path, isDirectory);
}

int32_t BufferPosition(IBuffer* buffer) { return buffer != nullptr ? buffer->position : 0; }
// The pointer is the buffer's own storage, not a copy, so the library must not free it.
uint8_t* BufferData(IBuffer* buffer) { return buffer != nullptr ? buffer->data : nullptr; }
const char* SavePrefix() { return GameSettings_SaveFolder(); }

// The struct a value refers to; null for any other value.
CVObjectBase* StructOf(RValue* value) {
    // The shared gate of the struct wrappers: a null pointer and a value of another kind both give
    // null, and the adders then do nothing and report nothing.
    return value != nullptr && RValue_Kind(value) == KIND_OBJECT ? value->obj : nullptr;
}
void StructCreate(RValue* value) {
    RValue_SetUndefined(value);
    PlainStruct_New(value);
}
void StructAddBool(RValue* structValue, const char* name, bool value) {
    if (CVObjectBase* object = StructOf(structValue); object != nullptr && name != nullptr)
        object->SetMemberBool(name, value, kStructMemberAttributes);
}
void StructAddReal(RValue* structValue, const char* name, double value) {
    if (CVObjectBase* object = StructOf(structValue); object != nullptr && name != nullptr)
        object->SetMemberReal(name, value, kStructMemberAttributes);
}
// Stored as a real, which holds every 32-bit integer exactly. StructAddInt64 keeps a separate path
// because a double is exact only up to 2^53.
void StructAddInt32(RValue* structValue, const char* name, int32_t value) {
    StructAddReal(structValue, name, static_cast<double>(value));
}
void StructAddInt64(RValue* structValue, const char* name, int64_t value) {
    if (CVObjectBase* object = StructOf(structValue); object != nullptr && name != nullptr)
        object->SetMemberInt64(name, value, kStructMemberAttributes);
}
void StructAddValue(RValue* structValue, const char* name, const RValue* value) {
    if (CVObjectBase* object = StructOf(structValue); object != nullptr && name != nullptr && value != nullptr)
        object->SetMemberValue(name, value, kStructMemberAttributes);
}
void StructAddString(RValue* structValue, const char* name, const char* text) {
    // A null name drops the call, but a null text is stored as an empty string, so the member
    // still exists afterwards.
    if (CVObjectBase* object = StructOf(structValue); object != nullptr && name != nullptr)
        object->SetMemberString(name, text != nullptr ? text : "", kStructMemberAttributes);
}
// A null result can mean no struct or a null name as well as a lookup that gave nothing; the three
// are not told apart.
RValue* StructGetMember(RValue* structValue, const char* name) {
    CVObjectBase* object = StructOf(structValue);
    return object != nullptr && name != nullptr ? object->FindMemberByName(name) : nullptr;
}

} // namespace

// An unset value is reported and never reaches RValue_Hash. The library still gets a number back,
// the low 32 bits of the payload: 0x100000005 gives 5.
uint32_t ExtensionInterface_Hash(const RValue* value) {
    if (RValue_Kind(value) == KIND_UNSET) {
        LibraryErrors_Report("HASH argument is unset");
        return static_cast<uint32_t>(value->i64);
    }
    return RValue_Hash(value);
}

// The table is first reset as a whole, so an entry that gets no assignment here is null and not
// leftover memory. Each entry's routine must match the type of its slot, and a new slot needs its
// own line here.
void ExtensionInterface_Fill(CVKestleInterface* t) {
    *t = CVKestleInterface{};
    t->PrintOutput = PrintOutput;
    t->PrintError = PrintError;
    t->ShowErrorMessageBox = ShowErrorMessageBox;
    // The same reporter that Reported and the hash wrapper use, so a library's own errors take the
    // same way as those the engine finds for it.
    t->ReportRuntimeError = LibraryErrors_Report;
    t->Code_Alloc = CodeAlloc;
    t->Code_Realloc = CodeRealloc;
    // Takes back the blocks from Code_Alloc, Code_Realloc and Buffer_CopyOut, which all come from
    // the memory manager. Memory from a library's own allocator does not belong here.
    t->Code_Free = MemoryManager_Free;
    t->String_Duplicate = String_Duplicate;
    // The argument readers can raise a runtime error on a value of the wrong type, so they go in
    // through Held. Storing one bare would let that error unwind through the library's frames.
    t->ArgGetBool = Held<ArgGetBool>::Call;
    t->ArgGetFloat = Held<ArgGetFloat>::Call;
    t->ArgGetReal = Held<ArgGetReal>::Call;
    t->ArgGetInt32 = Held<ArgGetInt32>::Call;
    t->ArgGetUInt32 = Held<ArgGetUInt32>::Call;
    t->ArgGetInt64 = Held<ArgGetInt64>::Call;
    t->ArgGetPtr = Held<ArgGetPtr>::Call;
    t->ArgGetPtrOrInt = Held<ArgGetPtrOrInt>::Call;
    t->ArgGetString = Held<ArgGetString>::Call;
    t->RValue_ToBool = Held<RValue_ToBool>::Call;
    t->RValue_GetReal = Held<GetReal>::Call;
    t->RValue_ToPtr = Held<RValue_ToPtr>::Call;
    t->RValue_ToInt64 = Held<RValue_ToInt64>::Call;
    t->RValue_ToInt32 = Held<RValue_ToInt32>::Call;
    t->RValue_Hash = ExtensionInterface_Hash;
    t->RValue_SetElement = Held<RValue_SetElement>::Call;
    t->RValue_GetElement = Held<RValue_GetElement>::Call;
    t->RValue_Assign = Assign;
    t->RValue_GetKind = GetKind;
    t->RValue_Clear = Clear;
    t->RValue_SetString = SetString;
    t->RValue_SetArrayOfReals = SetArrayOfReals;
    t->Script_FindByName = Script_FindByName;
    // Keeps its place in the table without a routine, so a library must not call it.
    t->ReservedEntry = nullptr;
    t->Function_Find = Function_Find;
    t->HttpGet = HttpGetForLibrary;
    t->HttpPost = HttpPostForLibrary;
    t->HttpRequest = HttpRequestForLibrary;
    t->SpriteLoad_Process = Held<Sprite_OnImageLoaded>::Call;
    t->SpriteLoad_Cleanup = SpriteLoadRequest_Free;
    t->SpriteLoad_Begin = SpriteLoadBegin;
    t->Timing_Time = Timing_Time;
    t->Timing_Sleep = Timing_Sleep;
    t->Mutex_New = MutexNew;
    t->Mutex_Delete = MutexDelete;
    t->Mutex_Lock = Mutex_Lock;
    t->Mutex_Unlock = Mutex_Unlock;
    t->QueueAsyncEvent = QueueAsyncEvent;
    t->QueueAsyncEventWithBuffer = QueueAsyncEventWithBuffer;
    t->CreateDsMap = CreateDsMap;
    t->DsMap_AddReal = DsMap_AddReal;
    t->DsMap_AddString = DsMap_AddString;
    t->DsMap_AddInt64 = DsMap_AddInt64;
    t->Buffer_CopyOut = Buffer_CopyOut;
    t->Buffer_CopyIn = Buffer_CopyIn;
    t->Buffer_Create = Buffer_Create;
    // This entry and the next are addresses of cells, not routines. The spare cell is a static, so
    // its address stays good as long as the program runs.
    t->SpareCell = &g_spareCell;
    // Hands out the address and not the current number, so what a library reads or writes there is
    // the engine's own cell.
    t->NextRequestId = AsyncRequests_NextIdCell();
    t->DsList_Create = DsList_Create;
    // These routines return their error as text, so they go through Reported. DsMap_AddReal and
    // its like are stored directly.
    t->DsMap_AddList = Reported<DsMap_AddList>::Call;
    t->DsList_AddMap = Reported<DsList_AddMap>::Call;
    t->DsMap_Clear = Reported<DsMap_Clear>::Call;
    t->DsList_Clear = Reported<DsList_Clear>::Call;
    t->BundleFileExists = BundleFileExists;
    t->BundlePath_Resolve = BundlePath_Resolve;
    t->SaveFileExists = SaveFileExists;
    t->SavePath_Resolve = SavePath_Resolve;
    t->Base64_EncodeTo = Base64_EncodeTo;
    t->DsList_AddInt64 = Reported<DsList_AddInt64>::Call;
    t->ReadAllow_AddDirectory = ReadAllowAddDirectory;
    t->ReadAllow_AddFile = ReadAllowAddFile;
    t->SaveAllow_AddDirectory = SaveAllowAddDirectory;
    t->SaveAllow_AddFile = SaveAllowAddFile;
    t->RValue_KindName = RValue_KindName;
    t->DsMap_AddBool = DsMap_AddBool;
    t->DsMap_AddValue = DsMap_AddValue;
    t->DsMap_DestroyIndex = Reported<DsMap_DestroyIndex>::Call;
    t->Struct_Create = StructCreate;
    t->Struct_AddBool = StructAddBool;
    t->Struct_AddReal = StructAddReal;
    t->Struct_AddInt32 = StructAddInt32;
    t->Struct_AddValue = StructAddValue;
    t->Struct_AddString = StructAddString;
    t->ReadAllow_CoversDirectory = ReadAllowCoversDirectory;
    t->SaveAllow_Covers = SaveAllowCovers;
    t->ReadAllow_Add = ReadAllowAdd;
    t->DirectoryExists = DirectoryExists;
    t->Buffer_Get = Buffer_Get;
    t->Buffer_GetPosition = BufferPosition;
    t->Buffer_GetData = BufferData;
    t->GetSavePrefix = SavePrefix;
    // The same wrapper as Struct_AddInt32 under a second slot, so both store a real; only
    // Struct_AddInt64 stores a 64-bit integer.
    t->Struct_AddInt = StructAddInt32;
    t->Struct_AddInt64 = StructAddInt64;
    t->Struct_GetMember = StructGetMember;
    t->Struct_GetKeys = Struct_GetKeys;
    t->ArgGetStruct = ArgGetStruct;
}
