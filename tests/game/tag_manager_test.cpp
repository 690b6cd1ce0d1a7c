/*
 * Tests asset tags on two levels: the manager's functions called directly with C strings, and the
 * script built-ins looked up by name and called through their routine pointers. Tags are stored
 * under an asset's index and kind together, in state shared by the whole process, so the direct
 * tests empty it before they start. The built-in tests load a small package first, which gives
 * them scripts to tag and, in one case, tags read from the package. The last test loads a tag
 * chunk whose version is not known.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/memory_manager.h"
#include "game/tags/builtins_tags.h"
#include "game/tags/tag_manager.h"
#include "packbuilder/source.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/package_fixture.h"

namespace {

constexpr int32_t kSprite = 1;
// Kind numbers as the package source writes them too: there "asset 6 1" means kind 6, index 1.
constexpr int32_t kScript = 6;

// Copies the names, so the answer stays valid when the list changes afterwards. An asset without a
// record and one with an empty list both give an empty vector.
std::vector<std::string> TagsOf(int32_t index, int32_t kind) {
    std::vector<std::string> names;
    if (const AssetTagList* list = Tags_GetAssetTags(index, kind)) {
        for (int32_t i = 0; i < list->count; ++i) names.push_back(list->names[i]);
    }
    return names;
}

class Tags : public testing::Test {
protected:
    // The tag store outlives a single test, so tags left by an earlier one would otherwise change
    // the answers here.
    void SetUp() override { Tags_FreeAll(); }

    static bool Add(int32_t index, std::vector<const char*> names) {
        return Tags_AddToAsset(index, kSprite, names.data(), static_cast<int32_t>(names.size()));
    }
    // An empty list of names is allowed and is passed on with a count of 0.
    static bool Has(int32_t index, std::vector<const char*> names, bool all) {
        return Tags_AssetHasTags(index, kSprite, names.data(), static_cast<int32_t>(names.size()), all);
    }
    static bool Remove(int32_t index, std::vector<const char*> names) {
        return Tags_RemoveFromAsset(index, kSprite, names.data(), static_cast<int32_t>(names.size()));
    }
};

TEST_F(Tags, AddKeepsEachNameOnceAndInterns) {
    // Two strings with equal text at different addresses, so the duplicate can only be noticed by
    // comparing text, not pointers.
    std::string a1 = "a", a2 = "a";
    EXPECT_TRUE(Add(3, {a1.c_str(), a2.c_str(), "b"}));
    EXPECT_EQ(TagsOf(3, kSprite), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(Add(3, {"a"})) << "nothing new";
    EXPECT_FALSE(Add(-1, {"a"}));
    EXPECT_FALSE(Add(4, {""})) << "an empty name is dropped";
    EXPECT_EQ(Tags_GetAssetTags(3, kSprite)->names[0], Tags_GetAssetTags(3, kSprite)->names[0]);
    Add(5, {"a"});
    // EXPECT_EQ on C strings compares addresses, which is what is wanted here: equal text in two
    // separate copies would fail.
    EXPECT_EQ(Tags_GetAssetTags(3, kSprite)->names[0], Tags_GetAssetTags(5, kSprite)->names[0])
        << "both lists hold the manager's one copy";
    EXPECT_EQ(Tags_GetAssetTags(3, kScript), nullptr) << "the kind is part of the key";
}

TEST_F(Tags, HasTagsAllAndAny) {
    Add(1, {"a", "b"});
    Add(2, {"c"}); // "c" is known, but asset 1 does not carry it
    struct Case {
        std::vector<const char*> names;
        bool all;
        bool expected;
    };
    // With no names at all, "all" holds because nothing is missing, while "any" fails because
    // nothing matches. The {"zzz", "c"} case shows that a tag known from another asset does not
    // count for this one.
    const Case cases[] = {
        {{"a", "b"}, true, true},   {{"a", "c"}, true, false},  {{"zzz"}, true, false},
        {{"a", "zzz"}, true, false}, {{"a", "zzz"}, false, true}, {{"zzz", "c"}, false, false},
        {{}, true, true},           {{}, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(Has(1, c.names, c.all), c.expected) << c.names.size() << c.all;
    // An asset without a record answers false even for the empty "all" question that asset 1
    // answers with true.
    EXPECT_FALSE(Has(9, {}, true)) << "an asset without tags carries nothing";
}

TEST_F(Tags, RemoveMovesTheLastIntoThePlaceAndClearEmpties) {
    Add(1, {"a", "b", "c"});
    // One name that was really removed is enough for true; the unknown "zzz" does not spoil the
    // answer.
    EXPECT_TRUE(Remove(1, {"a", "zzz"}));
    // Taking "a" out of a, b, c puts the last name, "c", into its place. Removal therefore does
    // not keep the order of the tags.
    EXPECT_EQ(TagsOf(1, kSprite), (std::vector<std::string>{"c", "b"}));
    EXPECT_FALSE(Remove(1, {"a"}));
    EXPECT_FALSE(Remove(7, {"b"}));
    EXPECT_FALSE(Tags_ClearAsset(7, kSprite));
    EXPECT_FALSE(Tags_ClearAsset(-1, kSprite));
    EXPECT_TRUE(Tags_ClearAsset(1, kSprite));
    EXPECT_TRUE(TagsOf(1, kSprite).empty());
    char joined[16];
    Add(1, {"long", "names", "here"});
    // The joined text has 15 characters, so together with its terminator it fills the 16 bytes
    // exactly.
    Tags_JoinNames(Tags_GetAssetTags(1, kSprite), joined, sizeof joined);
    EXPECT_STREQ(joined, "long,names,here");
    // With room for 8 bytes, 7 characters and the terminator fit, so the text is cut inside the
    // second name.
    Tags_JoinNames(Tags_GetAssetTags(1, kSprite), joined, 8);
    EXPECT_STREQ(joined, "long,na");
}

TEST_F(Tags, AssetIdsByKindEachOnce) {
    Tags_AddToAsset(4, kSprite, std::vector<const char*>{"x", "y"}.data(), 2);
    Tags_AddToAsset(4, kScript, std::vector<const char*>{"x"}.data(), 1);
    // Only the low 24 bits of the index are kept: 0x1000005 becomes 5, which is the id expected
    // below.
    Tags_AddToAsset(0x1000005, kSprite, std::vector<const char*>{"y"}.data(), 1); // index past 24 bits
    const char* wanted[] = {"x", "y", "unknown"};
    int32_t count = 0;
    // Asset 4 carries both "x" and "y" but must be listed once, and "unknown" adds nothing.
    int32_t* ids = Tags_GetAssetIds(wanted, 3, kSprite, &count);
    ASSERT_NE(ids, nullptr);
    std::vector<int32_t> found(ids, ids + count);
    // Sorted before comparing, so the test does not depend on the order in which the manager lists
    // the ids.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int32_t>{4, 5}));
    // The id array belongs to the caller and goes back through MemoryManager_Free.
    MemoryManager_Free(ids);
    // A count of 1 limits the search to "x", and kind -1 stands for any kind. Sprite 4 and script
    // 4 share an index but are separate records, so they count as two.
    ids = Tags_GetAssetIds(wanted, 1, -1, &count);
    EXPECT_EQ(count, 2) << "any kind: the sprite and the script";
    MemoryManager_Free(ids);
    const char* unknown[] = {"unknown"};
    // No match gives a null pointer and a count of 0, so there is nothing to free.
    EXPECT_EQ(Tags_GetAssetIds(unknown, 1, -1, &count), nullptr);
    EXPECT_EQ(count, 0);
}

// The built-ins, called as the interpreter calls them.
struct Call {
    RValue result{};
    std::string error;

    // Runs the built-in at once and frees the arguments afterwards, so a value handed in must not
    // be used again by the caller.
    Call(const char* name, std::vector<RValue> arguments) {
        RValue_InitUndefined(&result);
        int32_t index;
        // The tag functions are registered only when the name is not found, so repeated calls in
        // one process do not add them again.
        if (!Function_Find(name, &index)) RegisterTagFunctions();
        EXPECT_TRUE(Function_Find(name, &index));
        BuiltinFn routine = nullptr;
        const char* found = nullptr;
        int32_t count = 0;
        Function_GetInfo(index, &found, &routine, &count);
        CurrentBuiltinScope scope(name);
        // A script error arrives as a C++ exception. Catching it here lets tests compare its text
        // and makes sure the arguments are freed on both paths.
        try {
            routine(&result, nullptr, nullptr, static_cast<int32_t>(arguments.size()), arguments.data());
        } catch (const CVVTLException& e) {
            error = e.Message();
        }
        for (RValue& v : arguments) RValue_Free(&v);
    }
    ~Call() { RValue_Free(&result); }

    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        EXPECT_EQ(RValue_Kind(&result), KIND_ARRAY);
        for (int32_t i = 0; i < result.arr->m_length; ++i) {
            const RValue& item = result.arr->m_items[i];
            // Numbers are cut to whole ones and turned into text, so lists of ids and lists of
            // names can be compared in the same way.
            items.push_back(RValue_Kind(&item) == KIND_STRING ? RValue_GetText(&item) : std::to_string(static_cast<int>(item.real)));
        }
        return items;
    }
};

RValue Text(const char* text) { return String(text); }
TEST(TagBuiltins, LoadedTagsAnswerByIdAndByName) {
    RegisterFixtureBuiltins();
    // In the tags block, script 0 (walk) gets "move", script 1 (jump) gets "move" and "enemy", and
    // sprite 7, which the package does not define, gets "enemy".
    packbuilder::BuildResult built = packbuilder::BuildFromSource(R"(
code vtl_Script_walk {
    exit
}
code vtl_Script_jump {
    exit
}
scripts {
    walk vtl_Script_walk
    jump vtl_Script_jump
}
tags {
    names "move" "enemy"
    asset 6 0 "move"
    asset 6 1 "move" "enemy"
    asset 1 7 "enemy"
}
)");
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    EXPECT_EQ(TagsOf(1, kScript), (std::vector<std::string>{"move", "enemy"}));

    {
        // Kind -1 searches all kinds, so script 1 and sprite 7 are both found.
        Call call("tag_get_asset_ids", {Text("enemy"), Number(-1)});
        std::vector<std::string> ids = call.Items();
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::string>{"1", "7"}));
    }
    {
        // Starts as a plain number; asking for an element slot turns it into an array, and asking
        // for slot 1 first makes room for both elements.
        RValue tags = Number(0);
        RValue_GetElementSlot(&tags, 1);
        RValue_SetString(RValue_GetElementSlot(&tags, 0), "move");
        *RValue_GetElementSlot(&tags, 1) = Number(5); // not a string: skipped
        Call call("tag_get_asset_ids", {tags, Number(kScript)});
        std::vector<std::string> ids = call.Items();
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, (std::vector<std::string>{"0", "1"}));
    }
    {
        // Sprites have no names to give yet, so only the scripts are listed.
        Call call("tag_get_assets", {Text("enemy")});
        EXPECT_EQ(call.Items(), (std::vector<std::string>{"jump"}));
    }
    EXPECT_TRUE(Call("tag_get_asset_ids", {Text("nobody"), Number(-1)}).Items().empty()) << "an empty array, not undefined";
    {
        // This capture lives only inside the block, so the exact comparison sees nothing but the
        // message of this one call.
        ConsoleCapture consoles;
        Call call("tag_get_assets", {Number(3)});
        EXPECT_TRUE(call.Items().empty());
        EXPECT_EQ(consoles.Output(), "tag_get_assets: parameter 1 should be string or array of strings\n");
    }
    {
        Call call("tag_get_assets", {});
        EXPECT_EQ(call.error, "tag_get_assets() - wrong number of arguments");
        // Even after the error the result is an empty array, so the built-in sets its result
        // before it checks the number of arguments.
        EXPECT_TRUE(call.Items().empty());
    }
    EXPECT_EQ(Call("tag_get_asset_ids", {Text("move")}).error, "tag_get_asset_ids() - wrong number of arguments");
}

// A package with two scripts, "walk" (index 0) and "jump" (1), and no tags of its own.
class AssetTagBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFixtureBuiltins();
        packbuilder::BuildResult built = packbuilder::BuildFromSource(
            "code vtl_Script_walk {\n exit\n}\ncode vtl_Script_jump {\n exit\n}\n"
            "scripts {\n walk vtl_Script_walk\n jump vtl_Script_jump\n}\n");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // package that did not load.
        ASSERT_TRUE(built.Ok()) << built.error;
        m_fixture = std::make_unique<PackageFixture>(built.bytes);
        ASSERT_TRUE(m_fixture->Load()) << m_fixture->Consoles().Error();
    }

    // For calls that should succeed with a number: an error or a result of another kind is
    // reported here, at the call that caused it.
    static double Answer(const Call& call) {
        EXPECT_EQ(call.error, "");
        EXPECT_EQ(RValue_Kind(&call.result), KIND_NUMBER);
        return call.result.real;
    }
    // Asking for the next slot each time lets the array grow item by item. Mixed kinds are
    // allowed, so a list such as "fast", "fast", 5 reaches the built-in with its number still in
    // it.
    static RValue Tags(std::initializer_list<RValue> items) {
        RValue array = Number(0);
        int32_t i = 0;
        for (const RValue& item : items) *RValue_GetElementSlot(&array, i++) = item;
        return array;
    }

    std::unique_ptr<PackageFixture> m_fixture;
};

TEST_F(AssetTagBuiltins, AddingByNameKeepsEachTagOnceAndSkipsWhatIsNotAString) {
    EXPECT_EQ(Answer(Call("asset_add_tags", {Text("walk"), Tags({Text("fast"), Text("fast"), Number(5)})})), 1.0);
    EXPECT_EQ(Answer(Call("asset_add_tags", {Text("walk"), Tags({Text("fast"), Text("fast"), Number(5)})})), 0.0)
        << "nothing new";
    EXPECT_EQ(Call("asset_get_tags", {Text("walk")}).Items(), std::vector<std::string>{"fast"});
    // An index means something only together with its kind, so the number form takes the kind as
    // an extra last argument.
    EXPECT_EQ(Call("asset_get_tags", {Number(0), Number(kScript)}).Items(), std::vector<std::string>{"fast"})
        << "the same asset by index and kind";
    // A name that belongs to no asset is answered with 0 and raises no error.
    EXPECT_EQ(Answer(Call("asset_add_tags", {Text("nothing by this name"), Text("fast")})), 0.0);
    EXPECT_TRUE(Call("asset_get_tags", {Text("jump")}).Items().empty()) << "an asset without tags";
}

TEST_F(AssetTagBuiltins, HasTagsNeedsEveryTagAndHasAnyTagOne) {
    Answer(Call("asset_add_tags", {Text("jump"), Tags({Text("a"), Text("b")})}));
    EXPECT_EQ(Answer(Call("asset_has_tags", {Text("jump"), Tags({Text("a"), Text("b")})})), 1.0);
    EXPECT_EQ(Answer(Call("asset_has_tags", {Text("jump"), Tags({Text("a"), Text("never seen")})})), 0.0);
    EXPECT_EQ(Answer(Call("asset_has_any_tag", {Text("jump"), Tags({Text("a"), Text("never seen")})})), 1.0);
    EXPECT_EQ(Answer(Call("asset_has_any_tag", {Text("jump"), Tags({Text("never seen")})})), 0.0);
    // The number is skipped, which leaves an empty list: true for "jump", which has a tag record,
    // and false in the next check for "walk", which has none.
    EXPECT_EQ(Answer(Call("asset_has_tags", {Text("jump"), Tags({Number(3)})})), 1.0) << "no strings at all";
    EXPECT_EQ(Answer(Call("asset_has_tags", {Text("walk"), Tags({Number(3)})})), 0.0) << "never had a tag";
    EXPECT_EQ(Answer(Call("asset_has_tags", {Number(1), Text("b"), Number(kScript)})), 1.0);
}

TEST_F(AssetTagBuiltins, RemovingMovesTheLastTagIntoThePlaceAndClearingEmpties) {
    Answer(Call("asset_add_tags", {Text("walk"), Tags({Text("a"), Text("b"), Text("c")})}));
    EXPECT_EQ(Answer(Call("asset_remove_tags", {Text("walk"), Text("a")})), 1.0);
    EXPECT_EQ(Call("asset_get_tags", {Text("walk")}).Items(), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(Answer(Call("asset_remove_tags", {Text("walk"), Text("a")})), 0.0) << "gone already";
    EXPECT_EQ(Answer(Call("asset_clear_tags", {Text("walk")})), 1.0);
    EXPECT_TRUE(Call("asset_get_tags", {Text("walk")}).Items().empty());
    EXPECT_EQ(Answer(Call("asset_clear_tags", {Text("jump")})), 0.0) << "no tag record";
    // A negative index is answered with 0 rather than raised as an error.
    EXPECT_EQ(Answer(Call("asset_clear_tags", {Number(-1), Number(kScript)})), 0.0);
}

TEST_F(AssetTagBuiltins, MisuseIsReportedAndABadTagListIsPrinted) {
    struct Case {
        const char* name;
        std::vector<RValue> arguments;
        const char* error;
    };
    // Number(5) or Number(0) without a kind is refused, since an index alone could mean any kind
    // of asset. The expected texts use the name each built-in prints, so calls to asset_has_tags
    // are matched against "asset_has_tag()".
    std::vector<Case> cases = {
        {"asset_add_tags", {Number(5), Text("x")}, "asset_add_tags() - asset type argument is required"},
        {"asset_add_tags", {Text("walk")}, "asset_add_tags() - wrong number of arguments"},
        {"asset_remove_tags", {Number(5), Text("x")}, "asset_remove_tags() - asset type argument is required"},
        {"asset_has_tags", {Text("walk"), Text("x"), Number(6), Number(1)}, "asset_has_tag() - wrong number of arguments"},
        {"asset_has_tags", {Number(5), Text("x")}, "asset_has_tag() - asset type argument is required"},
        {"asset_has_any_tag", {Text("walk")}, "asset_has_any_tag() - wrong number of arguments"},
        {"asset_clear_tags", {}, "asset_clear_tags() - wrong number of arguments"},
        {"asset_clear_tags", {Number(0)}, "asset_clear_tags() - asset type argument is required"},
        {"asset_get_tags", {Number(0)}, "asset_get_tags() - asset type argument is required"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are moved out because Call frees them, so each case can be used only once;
        // this is also why the loop variable is not const.
        EXPECT_EQ(Call(c.name, std::move(c.arguments)).error, c.error);
    }
    // Starts after the error cases, so the exact comparison covers just the two calls that follow.
    ConsoleCapture consoles;
    // A tag list of the wrong type is milder than a missing kind: a line is printed, the answer is
    // 0 and no exception is raised.
    EXPECT_EQ(Answer(Call("asset_add_tags", {Text("walk"), Number(3)})), 0.0);
    EXPECT_EQ(Answer(Call("asset_has_any_tag", {Text("walk"), Number(3)})), 0.0);
    EXPECT_EQ(consoles.Output(), "asset_add_tags: parameter 2 should be string or array of strings\n"
                                 "asset_has_tag: parameter 2 should be string or array of strings\n");
    EXPECT_TRUE(Call("asset_get_tags", {Text("walk")}).Items().empty());
}

TEST(TagChunk, AnUnknownVersionLeavesNoTagsAndDoesNotFailTheLoad) {
    // The source sets the chunk's version to 2 while the loader accepts 1; the names and the asset
    // entry are there so that a partly read chunk would show up.
    packbuilder::BuildResult built = packbuilder::BuildFromSource("tags {\n version 2\n names \"a\"\n asset 1 1 \"a\"\n}\n");
    ASSERT_TRUE(built.Ok()) << built.error;
    PackageFixture fixture(built.bytes);
    // The load still answers true: an unknown tag version costs the game its tags, not its start.
    EXPECT_TRUE(fixture.Load());
    EXPECT_EQ(fixture.Consoles().Error(), "unknown TAGS_VERSION:2 expected:1\n");
    EXPECT_EQ(Tags_GetAssetTags(1, 1), nullptr);
    const char* a[] = {"a"};
    int32_t count;
    // The name "a" from the chunk finds no assets either, so neither way of looking up tags sees
    // anything of it.
    EXPECT_EQ(Tags_GetAssetIds(a, 1, -1, &count), nullptr);
    Tags_FreeAll();
}

} // namespace
