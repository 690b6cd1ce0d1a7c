/*
 * Drives the asynchronous buffer saves and loads through the functions scripts call, then checks
 * the files on disk and the event that reports them. A call outside a group queues its own
 * request; between a group's begin and end the calls collect, and the end queues one request for
 * them. ProcessAsyncRequests then does the file work and hands the finished request to Record,
 * which copies the async_load map's values into g_seen for the test to compare. The request list,
 * the DS state and the file state are global, so the fixture clears pending requests before and
 * after a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/buffer/builtins_buffer.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "files/async_buffer_groups.h"
#include "files/files_state.h"
#include "files_test_support.h"
#include "foundation/files/temp_directory.h"
#include "objects/events/async_requests.h"
#include "objects/events/event_types.h"
#include "support/file_area_tree.h"
#include "support/saved_floor_hooks.h"
#include "support/scope_end.h"

namespace {

// One asynchronous event as scripts would see it: its subtype and the async_load map's values.
struct SeenEvent {
    int32_t subtype;
    // Equals the number returned by the call that queued the request, which is how a script
    // matches an event to its request.
    double id;
    // 1 when the whole request succeeded, 0 when a write failed or a file was not found.
    double status;
    double error;
};

// Grows through a test and is emptied in SetUp, so a test that processes twice finds its second
// event at index 1.
std::vector<SeenEvent> g_seen;

// Reads one number from the map of the event being dispatched. A missing map and a missing key
// both give -100, a value no test expects, so either one fails the comparison. The string key is
// released after the lookup; the entry found belongs to the map and can still be read.
double MapReal(const char* key) {
    CDS_Map* map = DS_GetMap(g_DsState.asyncLoadMap);
    if (map == nullptr) return -100;
    RValue k = String(key);
    DsMapEntry* entry = map->Find(&k);
    RValue_SetUndefined(&k);
    return entry != nullptr ? entry->value.real : -100;
}

// The values have to be copied during the dispatch: once the event is over, asyncLoadMap is -1 and
// the map can no longer be reached.
void Record(int32_t subtype) { g_seen.push_back({subtype, MapReal("id"), MapReal("status"), MapReal("error")}); }

class AsyncBufferGroupsTest : public ::testing::Test {
protected:
    // Pending work is dropped before Record is installed, so g_seen starts with nothing left by an
    // earlier test. The buffer functions are registered when the lookup fails, which keeps a
    // second test in the same process from registering them again.
    void SetUp() override {
        AsyncRequests_Clear();
        AsyncBuffer_FreePending();
        AsyncRequests_SetDispatcher(Record);
        g_seen.clear();
        int32_t index = -1;
        if (!Function_Find("buffer_save_async", &index)) RegisterBufferFunctions();
    }
    // Some tests end with requests still queued, for example the last one, so they are dropped
    // here without being processed.
    void TearDown() override {
        AsyncRequests_Clear();
        AsyncBuffer_FreePending();
        AsyncRequests_SetDispatcher(nullptr);
    }
    // Makes a buffer holding exactly these bytes and returns its index, which the caller releases
    // with Buffer_Free. An empty string asks for size 0, so a load into that buffer has to grow
    // it.
    static int32_t BufferOf(const std::string& bytes, int32_t kind = BUFFER_GROW) {
        int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), kind, 1);
        IBuffer* buffer = Buffer_Get(index);
        buffer->WriteRaw(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
        return index;
    }
    // Built anew for each test. Paths under "game/" are the bundle's and paths under "data/Game/"
    // are the save area's.
    FileAreaTree tree;
    ConsoleCapture console;
};

TEST_F(AsyncBufferGroupsTest, ASaveOutsideAGroupIsItsOwnDefaultGroup) {
    int32_t buffer = BufferOf("hello world");
    // Offset 6 skips "hello " and size -1 means up to the buffer's end, so the five bytes of
    // "world" are saved.
    double id = CallReal("buffer_save_async", {Number(buffer), String("greeting.txt"), Number(6), Number(-1)});
    EXPECT_GE(id, 0);
    EXPECT_EQ(AsyncRequests_Count(), 1) << "the request waits on the list";
    EXPECT_FALSE(tree.Exists("data/Game/default/greeting.txt")) << "nothing is written before the asynchronous phase";
    ProcessAsyncRequests();
    EXPECT_EQ(tree.Read("data/Game/default/greeting.txt"), "world");
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].subtype, ASYNC_SAVE_LOAD);
    EXPECT_EQ(g_seen[0].id, id);
    EXPECT_EQ(g_seen[0].status, 1);
    EXPECT_EQ(g_seen[0].error, 0);
    EXPECT_EQ(AsyncRequests_Count(), 0);
    EXPECT_EQ(g_DsState.asyncLoadMap, -1) << "the event's map went with the event";
    Buffer_Free(buffer);
}

TEST_F(AsyncBufferGroupsTest, AGroupIsOneFolderAndOneEvent) {
    int32_t buffer = BufferOf("abc");
    Call("buffer_async_group_begin", {String("save")});
    // Inside a group a save returns -1, since the id that the event will carry comes from the
    // group's end.
    EXPECT_EQ(CallReal("buffer_save_async", {Number(buffer), String("one.bin"), Number(0), Number(1)}), -1);
    // Asks for 5 bytes from offset 1 of a 3-byte buffer; 2 remain, so "bc" is written.
    EXPECT_EQ(CallReal("buffer_save_async", {Number(buffer), String("two.bin"), Number(1), Number(5)}), -1);
    // Offset 9 lies past the 3 bytes. The save still makes a file, an empty one, and the group
    // still ends with status 1.
    EXPECT_EQ(CallReal("buffer_save_async", {Number(buffer), String("three.bin"), Number(9), Number(1)}), -1);
    EXPECT_EQ(AsyncRequests_Count(), 0) << "a group is submitted at its end";
    double id = CallReal("buffer_async_group_end");
    ProcessAsyncRequests();
    EXPECT_EQ(tree.Read("data/Game/save/one.bin"), "a");
    EXPECT_EQ(tree.Read("data/Game/save/two.bin"), "bc") << "a range is cut at the buffer's end";
    EXPECT_EQ(tree.Read("data/Game/save/three.bin"), "");
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].id, id);
    EXPECT_EQ(g_seen[0].status, 1);

    // A write that fails turns the group's status to 0.
    Call("buffer_async_group_begin", {String("bad")});
    Call("buffer_save_async", {Number(buffer), String("fine.bin"), Number(0), Number(1)});
    // Writing a file below "blocked" makes that name a folder, so the save of the same name cannot
    // create its file. This has to be in place before the requests are processed.
    tree.Write("data/Game/bad/blocked/keep", "a folder where the file should go");
    Call("buffer_save_async", {Number(buffer), String("blocked"), Number(0), Number(1)});
    Call("buffer_async_group_end");
    ProcessAsyncRequests();
    ASSERT_EQ(g_seen.size(), 2u);
    // One failure sets the status of the whole group, although fine.bin was written.
    EXPECT_EQ(g_seen[1].status, 0);
    EXPECT_EQ(tree.Read("data/Game/bad/fine.bin"), "a");
    Buffer_Free(buffer);
}

TEST_F(AsyncBufferGroupsTest, ALoadGrowsItsBufferAndHoldsItUntilTheEvent) {
    tree.Write("data/Game/default/hundred.bin", std::string(100, 'h'));
    int32_t buffer = BufferOf("12345678");
    // The 100 bytes go in at offset 8, behind the existing 8, so the buffer grows to 8 + 100 = 108
    // bytes.
    CallReal("buffer_load_async", {Number(buffer), String("hundred.bin"), Number(8), Number(-1)});
    // The queued load counts as a user of the buffer, which makes delete and resize fail until the
    // request has been processed.
    EXPECT_EQ(Buffer_Get(buffer)->refCount, 1);
    EXPECT_EQ(Call("buffer_delete", {Number(buffer)}).error, "Cannot delete buffer, it's in use by 1 others");
    EXPECT_EQ(Call("buffer_resize", {Number(buffer), Number(4)}).error, "Cannot resize buffer, it's in use by 1 others");
    ProcessAsyncRequests();
    EXPECT_EQ(Buffer_Get(buffer)->refCount, 0);
    EXPECT_EQ(Buffer_Get(buffer)->size, 108);
    // The first 10 bytes are the 8 that were there and 2 of the loaded ones: bytes before the
    // offset are kept.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(buffer)->data), 10), "12345678hh");
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].status, 1);

    // A file found nowhere completes with status 0.
    CallReal("buffer_load_async", {Number(buffer), String("missing.bin"), Number(0), Number(-1)});
    ProcessAsyncRequests();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].status, 0);
    Buffer_Free(buffer);
}

TEST_F(AsyncBufferGroupsTest, LoadGroupsComeFromOneArea) {
    tree.Write("game/a.bin", "A");
    tree.Write("game/b.bin", "B");
    tree.Write("data/Game/c.bin", "C");
    int32_t first = BufferOf("");
    int32_t second = BufferOf("");
    Call("buffer_async_group_begin", {String("level")});
    Call("buffer_load_async", {Number(first), String("a.bin"), Number(0), Number(-1)});
    Call("buffer_load_async", {Number(second), String("b.bin"), Number(0), Number(-1)});
    Call("buffer_async_group_end");
    ProcessAsyncRequests();
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].status, 1);
    EXPECT_EQ(Buffer_Get(first)->data[0], 'A');
    EXPECT_EQ(Buffer_Get(second)->data[0], 'B');

    Call("buffer_async_group_begin", {String("mixed")});
    Call("buffer_load_async", {Number(first), String("a.bin"), Number(0), Number(-1)});
    Call("buffer_load_async", {Number(second), String("c.bin"), Number(0), Number(-1)});
    // The mix is reported at the group's end: a.bin is found in the bundle and c.bin in the save
    // area.
    EXPECT_EQ(Call("buffer_async_group_end").error, "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_EQ(Buffer_Get(first)->refCount, 0) << "a refused group holds no buffer";
    EXPECT_EQ(Buffer_Get(second)->refCount, 0);
    EXPECT_EQ(AsyncRequests_Count(), 0);
    Buffer_Free(first);
    Buffer_Free(second);
}

TEST_F(AsyncBufferGroupsTest, MisusedGroupsAreErrors) {
    int32_t buffer = BufferOf("x");
    EXPECT_EQ(Call("buffer_async_group_end").error, "no matching buffer_group_begin");
    // The group's name becomes the folder its files are saved in, as "save" does in the group test
    // above.
    for (const char* name : {"a b", "a\tb", "a/b", "a\\b", "a\nb"})
        EXPECT_EQ(Call("buffer_async_group_begin", {String(name)}).error,
                  "Group name should not contain whitespace or slash characters.")
            << name;
    Call("buffer_async_group_begin", {String("g")});
    // Group "g" is still open, so a second begin is refused even under another name.
    EXPECT_EQ(Call("buffer_async_group_begin", {String("h")}).error, "only one buffer group at a time");
    EXPECT_EQ(Call("buffer_async_group_end").error, "no content in group to save");
    Call("buffer_async_group_begin", {String("g")});
    Call("buffer_save_async", {Number(buffer), String("s"), Number(0), Number(1)});
    EXPECT_EQ(Call("buffer_load_async", {Number(buffer), String("l"), Number(0), Number(1)}).error,
              "mixing async save and loads in the same group");
    // The buffer index is checked at the call itself, not when the request is processed.
    EXPECT_EQ(Call("buffer_save_async", {Number(9999), String("s"), Number(0), Number(1)}).error,
              "Illegal Buffer Index 9999");
    Buffer_Free(buffer);
}

TEST_F(AsyncBufferGroupsTest, OptionsAndTheTemporaryLocation) {
    // Static because a member function of a local struct cannot use the enclosing function's
    // automatic variables. It outlives the test, hence the clear.
    static std::vector<std::string> allowed;
    allowed.clear();
    struct Game {
        static void Allow(const char* folder) { allowed.emplace_back(folder); }
    };
    static const FilesGameServices services = {Game::Allow};
    SavedFloorHooks saved;
    FilesHooks_SetGameServices(&services);
    EXPECT_EQ(CallReal("buffer_async_group_option", {String("subtitle"), String("Slot 1")}), 1);
    EXPECT_EQ(CallReal("buffer_async_group_option", {String("showdialog"), Number(1)}), 1);
    // The return value does not tell whether an option was stored: this call returns 0, yet the
    // index becomes 3.
    EXPECT_EQ(CallReal("buffer_async_group_option", {String("accountindex"), Number(3)}), 0);
    EXPECT_EQ(g_FilesState.async.options.accountIndex, 3);
    EXPECT_STREQ(g_FilesState.async.options.subtitle, "Slot 1");
    // Discards earlier output, so the next Take holds the unknown option's line alone.
    console.Take();
    EXPECT_EQ(CallReal("buffer_async_group_option", {String("colour"), Number(3)}), 0);
    EXPECT_EQ(console.Take(), "unknown option colour passed to F_BUFFER_Async_Group_Option\n");

    // Only folders inside the save area or the temporary folder join the save allow list.
    InitTempDirectory();
    // The returned string is the caller's to free, so it is copied into tempFolder first.
    char* temp = GetTempDirectory();
    std::string tempFolder = std::string(temp) + "/kestle-staging";
    MemoryManager_Free(temp);
    // Accepted and refused folders both return 0; what separates them is whether Allow was called,
    // and refusals also print a console line.
    EXPECT_EQ(CallReal("buffer_async_group_option", {String("temprloc"), String(tempFolder.c_str())}), 0);
    EXPECT_EQ(CallReal("buffer_async_group_option", {String("temprloc"), String((tree.Save() + "/stage").c_str())}), 0);
    for (const char* outside : {"/etc", "/", "../../etc"})
        EXPECT_EQ(CallReal("buffer_async_group_option", {String("temprloc"), String(outside)}), 0);
    // Comparing the whole list proves that the three outside folders, the relative one included,
    // did not reach Allow.
    EXPECT_EQ(allowed, (std::vector<std::string>{tempFolder, tree.Save() + "/stage"}));
    EXPECT_NE(console.Take().find("temprloc refused: /etc"), std::string::npos);

    // The end of a group resets the account index.
    int32_t buffer = BufferOf("x");
    Call("buffer_async_group_begin", {String("g")});
    Call("buffer_save_async", {Number(buffer), String("s"), Number(0), Number(1)});
    Call("buffer_async_group_end");
    // The index was 3 from the option set above and is back to -1 at the group's end, before the
    // request is processed.
    EXPECT_EQ(g_FilesState.async.options.accountIndex, -1);
    Buffer_Free(buffer);
}

} // namespace
