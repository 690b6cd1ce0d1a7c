/*
 * Fixes the binary contract between the engine and native extension libraries: a value layout, a
 * struct of routine pointers and the size that goes with it. A library reads arguments and writes
 * results through the table's routines instead of linking to the engine, and reaches each one by
 * its position in the struct. Maps and lists cross the boundary as int32_t indices, values and
 * mutexes as pointers. The compile-time checks at the end turn a shift in the layout into a build
 * error, for the engine and the library alike.
 */
#pragma once

// The table of engine routines a native extension library receives from its entry point
// (`CVExtensionInitialise`). This header is what an extension's author compiles against: built
// outside the engine (with KESTLE_EXTENSION_STANDALONE defined) it declares the 16-byte value
// itself and includes nothing of the engine; inside the engine it takes the engine's `RValue`.
// Either way every member is one pointer wide, in a fixed order that libraries already built rely
// on: never reorder, insert or remove a member. The asserts below pin the size and every offset.
//
// Conventions: texts are zero-terminated UTF-8; "arguments" is the argument array of a built-in
// style call (what an engine-form library function receives); blocks handed out by Code_Alloc,
// Code_Realloc, String_Duplicate and Buffer_CopyOut belong to the caller and go back through
// Code_Free. The table is valid only during the entry call: a library that calls the engine later
// keeps its own copy.

#include <cstddef>
#include <cstdint>

#if defined(KESTLE_EXTENSION_STANDALONE)
// Has to match the engine's own value byte for byte: 8 bytes of payload, then flags at offset 8
// and kind at offset 12. The union's members share the payload, so look at kind before choosing
// which one to read.
struct RValue {
    union {
        double real;
        int64_t i64;
        // Covers 4 of the 8 payload bytes. Writing it leaves the other 4 as they were, so reading
        // i64 afterwards can give a mixture.
        int32_t i32;
        // A plain struct copy duplicates only this address, so both copies then name the same
        // object.
        void* ptr;
    };
    uint32_t flags;
    // Mask before comparing, with kind & 0x00FFFFFF: a string whose top byte is 1 holds
    // 0x01000001, which equals 1 only after the mask.
    uint32_t kind; // the low 24 bits are the kind: 0 number, 1 string, 2 array, 5 undefined, 6 struct
};
// Arguments arrive as an array of these, so another size would misplace every element after the
// first: argument 2 is expected at byte 32.
static_assert(sizeof(RValue) == 16, "values are 16 bytes");
#else
#include "script/values/value.h"
#endif

// Records the library only ever holds by address.
class CInstance;
// Being incomplete here, these types give a library no size and no members, so the engine can
// change their layout without a library having to be rebuilt.
class CVObjectBase;
// Buffer_Get turns an int32_t buffer index into this pointer; Buffer_GetPosition and
// Buffer_GetData take the pointer, while the other Buffer_ routines take the index.
class IBuffer;
struct Mutex;
// The cleanup callback receives this record and nothing else, so whatever it has to free must be
// reached through it.
struct HTTP_REQ_CONTEXT;

// The callbacks of the HTTP slots: the first turns a finished transfer into an asynchronous event
// (answering its subtype and writing its map), the second frees what the user data holds.
using CVHttpProcess = int32_t (*)(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapOut);
using CVHttpCleanup = void (*)(HTTP_REQ_CONTEXT* record);

// A member's byte offset is 8 times the slot number in its trailing comment: HttpGet is slot 33
// and lies at 264. ReservedEntry, SpareCell and NextRequestId are data pointers, the rest are
// functions. As the struct holds nothing but pointers, a plain assignment copies it, and the copy
// still reaches the engine's own routines and cells.
struct CVKestleInterface {
    // The variable arguments are not checked against the format. Pass text that may contain a
    // percent sign as the argument of "%s", not as the format itself.
    void (*PrintOutput)(const char* format, ...);                                   // 0
    void (*PrintError)(const char* format, ...);                                    // 1
    // The engine's function of this name runs the dialog preparation hook first. With the
    // console's error echo on, it echoes the text before the box opens and answers 1 whatever the
    // box gave; otherwise the answer is that of Dialogs_ShowMessage.
    int32_t (*ShowErrorMessageBox)(const char* text);                               // 2
    // The engine's built-ins return straight after this call and do not count on it to end the
    // routine. Do the same in a library function, with the result already set.
    void (*ReportRuntimeError)(const char* format, ...);                            // 3
    // The size is a signed 32-bit number of bytes, so check a size_t before narrowing it: 3 GiB
    // would arrive as a negative number.
    void* (*Code_Alloc)(int32_t size);                                              // 4
    // As with any realloc the block may move, so go on with the returned address and drop the old
    // one.
    void* (*Code_Realloc)(void* block, int32_t size);                               // 5
    // Belongs to the engine's allocator, which need not be the one the library was linked with: do
    // not mix it with the library's own malloc, new or free.
    void (*Code_Free)(void* block);                                                 // 6
    char* (*String_Duplicate)(const char* text);                                    // 7
    // The ArgGet readers take the whole array and an index that starts at 0, while the RValue_
    // readers further down take the address of one value. None of them is told how many arguments
    // there are, so compare the index with the count first.
    bool (*ArgGetBool)(const RValue* arguments, int32_t index);                     // 8
    float (*ArgGetFloat)(const RValue* arguments, int32_t index);                   // 9
    double (*ArgGetReal)(const RValue* arguments, int32_t index);                   // 10
    int32_t (*ArgGetInt32)(const RValue* arguments, int32_t index);                 // 11
    uint32_t (*ArgGetUInt32)(const RValue* arguments, int32_t index);               // 12
    // Suits large ids better than ArgGetReal: a double holds every whole number only up to 2 to
    // the 53rd, so 9007199254740993 would become 9007199254740992.
    int64_t (*ArgGetInt64)(const RValue* arguments, int32_t index);                 // 13
    void* (*ArgGetPtr)(const RValue* arguments, int32_t index);                     // 14
    // An address and a number come back in the same machine word, so the result alone does not
    // tell which of them was passed.
    intptr_t (*ArgGetPtrOrInt)(const RValue* arguments, int32_t index);             // 15
    // Not one of the blocks the caller owns, so it must not go to Code_Free. Take a
    // String_Duplicate to keep the text after the call.
    const char* (*ArgGetString)(const RValue* arguments, int32_t index);            // 16
    bool (*RValue_ToBool)(const RValue* value);                                     // 17
    double (*RValue_GetReal)(const RValue* value);                                  // 18
    void* (*RValue_ToPtr)(const RValue* value);                                     // 19
    int64_t (*RValue_ToInt64)(const RValue* value);                                 // 20
    int32_t (*RValue_ToInt32)(const RValue* value);                                 // 21
    uint32_t (*RValue_Hash)(const RValue* value);                                   // 22
    // The array comes first here but second in RValue_GetElement, where the result leads. Both
    // parameters are value pointers, so a mix-up can compile without a word.
    void (*RValue_SetElement)(RValue* target, const RValue* element, CVObjectBase* context,
                              int32_t index);                                       // 23
    bool (*RValue_GetElement)(RValue* result, RValue* container, CVObjectBase* context, int32_t index,
                              bool forWrite, bool grow);                            // 24
    void (*RValue_Assign)(RValue* destination, const RValue* source);               // 25
    int32_t (*RValue_GetKind)(const RValue* value);                                 // 26
    void (*RValue_Clear)(RValue* value);                                            // 27
    void (*RValue_SetString)(RValue* value, const char* text);                      // 28
    // The count is in numbers, not bytes: a count of 3 reads 24 bytes from the source.
    void (*RValue_SetArrayOfReals)(RValue* value, int32_t count, const double* numbers); // 29
    int32_t (*Script_FindByName)(const char* name);                                 // 30
    // Holds no routine but has to keep its place: without it Function_Find would move from 256 to
    // 248, and every later member with it.
    void* ReservedEntry;                                                            // 31, null
    // Unlike Script_FindByName, which returns the index itself, this returns a bool and writes the
    // index through the second parameter.
    bool (*Function_Find)(const char* name, int32_t* index);                        // 32
    // Returns nothing, so the outcome reaches the library through the callbacks. These are plain
    // function pointers, which a capturing lambda does not convert to: state has to travel in
    // userData and must live until the transfer is over.
    void (*HttpGet)(const char* url, int32_t unused, CVHttpProcess process, CVHttpCleanup cleanup,
                    void* userData);                                                // 33
    // There is no length parameter, so the body is text that ends at its first zero byte. Binary
    // data needs HttpRequest.
    void (*HttpPost)(const char* url, const char* body, CVHttpProcess process, CVHttpCleanup cleanup,
                     void* userData);                                               // 34
    // The body is measured by bodyLength, the last parameter, and may therefore contain zero
    // bytes.
    void (*HttpRequest)(const char* url, const char* method, const char* headerText, const void* body,
                        CVHttpProcess process, CVHttpCleanup cleanup, void* userData,
                        int32_t bodyLength);                                        // 35
    // This entry has the shape of CVHttpProcess and the next that of CVHttpCleanup, so the pair
    // fits the callback parameters of HttpGet, and the pointer from SpriteLoad_Begin fits its
    // userData.
    int32_t (*SpriteLoad_Process)(HTTP_REQ_CONTEXT* record, void* spriteRequest, int32_t* mapOut); // 36
    void (*SpriteLoad_Cleanup)(HTTP_REQ_CONTEXT* record);                           // 37
    void* (*SpriteLoad_Begin)(int32_t* spriteIndex, int32_t xOrigin, int32_t yOrigin, int32_t frames,
                              int32_t flags);                                       // 38
    int64_t (*Timing_Time)();                                                       // 39
    // Half a second is 500000 here; 500 would be half a millisecond.
    void (*Timing_Sleep)(int64_t microseconds, bool precise);                       // 40
    Mutex* (*Mutex_New)(const char* name);                                          // 41
    void (*Mutex_Delete)(Mutex* lock);                                              // 42
    // Check the answer before touching what the lock guards, and pair each successful lock with
    // one Mutex_Unlock on every way out.
    bool (*Mutex_Lock)(Mutex* lock);                                                // 43
    void (*Mutex_Unlock)(Mutex* lock);                                              // 44
    void (*QueueAsyncEvent)(int32_t map, int32_t subtype);                          // 45
    // The buffer sits between the map and the subtype, which are neighbours in QueueAsyncEvent.
    // All three are int32_t, so the compiler does not notice a wrong order.
    void (*QueueAsyncEventWithBuffer)(int32_t map, int32_t buffer, int32_t subtype); // 46
    // A variadic routine cannot see how many arguments follow, so count has to agree with them.
    // Nothing is converted either: an int passed where a double is read gives a meaningless
    // number.
    int32_t (*CreateDsMap)(int32_t count, ...);                                     // 47
    bool (*DsMap_AddReal)(int32_t map, const char* key, double value);              // 48
    bool (*DsMap_AddString)(int32_t map, const char* key, const char* value);       // 49
    bool (*DsMap_AddInt64)(int32_t map, const char* key, int64_t value);            // 50
    // The address of a new block is written to data, so pass the address of a pointer and not
    // memory of your own.
    bool (*Buffer_CopyOut)(int32_t buffer, void** data, int32_t* size);             // 51
    int32_t (*Buffer_CopyIn)(int32_t buffer, int32_t offset, const void* source, int32_t size, bool grow,
                             bool wrap);                                            // 52
    int32_t (*Buffer_Create)(int32_t size, int32_t kind, int32_t alignment);        // 53
    int64_t* SpareCell;                                                             // 54
    // Points at the engine's cell, so a copied table still sees its later changes. The cell is a
    // plain int32_t, and increments from two threads at once can be lost.
    int32_t* NextRequestId;                                                         // 55
    int32_t (*DsList_Create)();                                                     // 56
    void (*DsMap_AddList)(int32_t map, const char* key, int32_t list);              // 57
    // Takes the list first and the map second, the reverse of DsMap_AddList, and both are int32_t.
    void (*DsList_AddMap)(int32_t list, int32_t map);                               // 58
    void (*DsMap_Clear)(int32_t map);                                               // 59
    void (*DsList_Clear)(int32_t list);                                             // 60
    bool (*BundleFileExists)(const char* path);                                     // 61
    // Writes into the caller's memory, with its size as the second parameter; look at the bool
    // before using the output.
    bool (*BundlePath_Resolve)(char* output, int32_t size, const char* path);       // 62
    bool (*SaveFileExists)(const char* path);                                       // 63
    bool (*SavePath_Resolve)(char* output, int32_t size, const char* path);         // 64
    // Base64 gives 4 characters for each 3 bytes begun: 10 bytes become 16 characters, and a
    // closing zero makes that 17.
    bool (*Base64_EncodeTo)(const void* data, int32_t length, char* output, int32_t outputSize); // 65
    void (*DsList_AddInt64)(int32_t list, int64_t value);                           // 66
    bool (*ReadAllow_AddDirectory)(const char* path);                               // 67
    bool (*ReadAllow_AddFile)(const char* path);                                    // 68
    bool (*SaveAllow_AddDirectory)(const char* path);                               // 69
    bool (*SaveAllow_AddFile)(const char* path);                                    // 70
    const char* (*RValue_KindName)(const RValue* value);                            // 71
    void (*DsMap_AddBool)(int32_t map, const char* key, bool value);                // 72
    void (*DsMap_AddValue)(int32_t map, const char* key, const RValue* value);      // 73
    void (*DsMap_DestroyIndex)(int32_t map);                                        // 74
    void (*Struct_Create)(RValue* value);                                           // 75
    void (*Struct_AddBool)(RValue* structValue, const char* name, bool value);      // 76
    void (*Struct_AddReal)(RValue* structValue, const char* name, double value);    // 77
    void (*Struct_AddInt32)(RValue* structValue, const char* name, int32_t value);  // 78
    void (*Struct_AddValue)(RValue* structValue, const char* name, const RValue* value); // 79
    void (*Struct_AddString)(RValue* structValue, const char* name, const char* text); // 80
    bool (*ReadAllow_CoversDirectory)(const char* path);                            // 81
    bool (*SaveAllow_Covers)(const char* path);                                     // 82
    // Takes files and directories alike, told apart by the flag, but reports nothing back;
    // ReadAllow_AddDirectory and ReadAllow_AddFile return a bool.
    void (*ReadAllow_Add)(const char* path, bool isDirectory);                      // 83
    bool (*DirectoryExists)(const char* path);                                      // 84
    IBuffer* (*Buffer_Get)(int32_t buffer);                                         // 85
    int32_t (*Buffer_GetPosition)(IBuffer* buffer);                                 // 86
    // A bare address without a length, so the caller has to learn the buffer's size some other
    // way.
    uint8_t* (*Buffer_GetData)(IBuffer* buffer);                                    // 87
    const char* (*GetSavePrefix)();                                                 // 88
    // Has the same signature as Struct_AddInt32 in slot 78. Both slots have to stay, since a built
    // library may use either.
    void (*Struct_AddInt)(RValue* structValue, const char* name, int32_t value);    // 89
    void (*Struct_AddInt64)(RValue* structValue, const char* name, int64_t value);  // 90
    RValue* (*Struct_GetMember)(RValue* structValue, const char* name);             // 91
    int32_t (*Struct_GetKeys)(RValue* structValue, const char** names, int32_t* count); // 92
    // Takes the arguments as non-const, unlike the other ArgGet readers, so a const array cannot
    // be passed without a cast.
    RValue* (*ArgGetStruct)(RValue* arguments, int32_t index);                      // 93
};

// The hand-over to a script-defined library: an export whose name contains "RegisterCallbacks" is
// called, each time a script defines it, with four of the table's routines in this order.
using CVRegisterCallbacks = void (*)(void (*queueAsyncEvent)(int32_t map, int32_t subtype),
                                     int32_t (*createDsMap)(int32_t count, ...),
                                     bool (*dsMapAddReal)(int32_t map, const char* key, double value),
                                     bool (*dsMapAddString)(int32_t map, const char* key, const char* value));

// The size handed to the entry point beside the table.
constexpr uint64_t CV_KESTLE_INTERFACE_SIZE = 752;
// 94 pointers of 8 bytes make the 752 above. Slots count from 0, so the last is 93.
constexpr int32_t CV_KESTLE_INTERFACE_SLOTS = 94;

// Catches a member added or removed. Two members swapped leave the size as it is, and only the
// offset checks below notice them.
static_assert(sizeof(CVKestleInterface) == CV_KESTLE_INTERFACE_SIZE, "the table is 94 pointers");
// With 4-byte pointers the same 94 members would take 376 bytes, and every offset would be halved.
static_assert(sizeof(void*) == 8, "the table's layout is that of 64-bit libraries");

// Every member at its place: a library built against an older copy of this header still finds each routine.
static_assert(offsetof(CVKestleInterface, PrintOutput) == 0);
// These checks pin the place of a name, not its signature: a changed parameter list passes them
// and still breaks libraries already built.
static_assert(offsetof(CVKestleInterface, PrintError) == 8);
static_assert(offsetof(CVKestleInterface, ShowErrorMessageBox) == 16);
static_assert(offsetof(CVKestleInterface, ReportRuntimeError) == 24);
static_assert(offsetof(CVKestleInterface, Code_Alloc) == 32);
static_assert(offsetof(CVKestleInterface, Code_Realloc) == 40);
static_assert(offsetof(CVKestleInterface, Code_Free) == 48);
static_assert(offsetof(CVKestleInterface, String_Duplicate) == 56);
static_assert(offsetof(CVKestleInterface, ArgGetBool) == 64);
static_assert(offsetof(CVKestleInterface, ArgGetFloat) == 72);
static_assert(offsetof(CVKestleInterface, ArgGetReal) == 80);
static_assert(offsetof(CVKestleInterface, ArgGetInt32) == 88);
static_assert(offsetof(CVKestleInterface, ArgGetUInt32) == 96);
static_assert(offsetof(CVKestleInterface, ArgGetInt64) == 104);
static_assert(offsetof(CVKestleInterface, ArgGetPtr) == 112);
static_assert(offsetof(CVKestleInterface, ArgGetPtrOrInt) == 120);
static_assert(offsetof(CVKestleInterface, ArgGetString) == 128);
static_assert(offsetof(CVKestleInterface, RValue_ToBool) == 136);
static_assert(offsetof(CVKestleInterface, RValue_GetReal) == 144);
static_assert(offsetof(CVKestleInterface, RValue_ToPtr) == 152);
static_assert(offsetof(CVKestleInterface, RValue_ToInt64) == 160);
static_assert(offsetof(CVKestleInterface, RValue_ToInt32) == 168);
static_assert(offsetof(CVKestleInterface, RValue_Hash) == 176);
static_assert(offsetof(CVKestleInterface, RValue_SetElement) == 184);
static_assert(offsetof(CVKestleInterface, RValue_GetElement) == 192);
static_assert(offsetof(CVKestleInterface, RValue_Assign) == 200);
static_assert(offsetof(CVKestleInterface, RValue_GetKind) == 208);
static_assert(offsetof(CVKestleInterface, RValue_Clear) == 216);
static_assert(offsetof(CVKestleInterface, RValue_SetString) == 224);
static_assert(offsetof(CVKestleInterface, RValue_SetArrayOfReals) == 232);
static_assert(offsetof(CVKestleInterface, Script_FindByName) == 240);
static_assert(offsetof(CVKestleInterface, ReservedEntry) == 248);
static_assert(offsetof(CVKestleInterface, Function_Find) == 256);
static_assert(offsetof(CVKestleInterface, HttpGet) == 264);
static_assert(offsetof(CVKestleInterface, HttpPost) == 272);
static_assert(offsetof(CVKestleInterface, HttpRequest) == 280);
static_assert(offsetof(CVKestleInterface, SpriteLoad_Process) == 288);
static_assert(offsetof(CVKestleInterface, SpriteLoad_Cleanup) == 296);
static_assert(offsetof(CVKestleInterface, SpriteLoad_Begin) == 304);
static_assert(offsetof(CVKestleInterface, Timing_Time) == 312);
static_assert(offsetof(CVKestleInterface, Timing_Sleep) == 320);
static_assert(offsetof(CVKestleInterface, Mutex_New) == 328);
static_assert(offsetof(CVKestleInterface, Mutex_Delete) == 336);
static_assert(offsetof(CVKestleInterface, Mutex_Lock) == 344);
static_assert(offsetof(CVKestleInterface, Mutex_Unlock) == 352);
static_assert(offsetof(CVKestleInterface, QueueAsyncEvent) == 360);
static_assert(offsetof(CVKestleInterface, QueueAsyncEventWithBuffer) == 368);
static_assert(offsetof(CVKestleInterface, CreateDsMap) == 376);
static_assert(offsetof(CVKestleInterface, DsMap_AddReal) == 384);
static_assert(offsetof(CVKestleInterface, DsMap_AddString) == 392);
static_assert(offsetof(CVKestleInterface, DsMap_AddInt64) == 400);
static_assert(offsetof(CVKestleInterface, Buffer_CopyOut) == 408);
static_assert(offsetof(CVKestleInterface, Buffer_CopyIn) == 416);
static_assert(offsetof(CVKestleInterface, Buffer_Create) == 424);
// Data pointers are as wide as function pointers on these targets, so the steps of 8 run on
// unbroken through slots 54 and 55.
static_assert(offsetof(CVKestleInterface, SpareCell) == 432);
static_assert(offsetof(CVKestleInterface, NextRequestId) == 440);
static_assert(offsetof(CVKestleInterface, DsList_Create) == 448);
static_assert(offsetof(CVKestleInterface, DsMap_AddList) == 456);
static_assert(offsetof(CVKestleInterface, DsList_AddMap) == 464);
static_assert(offsetof(CVKestleInterface, DsMap_Clear) == 472);
static_assert(offsetof(CVKestleInterface, DsList_Clear) == 480);
static_assert(offsetof(CVKestleInterface, BundleFileExists) == 488);
static_assert(offsetof(CVKestleInterface, BundlePath_Resolve) == 496);
static_assert(offsetof(CVKestleInterface, SaveFileExists) == 504);
static_assert(offsetof(CVKestleInterface, SavePath_Resolve) == 512);
static_assert(offsetof(CVKestleInterface, Base64_EncodeTo) == 520);
static_assert(offsetof(CVKestleInterface, DsList_AddInt64) == 528);
static_assert(offsetof(CVKestleInterface, ReadAllow_AddDirectory) == 536);
static_assert(offsetof(CVKestleInterface, ReadAllow_AddFile) == 544);
static_assert(offsetof(CVKestleInterface, SaveAllow_AddDirectory) == 552);
static_assert(offsetof(CVKestleInterface, SaveAllow_AddFile) == 560);
static_assert(offsetof(CVKestleInterface, RValue_KindName) == 568);
static_assert(offsetof(CVKestleInterface, DsMap_AddBool) == 576);
static_assert(offsetof(CVKestleInterface, DsMap_AddValue) == 584);
static_assert(offsetof(CVKestleInterface, DsMap_DestroyIndex) == 592);
static_assert(offsetof(CVKestleInterface, Struct_Create) == 600);
static_assert(offsetof(CVKestleInterface, Struct_AddBool) == 608);
static_assert(offsetof(CVKestleInterface, Struct_AddReal) == 616);
static_assert(offsetof(CVKestleInterface, Struct_AddInt32) == 624);
static_assert(offsetof(CVKestleInterface, Struct_AddValue) == 632);
static_assert(offsetof(CVKestleInterface, Struct_AddString) == 640);
static_assert(offsetof(CVKestleInterface, ReadAllow_CoversDirectory) == 648);
static_assert(offsetof(CVKestleInterface, SaveAllow_Covers) == 656);
static_assert(offsetof(CVKestleInterface, ReadAllow_Add) == 664);
static_assert(offsetof(CVKestleInterface, DirectoryExists) == 672);
static_assert(offsetof(CVKestleInterface, Buffer_Get) == 680);
static_assert(offsetof(CVKestleInterface, Buffer_GetPosition) == 688);
static_assert(offsetof(CVKestleInterface, Buffer_GetData) == 696);
static_assert(offsetof(CVKestleInterface, GetSavePrefix) == 704);
static_assert(offsetof(CVKestleInterface, Struct_AddInt) == 712);
static_assert(offsetof(CVKestleInterface, Struct_AddInt64) == 720);
static_assert(offsetof(CVKestleInterface, Struct_GetMember) == 728);
static_assert(offsetof(CVKestleInterface, Struct_GetKeys) == 736);
// 93 times 8 is 744, and the 8 bytes of this last pointer reach the 752 of the size check.
static_assert(offsetof(CVKestleInterface, ArgGetStruct) == 744);
