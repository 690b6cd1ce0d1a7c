/*
 * Calls the table of engine routines that native libraries receive and compares the results with
 * the engine's own state. The fixture fills a new table for each test, and the tests then go
 * through its entries by subject: values, structs, buffers, paths, allow-lists, data structures
 * and locks. Errors are checked in two ways: Raised catches the exception of a direct call, while
 * an ErrorCaptureScope lets the call return and records the failure. The allow-lists and game
 * paths outlive a single test, so they are cleared or reset after use.
 */
#include "game/extension_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "game/start/path_allow_list.h"
#include "objects/events/async_requests.h"
#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "script/values/ref_string.h"
#include "support/command_line_reset.h"
#include "support/temp_directory.h"
#include "foundation/run/game_settings.h"
#include "system/system_hooks.h"

// The table of engine routines native libraries receive, called from C++ as a library calls it.
// Outside any library call on the script thread, a routine's runtime error is raised at once.

namespace {

// A null pointer cannot be made into a std::string, so a value without text gets a visible
// placeholder that fails a comparison readably.
std::string TextOf(const RValue* value) {
    const char* text = RValue_GetText(value);
    return text != nullptr ? text : "<not a string>";
}

class ExtensionTable : public testing::Test {
protected:
    void SetUp() override { ExtensionInterface_Fill(&m_table); }
    void TearDown() override {
        PathAllowList_Clear(ReadAllowList);
        PathAllowList_Clear(SaveAllowList);
    }
    // The message of the runtime error the body raised, "" for none.
    template <typename Body> static std::string Raised(Body body) {
        // Only the engine's own exception type is caught. Any other leaves the function and fails
        // the test through gtest.
        try {
            body();
        } catch (const CVVTLException& error) {
            return error.Message();
        }
        return "";
    }
    // Zeroed before it is filled, so an entry that the filler misses stays null and shows up in
    // EverySlotIsFilled.
    CVKestleInterface m_table{};
};

// Every entry is filled but the reserved one; the two variables are the engine's own, and the
// game installs the filler for the extensions' start.
TEST_F(ExtensionTable, EverySlotIsFilled) {
    EXPECT_EQ(SystemHooks_Get().fillExtensionInterface, ExtensionInterface_Fill);
    void* slots[CV_KESTLE_INTERFACE_SLOTS];
    // The table can be viewed as an array of pointers only if it has exactly one pointer's room
    // for each slot. A member added without raising the slot count stops the build here.
    static_assert(sizeof slots == sizeof m_table);
    std::memcpy(slots, &m_table, sizeof slots);
    for (int32_t slot = 0; slot < CV_KESTLE_INTERFACE_SLOTS; ++slot) {
        if (slot == 31) EXPECT_EQ(slots[slot], nullptr);
        else EXPECT_NE(slots[slot], nullptr) << "slot " << slot;
    }
    EXPECT_EQ(*m_table.SpareCell, 0);
    // The addresses are compared, not just the numbers: a library that advances the counter must
    // advance the engine's own cell.
    EXPECT_EQ(m_table.NextRequestId, AsyncRequests_NextIdCell());
    EXPECT_EQ(*m_table.NextRequestId, AsyncRequests_NextId());
}

// The value slots as the engine defines them.
TEST_F(ExtensionTable, ValueSlots) {
    const RValue negative = Number(-3.7);
    const RValue undefined = RawValue(KIND_UNDEFINED, 0);
    // The fraction is dropped towards zero, so -3.7 becomes -3, whose low 32 bits are 0xFFFFFFFD.
    // Rounding down would give -4 and another hash.
    EXPECT_EQ(m_table.RValue_Hash(&negative), 0xFFFFFFFDu) << "the 32-bit pattern of -3";
    EXPECT_EQ(m_table.RValue_Hash(&undefined), 1u);
    RValue unset = RawValue(KIND_UNSET, 0);
    unset.i64 = 0x500000007;
    uint32_t hash = 0;
    EXPECT_EQ(Raised([&] { hash = m_table.RValue_Hash(&unset); }), "HASH argument is unset");
    {
        // With a capture in scope the same call does not throw. It returns the low half of
        // 0x500000007, which is 7, and the error is read from the capture instead.
        ErrorCaptureScope capture;
        EXPECT_EQ(m_table.RValue_Hash(&unset), 7u) << "the payload's low 32 bits";
        EXPECT_TRUE(capture.Failed());
    }

    RValue value{};
    RValue_InitUndefined(&value);
    const double numbers[] = {1.5, -2, 8};
    m_table.RValue_SetArrayOfReals(&value, 3, numbers);
    ASSERT_EQ(m_table.RValue_GetKind(&value), static_cast<int32_t>(KIND_ARRAY));
    EXPECT_STREQ(m_table.RValue_KindName(&value), "array");
    ASSERT_EQ(value.arr->m_length, 3);
    EXPECT_EQ(value.arr->m_items[1].real, -2);
    m_table.RValue_SetString(&value, "text");
    EXPECT_EQ(TextOf(&value), "text");
    RValue copy{};
    RValue_InitUndefined(&copy);
    m_table.RValue_Assign(&copy, &value);
    EXPECT_EQ(copy.str, value.str) << "the assignment shares the string";
    m_table.RValue_Clear(&value);
    m_table.RValue_Clear(&copy);
    EXPECT_EQ(m_table.RValue_GetKind(&value), static_cast<int32_t>(KIND_UNDEFINED));
    // Clearing resets the payload as well as the kind, so no old pointer is left in the value.
    EXPECT_EQ(value.i64, 0);
    RValue text = String("2.5");
    EXPECT_EQ(m_table.RValue_GetReal(&text), 2.5);
    RValue_Free(&text);
}

// Structs built and read through the struct slots; the argument slot for structs.
TEST_F(ExtensionTable, StructSlots) {
    RValue value{};
    RValue_InitUndefined(&value);
    m_table.Struct_Create(&value);
    ASSERT_EQ(RValue_Kind(&value), KIND_OBJECT);
    m_table.Struct_AddReal(&value, "a", 1);
    m_table.Struct_AddInt64(&value, "b", int64_t{1} << 40);
    m_table.Struct_AddString(&value, "c", "three");
    const char* names[2] = {};
    int32_t room = 2;
    // The third argument goes both ways: it brings the room in the array and takes back the number
    // of names written. The return value is the full count, so 3 against a room of 2 tells the
    // caller that names were left out.
    EXPECT_EQ(m_table.Struct_GetKeys(&value, names, &room), 3) << "the member count";
    EXPECT_EQ(room, 2) << "no more names than the room";
    EXPECT_EQ(m_table.Struct_GetKeys(&value, nullptr, nullptr), 3) << "a null count is room for none";
    EXPECT_EQ(m_table.Struct_GetMember(&value, "b")->kind, KIND_INT64);
    EXPECT_EQ(TextOf(m_table.Struct_GetMember(&value, "c")), "three");
    RValue number = Number(4);
    room = 5;
    EXPECT_EQ(m_table.Struct_GetKeys(&number, names, &room), 0);
    // A value that is not a struct also rewrites the room, here from 5 to 0, so the caller does
    // not read stale names.
    EXPECT_EQ(room, 0);

    RValue arguments[2] = {Number(1), value};
    // The result points into the caller's argument array; it is not a copy.
    EXPECT_EQ(m_table.ArgGetStruct(arguments, 1), &arguments[1]);
    RValue* found = &arguments[1];
    const std::string raised = Raised([&] { found = m_table.ArgGetStruct(arguments, 0); });
    // The slot takes an index from 0 but the message counts from 1, so index 0 is reported as
    // argument 1.
    EXPECT_NE(raised.find(" argument 1 incorrect type (number) expecting a struct (object)"), std::string::npos)
        << raised;
    {
        ErrorCaptureScope capture;
        EXPECT_EQ(m_table.ArgGetStruct(arguments, 0), nullptr);
    }
    RValue_SetUndefined(&value);
}

// The adapters of the buffer slots, base64 and the area paths.
TEST_F(ExtensionTable, BufferBase64AndPathSlots) {
    const int32_t buffer = m_table.Buffer_Create(1024, 1, 1);
    ASSERT_GE(buffer, 0);
    const char written[] = "0123456789";
    EXPECT_EQ(m_table.Buffer_CopyIn(buffer, 0, written, 10, false, false), 10);
    void* block = nullptr;
    int32_t size = -1;
    ASSERT_TRUE(m_table.Buffer_CopyOut(buffer, &block, &size));
    EXPECT_EQ(size, 10) << "the written bytes, not the capacity";
    EXPECT_EQ(std::memcmp(block, written, 10), 0);
    // The copied block belongs to the caller, who must hand it back through the table's own
    // Code_Free.
    m_table.Code_Free(block);
    IBuffer* held = m_table.Buffer_Get(buffer);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(m_table.Buffer_GetData(held), held->data);
    Buffer_Free(buffer);
    // The address of size serves as a marker: it is not null, so an output cleared on failure
    // would be noticed.
    block = &size;
    EXPECT_FALSE(m_table.Buffer_CopyOut(buffer, &block, &size));
    EXPECT_EQ(block, &size) << "outputs untouched";
    EXPECT_EQ(m_table.Buffer_CopyIn(buffer, 0, written, 10, false, false), -1);
    const int32_t empty = m_table.Buffer_Create(16, 1, 1);
    ASSERT_TRUE(m_table.Buffer_CopyOut(empty, &block, &size));
    // An empty buffer is a success with a null block, so callers must judge failure by the return
    // value and not by the pointer.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0);
    Buffer_Free(empty);

    struct Case {
        int32_t length;
        int32_t outputSize;
        bool encoded;
        const char* text;
    };
    // The room asked for is the encoded text plus four bytes, more than the terminator needs.
    // Three bytes encode to 4 characters and need 8; four bytes encode to 8 characters and need
    // 12. One byte less is refused.
    const Case cases[] = {{3, 8, true, "AQID"}, {3, 7, false, "xxxxxxx"}, {0, 4, true, ""},
                          {0, 3, false, "xxx"}, {4, 12, true, "AQIDBA=="}, {4, 11, false, "xxxxxxxxxxx"}};
    const unsigned char bytes[] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        char output[16];
        std::memset(output, 'x', sizeof output);
        EXPECT_EQ(m_table.Base64_EncodeTo(bytes, c.length, output, c.outputSize), c.encoded) << c.length << "/" << c.outputSize;
        // A refused call leaves the filler in place with no NUL, so the length must come from the
        // output size. After a success the text is read up to the NUL that the encoder wrote.
        const std::string got = c.encoded ? std::string(output) : std::string(output, static_cast<size_t>(c.outputSize));
        EXPECT_EQ(got, c.text) << c.length << "/" << c.outputSize;
    }

    TempDirectory game;
    ResetGamePaths();
    GameSettings_SetPackagePath(game.File("data.win").c_str());
    char full[kResolvedPathBytes];
    ASSERT_TRUE(m_table.BundlePath_Resolve(full, sizeof full, "notes.txt"));
    // Guarantees that the four-byte output below is too short for the same path, wherever the
    // temporary folder lies.
    ASSERT_GT(std::strlen(full), 4u);
    char shortOutput[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(m_table.BundlePath_Resolve(shortOutput, sizeof shortOutput, "notes.txt"));
    EXPECT_EQ(shortOutput[0], '\0') << "a path that does not fit leaves the output empty";
    EXPECT_EQ(shortOutput[1], 'x') << "and nothing is written past its start";
    EXPECT_FALSE(m_table.BundlePath_Resolve(full, sizeof full, nullptr));
    EXPECT_FALSE(m_table.SavePath_Resolve(full, sizeof full, ""));
    EXPECT_TRUE(m_table.SavePath_Resolve(full, sizeof full, "save.txt"));
    ResetGamePaths();
}

// The allow-list slots: a folder is added once, and a file under a listed folder adds nothing.
TEST_F(ExtensionTable, AllowListSlots) {
    EXPECT_TRUE(m_table.ReadAllow_AddDirectory("/kestle-extension/data"));
    const PathAllowListNode* head = PathAllowList_Head(ReadAllowList);
    EXPECT_TRUE(m_table.ReadAllow_AddDirectory("/kestle-extension/data/inner"));
    EXPECT_TRUE(m_table.ReadAllow_AddFile("/kestle-extension/data/file.txt"));
    // A new entry becomes the head of the list, so an unchanged head shows that neither call added
    // one. Their result of true therefore means that the path is covered, not that it was
    // inserted.
    EXPECT_EQ(PathAllowList_Head(ReadAllowList), head) << "nothing added";
    EXPECT_TRUE(m_table.ReadAllow_CoversDirectory("/kestle-extension/data/x"));
    EXPECT_FALSE(m_table.SaveAllow_Covers("/kestle-extension/save/a.txt"));
    EXPECT_TRUE(m_table.SaveAllow_AddFile("/kestle-extension/save/a.txt"));
    EXPECT_TRUE(m_table.SaveAllow_Covers("/kestle-extension/save/a.txt"));
    // A listed file covers itself alone; its neighbour b.txt is covered only once the folder is
    // added.
    EXPECT_FALSE(m_table.SaveAllow_Covers("/kestle-extension/save/b.txt"));
    EXPECT_TRUE(m_table.SaveAllow_AddDirectory("/kestle-extension/save"));
    EXPECT_TRUE(m_table.SaveAllow_Covers("/kestle-extension/save/b.txt"));
    m_table.ReadAllow_Add("/kestle-extension/data", true);
    EXPECT_NE(PathAllowList_Head(ReadAllowList), head) << "slot 83 adds without looking";
}

// The data-structure slots raise their errors for a caller outside any library.
TEST_F(ExtensionTable, DataStructureSlotsReportBadIndexes) {
    const int32_t map = CreateDsMap(0);
    const int32_t list = m_table.DsList_Create();
    // Destroying the list leaves an index that names nothing, which the calls below use as their
    // bad index.
    DS_DestroyList(list);
    EXPECT_EQ(Raised([&] { m_table.DsMap_AddList(map, "k", list); }), "Invalid list index for value");
    EXPECT_EQ(Raised([&] { m_table.DsList_AddInt64(list, 1); }), "Data structure with index does not exist.");
    EXPECT_EQ(Raised([&] { m_table.DsList_Clear(list); }), "Data structure with index does not exist.");
    EXPECT_EQ(Raised([&] { m_table.DsMap_Clear(map); }), "");
    EXPECT_EQ(Raised([&] { m_table.DsMap_DestroyIndex(map); }), "");
    EXPECT_EQ(DS_GetMap(map), nullptr);
    // The same call succeeded before the map was destroyed, so the error comes from the index no
    // longer being in use.
    EXPECT_EQ(Raised([&] { m_table.DsMap_Clear(map); }), "Data structure with index does not exist.");
}

// Locks made for a library are the engine's re-entrant locks.
TEST_F(ExtensionTable, LockSlots) {
    Mutex* lock = m_table.Mutex_New("library lock");
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(m_table.Mutex_Lock(lock));
    // The same thread takes the lock twice, which a plain lock would not allow. Each successful
    // lock needs its own unlock, hence two of them before the delete.
    EXPECT_TRUE(m_table.Mutex_Lock(lock)) << "re-entrant";
    m_table.Mutex_Unlock(lock);
    m_table.Mutex_Unlock(lock);
    m_table.Mutex_Delete(lock);
    m_table.Mutex_Delete(nullptr);
    char* copy = m_table.String_Duplicate("dup");
    EXPECT_STREQ(copy, "dup");
    // The duplicate is the caller's to release, through Code_Free as with the buffer's block.
    m_table.Code_Free(copy);
    EXPECT_EQ(m_table.String_Duplicate(nullptr), nullptr);
}

} // namespace
