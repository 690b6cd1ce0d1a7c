/*
 * Runs the list built-ins by name and checks what they return, what they raise and what they
 * print. The tests cover bad indexes, element access, growth, nested marks, destruction and the
 * text form. Reals reads a list back through ds_list_size and ds_list_find_value, so most content
 * checks rest on those two. A mark is kept in an element's kind word, is hidden from reads, and
 * decides what a destroy takes along with the list. The pools are emptied around each test, which
 * gives the first list index 0.
 */
#include <string>
#include <vector>

#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "ds_builtin_call.h"
#include "support/console_capture.h"

namespace {

class DsListBuiltins : public testing::Test {
  protected:
    void SetUp() override { DS_FreeAll(); }
    void TearDown() override { DS_FreeAll(); }

    // The list's elements as reals (NaN for anything else).
    static std::vector<double> Reals(int32_t list) {
        // NaN differs from everything, itself included, so an element that is not a number makes a
        // comparison of the whole vector fail.
        std::vector<double> reals;
        int32_t size = static_cast<int32_t>(CallReal("ds_list_size", {Real(list)}));
        for (int32_t i = 0; i < size; ++i)
            reals.push_back(Call("ds_list_find_value", {Real(list), Real(i)}).Real());
        return reals;
    }
};

TEST_F(DsListBuiltins, BadIndexesAndEarlyResults) {
    int32_t list = CallIndex("ds_list_create");
    // The two destroys give the same empty error: the first frees the list, the second finds the
    // slot already free.
    EXPECT_EQ(Call("ds_list_destroy", {Real(list)}).error, "");
    EXPECT_EQ(Call("ds_list_destroy", {Real(list)}).error, "")
        << "a freed slot below the count: silently nothing";
    // Past the slots handed out so far, whatever earlier tests created.
    EXPECT_EQ(Call("ds_list_destroy", {Real(DsPool_Get(DS_KIND_LIST)->count)}).error, kBadIndex);

    Outcome size = Call("ds_list_size", {Real(list)});
    EXPECT_EQ(size.error, kBadIndex);
    EXPECT_EQ(size.Real(), 0);
    // The mark forms leave -1 behind, the same result they give for a position that does not exist
    // in a live list.
    for (const char* name : {"ds_list_mark_as_list", "ds_list_mark_as_map"}) {
        Outcome mark = Call(name, {Real(list), Real(0)});
        EXPECT_EQ(mark.error, kBadIndex);
        EXPECT_EQ(mark.Real(), -1) << name;
    }
    // One argument list serves all four names. ds_list_set_pre leaves undefined here, not the
    // value 1 it was given.
    for (const char* name : {"ds_list_find_value", "ds_list_is_map", "ds_list_empty", "ds_list_set_pre"}) {
        Outcome outcome = Call(name, {Real(list), Real(0), Real(1)});
        EXPECT_EQ(outcome.error, kBadIndex) << name;
        EXPECT_TRUE(outcome.Undefined()) << name;
    }
    // The index is tested before the position is read.
    EXPECT_EQ(Call("ds_list_find_value", {Real(list), String("not a number")}).error, kBadIndex);
    // ... except by the read, which reads everything first.
    EXPECT_EQ(Call("ds_list_read", {Real(list), String(""), String("x")}).error,
              "ds_list_read argument 3 incorrect type (string) expecting a Number (CVQI32)");
}

TEST_F(DsListBuiltins, AddInsertReplaceDeleteAndFinds) {
    int32_t list = CallIndex("ds_list_create");
    EXPECT_EQ(Call("ds_list_add", {Real(list), Real(1), String("s"), Real(3)}).error, "");
    EXPECT_EQ(CallReal("ds_list_size", {Real(list)}), 3);
    EXPECT_EQ(Call("ds_list_find_value", {Real(list), Real(1)}).Text(), "s");
    EXPECT_EQ(Call("ds_list_add", {Real(list)}).error, kBadIndex) << "nothing to add, live list or not";
    EXPECT_EQ(CallReal("ds_list_size", {Real(list)}), 3);

    // Inserting at 0 shifts the rest, giving 0, 1, "s", 3. The replace at position 2 then swaps
    // the text for the number 2.
    Call("ds_list_insert", {Real(list), Real(0), Real(0)});
    Call("ds_list_replace", {Real(list), Real(2), Real(2)});
    Call("ds_list_replace", {Real(list), Real(9), Real(9)}); // outside: nothing
    EXPECT_EQ(Reals(list), (std::vector<double>{0, 1, 2, 3}));
    Call("ds_list_delete", {Real(list), Real(0)});
    EXPECT_EQ(Reals(list), (std::vector<double>{1, 2, 3}));
    // An int64 3 matches the real 3, so the search compares by value across number kinds. The
    // position is 2 because the delete moved everything down by one.
    EXPECT_EQ(CallReal("ds_list_find_index", {Real(list), Int64(3)}), 2);
    EXPECT_EQ(CallReal("ds_list_find_index", {Real(list), Real(5)}), -1);
    // Just below the range, just past the end, and a number too large for an int32 position.
    for (double position : {-1.0, 3.0, 1e10})
        EXPECT_TRUE(Call("ds_list_find_value", {Real(list), Real(position)}).Undefined()) << position;
    // Outside the list the answer is undefined, not false, so a missing element can be told from
    // an unmarked one.
    EXPECT_TRUE(Call("ds_list_is_list", {Real(list), Real(10)}).Undefined());

    // A flag of 0 sorts in descending order; true, given as a bool below, sorts in ascending
    // order.
    Call("ds_list_sort", {Real(list), Real(0)});
    EXPECT_EQ(Reals(list), (std::vector<double>{3, 2, 1}));
    Call("ds_list_sort", {Real(list), Bool(true)});
    EXPECT_EQ(Reals(list), (std::vector<double>{1, 2, 3}));
    Call("ds_list_shuffle", {Real(list)});
    EXPECT_EQ(CallReal("ds_list_size", {Real(list)}), 3);
    EXPECT_EQ(CallReal("ds_list_empty", {Real(list)}), 0);
    Call("ds_list_clear", {Real(list)});
    EXPECT_EQ(CallReal("ds_list_empty", {Real(list)}), 1);
}

TEST_F(DsListBuiltins, SetAndItsPreAndPostForms) {
    ConsoleCapture consoles;
    int32_t list = CallIndex("ds_list_create");
    // The console line expected below contains the list's number, so there is no point in going on
    // if the index is not 0.
    ASSERT_EQ(list, 0);
    // Position 5 of an empty list makes it six long: five zeros fill the gap before the 7.
    Call("ds_list_set", {Real(list), Real(5), Real(7)});
    EXPECT_EQ(Reals(list), (std::vector<double>{0, 0, 0, 0, 0, 7})) << "grown to position 5";

    // A negative position: one line on the error console from ds_list_set, a runtime error from
    // the pre and post forms.
    Outcome negative = Call("ds_list_set", {Real(list), Real(-1), Real(9)});
    // Only the console is told about the negative position, so a script would carry on after this
    // call.
    EXPECT_EQ(negative.error, "");
    EXPECT_EQ(consoles.Error(), "LIST 0 index is negative (-1)\n");
    EXPECT_EQ(Call("ds_list_set_post", {Real(list), Real(-1), Real(9)}).error,
              "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(Call("ds_list_set_pre", {Real(list), Real(-2), Real(9)}).error,
              "DS_LIST index is negative (-2)\n");
    EXPECT_EQ(Reals(list), (std::vector<double>{0, 0, 0, 0, 0, 7}));

    Call("ds_list_set", {Real(list), Real(0), Real(3)});
    // The post form reads the old 3 before it stores 7, and the next line sees the 7.
    EXPECT_EQ(CallReal("ds_list_set_post", {Real(list), Real(0), Real(7)}), 3)
        << "the element that was there";
    EXPECT_EQ(CallReal("ds_list_find_value", {Real(list), Real(0)}), 7);
    EXPECT_EQ(Call("ds_list_set_pre", {Real(list), Real(1), String("pre")}).Text(), "pre")
        << "the value given";
    EXPECT_EQ(Call("ds_list_find_value", {Real(list), Real(1)}).Text(), "pre");
}

TEST_F(DsListBuiltins, MarksAreSetInPlaceAndStrippedOnRead) {
    int32_t list = CallIndex("ds_list_create");
    Call("ds_list_add", {Real(list), Real(4), Real(5), Real(6)});
    Outcome marked = Call("ds_list_mark_as_map", {Real(list), Real(0)});
    // This compares the whole kind word, not just the kind, so a mark left on the returned value
    // would show.
    EXPECT_EQ(marked.value.kind, 0u);
    EXPECT_EQ(marked.value.real, 4);
    Outcome isMap = Call("ds_list_is_map", {Real(list), Real(0)});
    EXPECT_EQ(isMap.Kind(), KIND_BOOL);
    EXPECT_EQ(isMap.value.real, 1);
    // A map mark does not count as a list mark, so the same element answers false here.
    EXPECT_EQ(Call("ds_list_is_list", {Real(list), Real(0)}).value.real, 0);
    Outcome read = Call("ds_list_find_value", {Real(list), Real(0)});
    EXPECT_EQ(read.value.kind, 0u) << "a plain real";
    EXPECT_EQ(read.value.real, 4);

    // A second mark joins the first.
    Call("ds_list_mark_as_list", {Real(list), Real(0)});
    EXPECT_EQ(Call("ds_list_is_map", {Real(list), Real(0)}).value.real, 1);
    // The marks are separate bits: adding the list mark left the map mark in place.
    EXPECT_EQ(Call("ds_list_is_list", {Real(list), Real(0)}).value.real, 1);
    EXPECT_EQ(CallReal("ds_list_mark_as_list", {Real(list), Real(9)}), -1) << "no such element";
    EXPECT_EQ(CallReal("ds_list_mark_as_map", {Real(list), Real(-1)}), -1);
    // The neighbour at position 1 stays unmarked, so marking touches one element only.
    EXPECT_EQ(Call("ds_list_is_list", {Real(list), Real(1)}).value.real, 0);

    // set_post hands the replaced element back without its marks.
    Outcome post = Call("ds_list_set_post", {Real(list), Real(0), Real(1)});
    EXPECT_EQ(post.value.kind, 0u);
    EXPECT_EQ(post.value.real, 4);
}

TEST_F(DsListBuiltins, DestroyingAListDestroysWhatItsMarksName) {
    int32_t outer = CallIndex("ds_list_create");
    int32_t inner = CallIndex("ds_list_create");
    int32_t map = CallIndex("ds_map_create");
    // Element 0 names a list, element 1 a map and element 2 the outer list itself. Lists and maps
    // are numbered in separate pools, so the number alone does not say which is meant; the mark
    // does.
    Call("ds_list_add", {Real(outer), Real(inner), Real(map), Real(outer)});
    Call("ds_list_mark_as_list", {Real(outer), Real(0)});
    Call("ds_list_mark_as_map", {Real(outer), Real(1)});
    Call("ds_list_mark_as_list", {Real(outer), Real(2)}); // itself
    // The outer list also reaches itself through element 2, so the destroy has to end without
    // following that reference round again.
    Call("ds_list_destroy", {Real(outer)});
    for (auto [index, kind] :
         {std::pair<int32_t, int32_t>{outer, DS_KIND_LIST}, {inner, DS_KIND_LIST}, {map, DS_KIND_MAP}})
        EXPECT_EQ(CallReal("ds_exists", {Real(index), Real(kind)}), 0) << index;
}

TEST_F(DsListBuiltins, TextFormsAndTheLegacyFlag) {
    int32_t list = CallIndex("ds_list_create");
    Call("ds_list_add", {Real(list), Real(1), String("two")});
    std::string text = Call("ds_list_write", {Real(list)}).Text();
    // The text is hexadecimal, low byte first: 303 is 0x12F, so its four bytes read 2F 01 00 00.
    EXPECT_EQ(text.substr(0, 8), "2F010000") << "the current list marker, 303";
    int32_t copy = CallIndex("ds_list_create");
    Call("ds_list_read", {Real(copy), String(text.c_str())});
    EXPECT_EQ(Call("ds_list_write", {Real(copy)}).Text(), text);

    // One value in the legacy layout (a kind, a real, a text): read as the text only with the
    // flag above 0, and as the real 9 otherwise.
    std::string legacy = Hex().U32(303).U32(1).U32(0).F64(9).Text("old").str();
    // The flag is taken as an int32, so 0.7 becomes 0 and does not count as above 0.
    for (auto [flag, expected] : {std::pair{2.0, "old"}, {1.0, "old"}, {0.0, ""}, {0.7, ""}}) {
        // The same list is read into on each round, and position 0 shows the new value each time,
        // so a read replaces the old contents.
        Call("ds_list_read", {Real(copy), String(legacy.c_str()), Real(flag)});
        EXPECT_EQ(Call("ds_list_find_value", {Real(copy), Real(0)}).Text(), expected) << flag;
    }
    // Leaving the flag out acts like passing 0.
    Call("ds_list_read", {Real(copy), String(legacy.c_str())});
    EXPECT_EQ(CallReal("ds_list_find_value", {Real(copy), Real(0)}), 9);

    // The copy held one value from the legacy text. Writing it out again gives the text of the
    // source, so nothing of the old contents is left.
    Call("ds_list_copy", {Real(copy), Real(list)});
    EXPECT_EQ(Call("ds_list_write", {Real(copy)}).Text(), text);
    EXPECT_EQ(Call("ds_list_copy", {Real(copy), Real(99)}).error, kBadIndex);
}

} // namespace
