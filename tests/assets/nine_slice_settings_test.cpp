/*
 * Checks the nine-slice settings of sprites through the script built-ins and through member reads
 * and writes on the settings object. The cases of one table work on a shared fixture and compare
 * the C++ fields, the script-visible members and the console text after each change. Small helpers
 * turn numbers and objects into script values and raised errors into strings. Because the cases
 * share two sprites and one console capture, the loop at the end detaches the settings before each
 * case, and a case drains the console first where older text could mix in.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "game/registrars/game_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/gc/plain_object.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/gc_checks.h"
#include "support/object_members.h"

namespace {

// The value is made undefined before the real goes in, so the setter does not work on
// uninitialised stack memory. ObjectValue and NumberArray keep the same order.
RValue Number(double value) {
    RValue v;
    RValue_InitUndefined(&v);
    RValue_SetReal(&v, value);
    return v;
}

RValue ObjectValue(CVObjectBase* object) {
    RValue v;
    RValue_InitUndefined(&v);
    RValue_SetObject(&v, object);
    return v;
}

// Builds a script array with one real per number. The value takes the array before the resize, so
// the result is an array on every path; an empty list or a failed resize skips the fill.
RValue NumberArray(const std::vector<double>& numbers) {
    RValue value;
    RValue_InitUndefined(&value);
    RefDynamicArrayOfRValue* array = RefDynamicArray_Create();
    RValue_SetArray(&value, array);
    if (!numbers.empty() && RefDynamicArray_Resize(array, static_cast<int32_t>(numbers.size())))
        for (size_t i = 0; i < numbers.size(); ++i) RValue_SetReal(&array->m_items[i], numbers[i]);
    return value;
}

// Copies the fixed array into a vector so that one check compares all the modes and prints both
// sides when they differ.
std::vector<int32_t> Modes(const CNineSliceData* data) {
    return std::vector<int32_t>(std::begin(data->m_tileModes), std::end(data->m_tileModes));
}

// The runtime error an action raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()>& action) {
    // Only CVVTLException becomes text; any other exception goes on to the test framework. An
    // error with an empty message would look the same as no error.
    try {
        action();
    } catch (const CVVTLException& error) {
        return error.Message();
    }
    return "";
}

// Two sprites of the table without settings, with the resource built-ins registered.
class NineSliceSettings : public ::testing::Test {
protected:
    void SetUp() override {
        TestGameRoots();
        int32_t index;
        // Registration depends on the lookup failing, so a later test in the same process does not
        // register the built-ins again.
        if (!Function_Find("sprite_get_nineslice", &index)) RegisterResourceFunctions();
        m_sprite = Sprite_AddEmpty();
        m_other = Sprite_AddEmpty();
    }
    void TearDown() override {
        Sprite_Delete(m_sprite);
        Sprite_Delete(m_other);
    }

public:
    // Calls the built-in as a script would and gives null unless the result is an object of the
    // nine-slice kind, so the cast is reached for that kind alone. The caller gets a bare pointer
    // and relies on the sprite keeping the object attached. It is public, like the ids, because
    // the case lambdas are not members and reach the fixture through a reference.
    CNineSliceData* GetFromSprite(int32_t sprite) {
        const RValue got = CallBuiltin("sprite_get_nineslice", {Number(sprite)});
        if (RValue_Kind(&got) != KIND_OBJECT || got.obj == nullptr || got.obj->m_kind != OBJECT_KIND_NINE_SLICE)
            return nullptr;
        return static_cast<CNineSliceData*>(got.obj);
    }

    int32_t m_sprite = -1;
    int32_t m_other = -1;
    ConsoleCapture m_consoles;
};

// A failed ASSERT inside a case leaves only that lambda, so the loop still runs the cases after
// it.
TEST_F(NineSliceSettings, TheRulesOfTheObjectAndTheBuiltins) {
    const struct Case {
        const char* what;
        std::function<void(NineSliceSettings&)> check;
    } cases[] = {
        {"a sprite without settings gets a disabled default object, the same one the second time",
         [](NineSliceSettings& t) {
             // The null check comes before the first get, which shows that the get itself creates
             // and attaches the object.
             ASSERT_EQ(Sprite_Data(t.m_sprite)->m_nineSlice, nullptr);
             CNineSliceData* first = t.GetFromSprite(t.m_sprite);
             ASSERT_NE(first, nullptr);
             EXPECT_EQ(Sprite_Data(t.m_sprite)->m_nineSlice, first) << "attached";
             EXPECT_FALSE(first->m_enabled);
             for (const char* inset : {"left", "top", "right", "bottom", "enabled"})
                 EXPECT_EQ(ReadMember(first, inset).real, 0.0) << inset;
             EXPECT_EQ(Modes(first), (std::vector<int32_t>{0, 0, 0, 0, 0}));
             EXPECT_EQ(t.GetFromSprite(t.m_sprite), first);
             EXPECT_NE(t.GetFromSprite(t.m_other), first) << "each sprite its own";
         }},
        {"\"enabled\" leaves the mesh alone, \"left\" marks it",
         [](NineSliceSettings& t) {
             CNineSliceData* data = t.GetFromSprite(t.m_sprite);
             ASSERT_NE(data, nullptr);
             // The flag is cleared by hand because a new object starts with it set; without this
             // the checks below could not tell whether a write marked the mesh.
             data->m_meshDirty = false;
             WriteMember(data, "enabled", Number(1));
             EXPECT_TRUE(data->m_enabled);
             EXPECT_EQ(ReadMember(data, "enabled").real, 1.0);
             EXPECT_FALSE(data->m_meshDirty);
             WriteMember(data, "left", Number(6.7));
             EXPECT_EQ(data->m_left, 6) << "truncated to an integer";
             EXPECT_EQ(ReadMember(data, "left").real, 6.0);
             EXPECT_TRUE(data->m_meshDirty);
         }},
        {"a whole array of modes stores a mode past the known ones as stretch, with one line",
         [](NineSliceSettings& t) {
             CNineSliceData* data = t.GetFromSprite(t.m_sprite);
             ASSERT_NE(data, nullptr);
             data->m_meshDirty = false;
             // Drops any text printed so far, so the comparison below sees just the output of the
             // write.
             t.m_consoles.Take();
             // Only the 7 at index 2 is replaced, by 0; the 2 and 3 after it are still stored, so
             // one unknown mode does not stop the copy.
             WriteMember(data, "tilemode", NumberArray({0, 1, 7, 2, 3}));
             EXPECT_EQ(Modes(data), (std::vector<int32_t>{0, 1, 0, 2, 3}));
             EXPECT_EQ(t.m_consoles.Take(),
                       "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode\n");
             EXPECT_TRUE(data->m_meshDirty);
             const RValue read = ReadMember(data, "tilemode");
             ASSERT_EQ(RValue_Kind(&read), KIND_ARRAY);
             ASSERT_EQ(read.arr->m_length, 5);
             EXPECT_EQ(read.arr->m_items[1].real, 1.0);
         }},
        {"one mode by index is stored as given",
         [](NineSliceSettings& t) {
             CNineSliceData* data = t.GetFromSprite(t.m_sprite);
             ASSERT_NE(data, nullptr);
             data->m_meshDirty = false;
             // The last argument is the index into the property. Unlike the whole-array write,
             // this path does not check the mode: 7 stays 7 and nothing is printed.
             WriteMember(data, "tilemode", Number(7), 2);
             EXPECT_EQ(Modes(data), (std::vector<int32_t>{0, 0, 7, 0, 0}));
             EXPECT_EQ(ReadMember(data, "tilemode", 2).real, 7.0);
             EXPECT_TRUE(data->m_meshDirty);
             EXPECT_EQ(t.m_consoles.Take(), "");
         }},
        {"arrays that cannot be modes are refused and change nothing",
         [](NineSliceSettings& t) {
             CNineSliceData* data = t.GetFromSprite(t.m_sprite);
             ASSERT_NE(data, nullptr);
             // The length is checked before anything is copied: three ones are passed, yet the
             // modes are still all 0 at the end of the case.
             EXPECT_EQ(ErrorOf([&] { WriteMember(data, "tilemode", NumberArray({1, 1, 1})); }),
                       "Array passed to tilemode property is too small - should have 5 elements");
             EXPECT_EQ(ErrorOf([&] { WriteMember(data, "tilemode", Number(3)); }), "") << "not an array: ignored";
             EXPECT_EQ(Modes(data), (std::vector<int32_t>{0, 0, 0, 0, 0}));
         }},
        {"indexes past the five modes, and on a property without any, are errors",
         [](NineSliceSettings& t) {
             CNineSliceData* data = t.GetFromSprite(t.m_sprite);
             ASSERT_NE(data, nullptr);
             // Valid indexes are 0 to 4, so 5 is the first one past the end and -1 the first one
             // before the start.
             EXPECT_EQ(ErrorOf([&] { ReadMember(data, "tilemode", 5); }),
                       "trying to access index 5 from an array with 5 elements");
             EXPECT_EQ(ErrorOf([&] { WriteMember(data, "tilemode", Number(1), -1); }),
                       "trying to access index -1 from an array with 5 elements");
             // Even index 0 is refused on a property that holds a single value.
             EXPECT_EQ(ErrorOf([&] { ReadMember(data, "top", 0); }), "trying to index a property which is not an array");
             EXPECT_EQ(ErrorOf([&] { WriteMember(data, "enabled", Number(1), 0); }),
                       "trying to index a property which is not an array");
             EXPECT_FALSE(data->m_enabled);
         }},
        {"-1 detaches the settings, a struct is refused with a line and changes nothing",
         [](NineSliceSettings& t) {
             CNineSliceData* data = t.GetFromSprite(t.m_sprite);
             ASSERT_NE(data, nullptr);
             // A plain struct is an object too, so this shows that the setter looks at the
             // object's kind and not merely at the value being an object.
             CVObjectBase* plain = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
             InitPlainObject(&plain);
             t.m_consoles.Take();
             // The built-in returns -1 whether it attaches, detaches or refuses, so the result
             // alone proves nothing; the console text and the sprite's field do.
             EXPECT_EQ(CallBuiltinReal("sprite_set_nineslice", {Number(t.m_sprite), ObjectValue(plain)}), -1.0);
             EXPECT_EQ(t.m_consoles.Take(),
                       "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
             EXPECT_EQ(Sprite_Data(t.m_sprite)->m_nineSlice, data);
             EXPECT_EQ(CallBuiltinReal("sprite_set_nineslice", {Number(t.m_sprite), Number(-1)}), -1.0);
             EXPECT_EQ(Sprite_Data(t.m_sprite)->m_nineSlice, nullptr);
             // Detaching has to clear the proxy along with the settings pointer.
             EXPECT_EQ(Sprite_Data(t.m_sprite)->m_proxy, nullptr);
             EXPECT_EQ(t.m_consoles.Take(), "");
         }},
        {"one made object attaches to two sprites",
         [](NineSliceSettings& t) {
             // The object belongs to no sprite yet, so this value stays in scope while both
             // sprites are given it.
             const RValue made = CallBuiltin("sprite_nineslice_create", {});
             ASSERT_EQ(RValue_Kind(&made), KIND_OBJECT);
             auto* data = static_cast<CNineSliceData*>(made.obj);
             ASSERT_EQ(data->m_kind, OBJECT_KIND_NINE_SLICE);
             EXPECT_EQ(std::string(data->m_className), "NineSlice");
             EXPECT_TRUE(data->m_meshDirty);
             // Both sprites end up with the same pointer, not copies, so a change to the object's
             // members is seen through either.
             for (int32_t sprite : {t.m_sprite, t.m_other})
                 EXPECT_EQ(CallBuiltinReal("sprite_set_nineslice", {Number(sprite), made}), -1.0);
             EXPECT_EQ(Sprite_Data(t.m_sprite)->m_nineSlice, data);
             EXPECT_EQ(Sprite_Data(t.m_other)->m_nineSlice, data);
         }},
        {"a missing sprite and wrong argument counts",
         [](NineSliceSettings& t) {
             t.m_consoles.Take();
             // An id 50 past the second sprite is taken to be unused. A missing sprite gives -1
             // and a console line, whereas a wrong argument count raises a runtime error.
             EXPECT_EQ(CallBuiltinReal("sprite_get_nineslice", {Number(t.m_other + 50)}), -1.0);
             EXPECT_EQ(t.m_consoles.Take(), "Sprite id " + std::to_string(t.m_other + 50) + " not found\n");
             EXPECT_EQ(CallBuiltinReal("sprite_set_nineslice", {Number(-3), Number(-1)}), -1.0);
             EXPECT_EQ(t.m_consoles.Take(), "Sprite id -3 not found\n");
             EXPECT_EQ(CallBuiltinError("sprite_get_nineslice", {Number(t.m_sprite), Number(0)}),
                       "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
             EXPECT_EQ(CallBuiltinError("sprite_set_nineslice", {Number(t.m_sprite)}),
                       "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
             // The refused get with two arguments must not have attached a default object on its
             // way to the error.
             EXPECT_EQ(Sprite_Data(t.m_sprite)->m_nineSlice, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from sprites without settings.
        Sprite_Data(m_sprite)->SetNineSlice(nullptr);
        // The second sprite needs the reset as well, because the first case and the shared-object
        // case attach settings to it.
        Sprite_Data(m_other)->SetNineSlice(nullptr);
        c.check(*this);
    }
}

} // namespace
