/*
 * Checks the map built-ins by name: what they return, how bad indexes and refused values are
 * reported, how nested lists and maps are marked, and in what order a map is walked. Keys and
 * values go in through the built-ins and come back through finds, walks, arrays or the text form;
 * one test also looks at a stored value directly, under the lock. The walk order is worked out
 * independently with zlib. The last two tests belong together: one produces a map's text in
 * process, the other expects that text from a package that is built and then played.
 */
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "ds_builtin_call.h"
#include "script/values/ref_array.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"

namespace {

// The pools are emptied before and after each test, so the literal indexes in the tests, such as
// list 3, refer to what that test created.
class DsMapBuiltins : public testing::Test {
  protected:
    void SetUp() override { DS_FreeAll(); }
    void TearDown() override { DS_FreeAll(); }
};

// An array value holding the values given.
RValue ArrayValueOf(std::vector<RValue> items) {
    RValue array = NewArray();
    for (size_t i = 0; i < items.size(); ++i) {
        // The array grows as elements are set at 0, 1, 2 and so on, so the items keep their order.
        RValue_SetElement(&array, &items[i], nullptr, static_cast<int32_t>(i));
        // Done once the item has been handed to the array, so the local vector ends up holding
        // none of the values.
        RValue_SetUndefined(&items[i]);
    }
    return array;
}

// Reads the array's storage directly up to its length. The value must hold an array, because arr
// is followed without a check.
std::vector<std::string> Texts(const RValue* array) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < array->arr->m_length; ++i)
        texts.push_back(TextOf(&array->arr->m_items[i]));
    return texts;
}

// A bad index raises the index error; the built-in has left its early result behind (the value
// it returns with while errors are only recorded).
TEST_F(DsMapBuiltins, BadIndexesAndEarlyResults) {
    int32_t map = CallIndex("ds_map_create");
    Call("ds_map_destroy", {Real(map)});
    // One table row per built-in, with the result it leaves behind after the index error. The add
    // and replace families leave 0 and the others listed leave undefined.
    struct Case {
        const char* name;
        double early; // NaN: undefined
    } cases[] = {
        {"ds_map_add", 0},
        {"ds_map_add_list", 0},
        {"ds_map_add_map", 0},
        {"ds_map_replace", 0},
        {"ds_map_replace_list", 0},
        {"ds_map_replace_map", 0},
        {"ds_map_size", NAN},
        {"ds_map_find_value", NAN},
        {"ds_map_set_post", NAN},
        {"ds_map_is_map", NAN},
        {"ds_map_find_first", NAN},
        {"ds_map_write", NAN},
        {"ds_map_keys_to_array", NAN},
        {"ds_map_exists", NAN},
        {"ds_map_clear", NAN},
    };
    for (const Case& c : cases) {
        // Three ways for an index to be bad: a destroyed map, a negative number, and a number past
        // the slots in use.
        for (double index : {double(map), -1.0, 100.0}) {
            Outcome outcome = Call(c.name, {Real(index), String("k"), Real(0)});
            EXPECT_EQ(outcome.error, kBadIndex) << c.name << " " << index;
            // NaN compares unequal even to itself, so undefined needs its own branch and cannot go
            // through EXPECT_EQ.
            if (std::isnan(c.early))
                EXPECT_TRUE(outcome.Undefined()) << c.name;
            else
                EXPECT_EQ(outcome.Real(), c.early) << c.name;
        }
    }
    // set_pre makes its result the value before it looks at the map.
    Outcome pre = Call("ds_map_set_pre", {Real(map), String("k"), String("value")});
    EXPECT_EQ(pre.error, kBadIndex);
    EXPECT_EQ(pre.Text(), "value");
    // Copy tests the destination, then the source.
    int32_t live = CallIndex("ds_map_create");
    // The first argument is the destination, so this call fails on its source and the next one on
    // its destination.
    EXPECT_EQ(Call("ds_map_copy", {Real(live), Real(99)}).error, kBadIndex);
    EXPECT_EQ(Call("ds_map_copy", {Real(99), Real(live)}).error, kBadIndex);
    // A destroyed map below the count is destroyed again silently; past the count it is reported.
    EXPECT_EQ(Call("ds_map_destroy", {Real(map)}).error, "");
    EXPECT_EQ(Call("ds_map_destroy", {Real(100)}).error, kBadIndex);
}

TEST_F(DsMapBuiltins, AddSetReplaceAndTheirResults) {
    int32_t map = CallIndex("ds_map_create");
    // ds_map_add returns 1 when it stores the pair and 0 when the key is already there, in which
    // case the old value stays.
    EXPECT_EQ(CallReal("ds_map_add", {Real(map), String("k"), Real(1)}), 1);
    EXPECT_EQ(CallReal("ds_map_add", {Real(map), String("k"), Real(2)}), 0) << "the key was there";
    EXPECT_EQ(CallReal("ds_map_find_value", {Real(map), String("k")}), 1) << "and kept its value";
    // Replace overwrites the value and returns 1 for a key that exists. For a missing key it adds
    // the pair but returns 0, so 0 does not mean that nothing was stored.
    EXPECT_EQ(CallReal("ds_map_replace", {Real(map), String("k"), Real(3)}), 1);
    EXPECT_EQ(CallReal("ds_map_find_value", {Real(map), String("k")}), 3);
    EXPECT_EQ(CallReal("ds_map_replace", {Real(map), String("new"), Real(4)}), 0) << "added";
    EXPECT_EQ(CallReal("ds_map_find_value", {Real(map), String("new")}), 4);

    // ds_map_set stores like replace but returns nothing that tells whether the key was new.
    EXPECT_TRUE(Call("ds_map_set", {Real(map), String("k"), Real(5)}).Undefined());
    EXPECT_EQ(CallReal("ds_map_find_value", {Real(map), String("k")}), 5);
    // With an old value to return, the post form returns it; the next call has none and returns
    // the value it was given.
    EXPECT_EQ(CallReal("ds_map_set_post", {Real(map), String("k"), Real(6)}), 5) << "the value it held";
    EXPECT_EQ(CallReal("ds_map_set_post", {Real(map), String("fresh"), Real(7)}), 7) << "the new value";
    EXPECT_EQ(Call("ds_map_set_pre", {Real(map), String("k"), String("eight")}).Text(), "eight");
    EXPECT_EQ(Call("ds_map_find_value", {Real(map), String("k")}).Text(), "eight");
    // The three keys are k, new and fresh. The repeated writes to k did not add any.
    EXPECT_EQ(CallReal("ds_map_size", {Real(map)}), 3);
    EXPECT_EQ(CallReal("ds_map_exists", {Real(map), String("fresh")}), 1);
    Call("ds_map_delete", {Real(map), String("fresh")});
    EXPECT_EQ(CallReal("ds_map_exists", {Real(map), String("fresh")}), 0);
    EXPECT_TRUE(Call("ds_map_find_value", {Real(map), String("fresh")}).Undefined());
    EXPECT_EQ(CallReal("ds_map_empty", {Real(map)}), 0);
    Call("ds_map_clear", {Real(map)});
    EXPECT_EQ(CallReal("ds_map_empty", {Real(map)}), 1);
    // A key kind maps refuse.
    EXPECT_EQ(Call("ds_map_set", {Real(map), OfKind(KIND_NULL, 0), Real(1)}).error,
              "Illegal key type for ds_map");
}

// Nested lists and maps: the value carries a mark that the map keeps and scripts never see.
TEST_F(DsMapBuiltins, NestedMarksAreKeptButStrippedOnRead) {
    int32_t map = CallIndex("ds_map_create");
    int32_t list = CallIndex("ds_list_create");
    int32_t inner = CallIndex("ds_map_create");
    EXPECT_EQ(CallReal("ds_map_add_list", {Real(map), String("l"), Real(list)}), 1);
    EXPECT_EQ(CallReal("ds_map_add_map", {Real(map), String("m"), Real(inner)}), 1);

    Outcome isList = Call("ds_map_is_list", {Real(map), String("l")});
    // The answer is a real bool value and not the number 1.
    EXPECT_EQ(isList.Kind(), KIND_BOOL);
    EXPECT_EQ(isList.value.real, 1);
    EXPECT_EQ(Call("ds_map_is_map", {Real(map), String("l")}).value.real, 0);
    EXPECT_EQ(Call("ds_map_is_map", {Real(map), String("m")}).value.real, 1);
    EXPECT_TRUE(Call("ds_map_is_map", {Real(map), String("absent")}).Undefined()) << "not false";
    Outcome found = Call("ds_map_find_value", {Real(map), String("l")});
    EXPECT_EQ(found.value.kind, 0u) << "a plain real: the whole kind word clear";
    EXPECT_EQ(found.value.real, list);
    // The stored value carried the map mark until this call, yet the old value comes back with a
    // kind word of 0.
    EXPECT_EQ(Call("ds_map_set_post", {Real(map), String("m"), Real(inner)}).value.kind, 0u);
    // Finds strip the marks, so whether one is stored can only be seen in the map object itself.
    CDS_Map* stored = DS_GetMap(map);
    {
        // Held while Find and the pointer it returns are in use; the block ends it before the next
        // built-in is called.
        DsMutexGuard lock;
        RValue key = String("m");
        EXPECT_EQ(stored->Find(&key)->value.kind, 0u) << "set_post stores the value as given: no mark";
        // The key was made by this test and not handed to the map, so it is released here.
        RValue_SetUndefined(&key);
    }
    // Puts back the mark that set_post dropped. Without it the destroy at the end would not reach
    // inner.
    Call("ds_map_replace_map", {Real(map), String("m"), Real(inner)});

    // Values go into arrays as stored, marks included; keys and finds never carry them.
    Outcome values = Call("ds_map_values_to_array", {Real(map)});
    // The loop below follows the array pointer, so the test has to stop here if no array came
    // back.
    ASSERT_EQ(values.Kind(), KIND_ARRAY);
    std::vector<uint32_t> kinds;
    for (int32_t i = 0; i < values.value.arr->m_length; ++i)
        kinds.push_back(values.value.arr->m_items[i].kind);
    // Sorting takes the walk order out of the comparison; the expected pair is therefore written
    // with the smaller mark first.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<uint32_t>{RVALUE_MARK_NESTED_LIST, RVALUE_MARK_NESTED_MAP}));

    // Destroying the map destroys what its marked values name.
    Call("ds_map_destroy", {Real(map)});
    EXPECT_EQ(CallReal("ds_exists", {Real(list), Real(DS_KIND_LIST)}), 0);
    EXPECT_EQ(CallReal("ds_exists", {Real(inner), Real(DS_KIND_MAP)}), 0);
}

TEST_F(DsMapBuiltins, NestedIndexesMustNameLiveStructures) {
    int32_t map = CallIndex("ds_map_create");
    int32_t list = CallIndex("ds_list_create");
    // With the list above these make indexes 0 to 3. Index 3 is then destroyed, so the table has a
    // freed index in 3 and one never handed out in 4.
    for (int i = 0; i < 3; ++i)
        CallIndex("ds_list_create");
    Call("ds_list_destroy", {Real(3)});
    // Each row is one refused call. The add forms accept only a plain real as the index; the row
    // with 4294967296 + list would wrongly name the live list if it were cut down to 32 bits.
    struct Case {
        const char* name;
        RValue value{};
        const char* error;
    } cases[] = {
        {"ds_map_add_list", Real(3), "Invalid list index for value"},     // destroyed
        {"ds_map_add_list", Real(4), "Invalid list index for value"},     // never made
        {"ds_map_add_list", Int32(list), "Invalid list index for value"}, // not a plain real
        {"ds_map_add_list", Int64(list), "Invalid list index for value"},
        {"ds_map_add_list", Real(4294967296.0 + list), "Invalid list index for value"},
        {"ds_map_add_map", Real(7), "Invalid map index for value"},
        {"ds_map_add_map", Int32(map), "Invalid map index for value"},
        {"ds_map_replace_list", Real(3), "Invalid list index for value"},
        {"ds_map_replace_map", Real(map), "Unable to use same map for replace"},
        {"ds_map_replace_map", Real(9), "Invalid map index for value"},
    };
    // The same key is used for each row, so a single value stored by mistake would show in the
    // size check after the loop.
    for (Case& c : cases) {
        Outcome outcome = Call(c.name, {Real(map), String("k"), c.value});
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(outcome.Real(), 0) << c.name;
    }
    EXPECT_EQ(CallReal("ds_map_size", {Real(map)}), 0) << "nothing stored";

    // The replace forms read the index as any number; the map itself is a valid add_map value.
    EXPECT_EQ(CallReal("ds_map_replace_list", {Real(map), String("a"), Int32(list)}), 0);
    // The int32 index was accepted by the replace form above, and the value is still marked as a
    // list.
    EXPECT_EQ(Call("ds_map_is_list", {Real(map), String("a")}).value.real, 1);
    // Adding a map to itself is allowed, though ds_map_replace_map refuses it in the table above.
    EXPECT_EQ(CallReal("ds_map_add_map", {Real(map), String("self"), Real(map)}), 1);
    EXPECT_EQ(Call("ds_map_is_map", {Real(map), String("self")}).value.real, 1);
    // Destroying a map that names itself frees it once.
    Call("ds_map_destroy", {Real(map)});
    EXPECT_EQ(CallReal("ds_exists", {Real(map), Real(DS_KIND_MAP)}), 0);
}

TEST_F(DsMapBuiltins, KeysAndValuesToArrays) {
    int32_t map = CallIndex("ds_map_create");
    EXPECT_TRUE(Call("ds_map_keys_to_array", {Real(map)}).Undefined()) << "an empty map makes no array";
    RValue given = ArrayValueOf({String("x"), String("y")});
    // Kept to check that the built-in returns this very array and not a new one with equal
    // contents.
    RefDynamicArrayOfRValue* array = given.arr;
    Outcome same = Call("ds_map_keys_to_array", {Real(map), given});
    ASSERT_EQ(same.Kind(), KIND_ARRAY);
    EXPECT_EQ(same.value.arr, array) << "the array given, unchanged";
    EXPECT_EQ(Texts(&same.value), (std::vector<std::string>{"x", "y"}));

    // Each value equals its key, so the walk order gathered from the keys also serves to check the
    // values.
    for (const char* key : {"a", "b", "c"})
        Call("ds_map_add", {Real(map), String(key), String(key)});
    std::vector<std::string> order;
    // The walk feeds each key back to ds_map_find_next and ends when the result is undefined.
    for (Outcome key = Call("ds_map_find_first", {Real(map)}); !key.Undefined();
         key = Call("ds_map_find_next", {Real(map), String(key.Text().c_str())}))
        order.push_back(key.Text());
    ASSERT_EQ(order.size(), 3u);

    RValue again = ArrayValueOf({String("x"), String("y")});
    RefDynamicArrayOfRValue* second = again.arr;
    Outcome appended = Call("ds_map_keys_to_array", {Real(map), again});
    EXPECT_EQ(appended.value.arr, second);
    // The two items already in the array stay in front, and the keys follow in the order the walk
    // gave.
    std::vector<std::string> expected = {"x", "y"};
    expected.insert(expected.end(), order.begin(), order.end());
    EXPECT_EQ(Texts(&appended.value), expected) << "appended from the array's length, in iteration order";
    // With no array passed in, a new one is made, so only the three values are in it.
    Outcome fresh = Call("ds_map_values_to_array", {Real(map)});
    EXPECT_EQ(Texts(&fresh.value), order);

    // A second argument that is not an array raises an error, and no keys are returned.
    Outcome wrong = Call("ds_map_keys_to_array", {Real(map), Real(1)});
    EXPECT_EQ(wrong.error, "expected array got number\n");
    EXPECT_TRUE(wrong.Undefined());
}

// Iteration follows the buckets: the raw CRC-32 register of a string key (zlib's result, not
// complemented) masked to the bucket count, then insertion order within a bucket.
TEST_F(DsMapBuiltins, WalksFollowTheBucketsOfTheCountGiven) {
    // The bucket count has to stay at 16 while the twelve keys go in, since the expected order is
    // worked out with a fixed mask of 15.
    int32_t map = CallIndex("ds_map_create", {Real(16)});
    std::vector<std::string> keys = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "ka", "kb"};
    std::vector<std::pair<uint32_t, size_t>> buckets;
    for (size_t i = 0; i < keys.size(); ++i) {
        Call("ds_map_add", {Real(map), String(keys[i].c_str()), Real(static_cast<double>(i))});
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(keys[i].data()), static_cast<uInt>(keys[i].size())));
        // zlib complements its result at the end, so ~crc brings back the raw register. The & 15
        // keeps the low four bits: a register ending in hex A7 goes to bucket 7. The position i is
        // kept for ties.
        buckets.push_back({~crc & 15u, i});
    }
    // Pairs sort by bucket first and then by i, which is the insertion order within a bucket.
    std::sort(buckets.begin(), buckets.end());
    std::vector<std::string> expected;
    for (auto [bucket, i] : buckets)
        expected.push_back(keys[i]);

    std::vector<std::string> forward;
    for (Outcome key = Call("ds_map_find_first", {Real(map)}); !key.Undefined();
         key = Call("ds_map_find_next", {Real(map), String(key.Text().c_str())}))
        forward.push_back(key.Text());
    EXPECT_EQ(forward, expected);
    std::vector<std::string> backward;
    // Walks from the last key to the first and puts each key in front, so the result should equal
    // the forward order.
    for (Outcome key = Call("ds_map_find_last", {Real(map)}); !key.Undefined();
         key = Call("ds_map_find_previous", {Real(map), String(key.Text().c_str())}))
        backward.insert(backward.begin(), key.Text());
    EXPECT_EQ(backward, expected);
    // A key that is not in the map has no next key, so a walk cannot go on from a key that was
    // deleted.
    EXPECT_TRUE(Call("ds_map_find_next", {Real(map), String("absent")}).Undefined());
    EXPECT_TRUE(Call("ds_map_find_first", {Real(CallIndex("ds_map_create"))}).Undefined());
}

TEST_F(DsMapBuiltins, TextFormAndCopies) {
    int32_t map = CallIndex("ds_map_create");
    Call("ds_map_add", {Real(map), String("name"), String("Kestle")});
    Call("ds_map_add", {Real(map), Real(2), Real(0.5)});
    std::string text = Call("ds_map_write", {Real(map)}).Text();
    // As the text puts the low byte first, 403 or 0x193 becomes 93 01 00 00.
    EXPECT_EQ(text.substr(0, 8), "93010000") << "the current map marker, 403";

    // The third argument of the read is read and changes nothing.
    for (bool legacy : {false, true}) {
        // A new map per round, so the second result cannot come from what the first read left
        // behind.
        int32_t copy = CallIndex("ds_map_create");
        std::vector<RValue> args = {Real(copy), String(text.c_str())};
        // The argument is added only in the second round, so the read is tried with two arguments
        // and with three.
        if (legacy) args.push_back(Real(1));
        EXPECT_EQ(Call("ds_map_read", args).error, "");
        EXPECT_EQ(Call("ds_map_write", {Real(copy)}).Text(), text);
    }
    // The read checks the index after reading its arguments.
    EXPECT_EQ(Call("ds_map_read", {Real(99), String(text.c_str()), String("x")}).error,
              "ds_map_read argument 3 incorrect type (string) expecting a Number (CVQI32)");

    int32_t copy = CallIndex("ds_map_create");
    Call("ds_map_copy", {Real(copy), Real(map)});
    EXPECT_EQ(Call("ds_map_find_value", {Real(copy), String("name")}).Text(), "Kestle");
    // The pair was added under the real 2, so the int32 and the real have to count as the same
    // key.
    EXPECT_EQ(CallReal("ds_map_find_value", {Real(copy), Int32(2)}), 0.5) << "the int32 2 is the key 2";
}

} // namespace

namespace {

// What tests/packages/ds_map_text.kpk does in bytecode: a map with one pair, written as text.
TEST_F(DsMapBuiltins, TheFixturePackagesMapText) {
    int32_t map = CallIndex("ds_map_create");
    EXPECT_EQ(CallReal("ds_map_add", {Real(map), String("greeting"), String("Hello")}), 1);
    // The expected text is built field by field: the marker, the number of pairs, then a kind and
    // a text for the key and the same for the value.
    EXPECT_EQ(Call("ds_map_write", {Real(map)}).Text(),
              Hex().U32(403).U32(1).U32(1).Text("greeting").U32(1).Text("Hello").str());
    Call("ds_map_destroy", {Real(map)});
}

// The package itself, built by the package builder's command and played by the program: its
// global initialisation code runs through the interpreter and prints the same text.
TEST(DsMapFixturePackage, ThePlayedPackagePrintsTheMapsText) {
    // Must outlive the command below, which writes the package into this folder and then plays it
    // from there.
    ScratchDir folder;
    const std::string package = folder.Path() + "/data.win";
    // The && starts the player only if the build succeeded. Each path is put in single quotes so
    // that a space in it does not split the argument.
    const std::string output = RunTool(BinaryPath("kestle-pack") + " '" + SourcePath("tests/packages/ds_map_text.kpk") +
                                       "' -o '" + package + "' && " + BinaryPath("kestle") + " -game '" + package +
                                       "' -headless");
    // This is the text the previous test builds with Hex, so the two must change together. The
    // newlines at both ends make it match only as a complete line of its own.
    EXPECT_NE(output.find("\n930100000100000001000000080000006772656574696E67010000000500000048656C6C6F\n"),
              std::string::npos)
        << output;
}

} // namespace
