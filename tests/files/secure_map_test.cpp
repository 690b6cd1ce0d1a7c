/*
 * Checks that a map saved under this machine's key comes back unchanged, from a file or from a
 * buffer. The stored form is the 80 key characters followed by the map's JSON text in Base64, and
 * loading goes ahead only when those first characters are this machine's key. The tests save a
 * sample map, load it into a new one and compare the two as JSON, then damage or forge the stored
 * form and expect -1. A buffer must be put back to the start of the form before it is loaded.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/containers/ds_list.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/ds_map_secure.h"
#include "files/json_ds_maps.h"
#include "files_test_support.h"
#include "foundation/text/base64.h"
#include "support/file_area_tree.h"

namespace {

// A map holding a number, a text, a nested list and a nested map.
int32_t SampleMap() {
    // The guard covers the decode and ends on return, so callers hold no lock when they go on to
    // save.
    DsMutexGuard lock;
    return Json_DecodeToMap("{ \"n\": 2.5, \"t\": \"text\", \"l\": [ 1, \"x\" ], \"m\": { \"d\": \"e\" } }");
}

// If the file cannot be opened, getline stores nothing and the result is empty; the key comparison
// is skipped in that case.
std::string MachineId() {
    std::ifstream file("/etc/machine-id");
    std::string line;
    std::getline(file, line);
    return line;
}

// The key comes from this machine's identifier and is 80 lower-case hexadecimal digits; another
// identifier gives another key.
TEST(SecureMap, TheKeyIsTheMachines) {
    std::string key = DsMapSecure_BuildKey();
    ASSERT_EQ(key.size(), 80u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    if (!MachineId().empty()) {
        EXPECT_EQ(key, DsMapSecure_BuildKeyFor(MachineId().c_str()));
    }
    EXPECT_NE(DsMapSecure_BuildKeyFor("another machine"), key);
    EXPECT_EQ(DsMapSecure_BuildKeyFor(""), DsMapSecure_BuildKeyFor("NOT SUPPORTED"));
    EXPECT_EQ(DsMapSecure_BuildKeyFor("x").size(), 80u) << "a one-character identifier still makes a key";
}

TEST(SecureMap, FilesRoundTripOnThisMachineOnly) {
    FileAreaTree tree;
    ConsoleCapture console;
    int32_t map = SampleMap();
    ASSERT_TRUE(DsMapSecure_Save(map, "secure/one.dat"));
    ASSERT_TRUE(DsMapSecure_Save(map, "two.dat"));
    std::string stored = tree.Read("data/Game/secure/one.dat");
    EXPECT_EQ(stored.substr(0, 80), DsMapSecure_BuildKey());
    // The key part does not depend on the file name or on which save wrote it.
    EXPECT_EQ(tree.Read("data/Game/two.dat").substr(0, 80), stored.substr(0, 80));
    EXPECT_EQ(stored.find(MachineId()), std::string::npos) << "the identifier itself is never stored";

    int32_t loaded = DsMapSecure_Load("secure/one.dat");
    ASSERT_GE(loaded, 0);
    EXPECT_NE(loaded, map);
    // The ids differ, so the contents are compared as JSON text, which also covers the nested list
    // and map.
    EXPECT_EQ(Json_EncodeMap(loaded), Json_EncodeMap(map));
    std::string printed = console.Output() + console.Debug() + console.Error();
    // Sixteen characters are enough to catch a key that was printed only in part.
    EXPECT_EQ(printed.find(DsMapSecure_BuildKey().substr(0, 16)), std::string::npos) << "the key is never printed";
    if (!MachineId().empty()) {
        EXPECT_EQ(printed.find(MachineId()), std::string::npos) << "nor the identifier";
    }

    // Another machine's file, a changed first byte and a short file are all refused.
    std::string json = "{ \"a\": 1.0 }";
    // Base64 turns each started group of 3 bytes into 4 characters. The 12 characters and their
    // ending zero are 13 bytes, so 5 groups, 20 characters and one more for a terminator.
    std::string encoded(4 * ((json.size() + 3) / 3) + 1, '\0');
    Base64_Encode(json.c_str(), json.size() + 1, encoded.data());
    tree.Write("data/Game/other.dat", DsMapSecure_BuildKeyFor("another machine") + encoded.c_str());
    EXPECT_EQ(DsMapSecure_Load("other.dat"), -1);
    // Only the key differs from the file refused above, so that refusal was about the key and not
    // the form.
    tree.Write("data/Game/this.dat", DsMapSecure_BuildKey() + encoded.c_str());
    EXPECT_GE(DsMapSecure_Load("this.dat"), 0) << "the same form with this machine's key loads";
    std::string changed = stored;
    // An 'a' becomes 'b' and anything else becomes 'a', so the character is certain to change.
    changed[0] = changed[0] == 'a' ? 'b' : 'a';
    tree.Write("data/Game/changed.dat", changed);
    EXPECT_EQ(DsMapSecure_Load("changed.dat"), -1);
    tree.Write("data/Game/short.dat", stored.substr(0, 79));
    EXPECT_EQ(DsMapSecure_Load("short.dat"), -1);
    EXPECT_EQ(DsMapSecure_Load("missing.dat"), -1);

    // A destroyed map is stored as an empty one.
    {
        DsMutexGuard lock;
        DS_DestroyMap(map);
    }
    ASSERT_TRUE(DsMapSecure_Save(map, "empty.dat"));
    int32_t empty = DsMapSecure_Load("empty.dat");
    ASSERT_GE(empty, 0);
    EXPECT_EQ(DS_GetMap(empty)->Size(), 0);
}

TEST(SecureMap, BuffersRoundTripFromTheirStart) {
    FileAreaTree tree;
    int32_t map = SampleMap();
    // Sixteen bytes cannot hold even the 80-character key, so this save relies on the buffer
    // growing.
    int32_t buffer = Buffer_Create(16, BUFFER_GROW, 1);
    EXPECT_EQ(DsMapSecure_SaveBuffer(map, buffer), 0);
    Buffer_Get(buffer)->Seek(BUFFER_SEEK_START, 0);
    int32_t loaded = DsMapSecure_LoadBuffer(buffer);
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Json_EncodeMap(loaded), Json_EncodeMap(map));
    Buffer_Get(buffer)->Seek(BUFFER_SEEK_START, 1);
    EXPECT_EQ(DsMapSecure_LoadBuffer(buffer), -1) << "anywhere but the start of the form";
    EXPECT_EQ(DsMapSecure_LoadBuffer(-1), -1);
    Buffer_Free(buffer);
    // Through the built-in, a missing buffer is the buffer table's error.
    EXPECT_EQ(RaisedMessage([&] { DsMapSecure_SaveBuffer(map, 9999); }), "Illegal Buffer Index 9999");
}

} // namespace
