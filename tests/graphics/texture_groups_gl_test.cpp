#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/textures/embedded_images.h"
#include "assets/textures/texture_debug.h"
#include "assets/textures/texture_pages.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "graphics/textures/texture_queries.h"
#include "packbuilder/source.h"
#include "script/gc/script_pointers.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/gl_package_fixture.h"
#include "support/temp_directory.h"

namespace {

// The fixture game loaded (newer format, so the texture-group built-ins are registered) into a
// device of its own, the debug level from its start.
class TextureGroupBuiltins : public GlPackageTest {
protected:
    void SetUp() override {
        GlPackageTest::SetUp();
        MakeDevice(4, 4, kStartShowOnce);
        TextureDebug_Reset();
        ASSERT_TRUE(LoadPackageFile("tests/packages/texture_groups.kpk"));
    }
    void TearDown() override {
        TextureDebug_Reset();
        GlPackageTest::TearDown();
    }
    ConsoleCapture& Consoles() { return m_package->Consoles(); }

};

RValue Text(const char* text) {
    RValue value{};
    RValue_InitString(&value, text);
    return value;
}

// The built-in's answer to one name argument.
double WithName(const char* builtin, const char* name) {
    RValue argument = Text(name);
    const double answer = CallBuiltinReal(builtin, {argument});
    RValue_Free(&argument);
    return answer;
}

// The reals of an array the built-in answers with these arguments.
std::vector<double> ArrayFrom(const char* builtin, std::vector<RValue> arguments) {
    RValue result = CallBuiltin(builtin, arguments);
    for (RValue& argument : arguments) RValue_Free(&argument);
    std::vector<double> reals;
    EXPECT_EQ(RValue_Kind(&result), KIND_ARRAY) << builtin;
    if (RValue_Kind(&result) == KIND_ARRAY)
        for (int32_t i = 0; i < result.arr->m_length; ++i) reals.push_back(result.arr->m_items[i].real);
    RValue_Free(&result);
    return reals;
}

double Id(int32_t page) { return TexturePages_Id(page); }

// A group is ready once each of its textures has its device objects; a prefetch makes them and a
// flush drops them, group by group or texture by texture. An unknown group is never ready and says
// so on the console.
TEST_F(TextureGroupBuiltins, PrefetchAndFlushMakeGroupsReady) {
    EXPECT_EQ(WithName("texture_is_ready", "Backgrounds"), 0);
    EXPECT_EQ(WithName("texture_prefetch", "Backgrounds"), -1);
    EXPECT_EQ(WithName("texture_is_ready", "Backgrounds"), 1);
    EXPECT_EQ(CallBuiltinReal("texture_is_ready", {RValue_Number(Id(0))}), 1);
    EXPECT_EQ(CallBuiltinReal("texture_is_ready", {RValue_Number(Id(1))}), 0) << "the other group is untouched";
    EXPECT_EQ(WithName("texture_is_ready", "Fonts"), 0);
    EXPECT_EQ(CallBuiltinReal("texture_prefetch", {RValue_Number(Id(1))}), -1);
    EXPECT_EQ(WithName("texture_is_ready", "Fonts"), 1);
    EXPECT_EQ(CallBuiltinReal("texture_flush", {RValue_Number(Id(2))}), -1);
    EXPECT_EQ(WithName("texture_is_ready", "Backgrounds"), 0) << "one texture of the group flushed";
    EXPECT_EQ(WithName("texture_flush", "Fonts"), -1);
    EXPECT_EQ(WithName("texture_is_ready", "Fonts"), 0);
    EXPECT_EQ(CallBuiltinReal("texture_is_ready", {RValue_Number(-1)}), 0);
    Consoles().Clear();
    EXPECT_EQ(WithName("texture_is_ready", "Missing"), 0);
    EXPECT_EQ(WithName("texture_prefetch", "Missing"), -1);
    EXPECT_EQ(WithName("texture_flush", "Missing"), -1);
    EXPECT_EQ(Consoles().Output(), "texture_is_ready(): Texture group Missing not found\n"
                                   "texture_prefetch(): Texture group Missing not found\n"
                                   "texture_flush(): Texture group Missing not found\n");
}

TEST_F(TextureGroupBuiltins, GroupListsAnswerAsArrays) {
    const struct {
        const char* builtin;
        const char* group;
        std::vector<double> values;
    } cases[] = {
        {"texturegroup_get_textures", "Backgrounds", {Id(0), Id(2)}},
        {"texturegroup_get_sprites", "Backgrounds", {3}},
        {"texturegroup_get_fonts", "Backgrounds", {}},
        {"texturegroup_get_tilesets", "Backgrounds", {1}},
        {"texturegroup_get_textures", "Fonts", {Id(1)}},
        {"texturegroup_get_fonts", "Fonts", {0, 2}},
        {"texturegroup_get_tilesets", "Fonts", {}},
        {"texturegroup_get_textures", "Missing", {}},
        {"texturegroup_get_sprites", "backgrounds", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ArrayFrom(c.builtin, {Text(c.group)}), c.values) << c.builtin << " " << c.group;
    for (const char* builtin : {"texturegroup_get_textures", "texturegroup_get_sprites", "texturegroup_get_fonts", "texturegroup_get_tilesets"}) {
        EXPECT_EQ(CallBuiltinError(builtin, {}), std::string(builtin) + "() - needs the name of the texture group");
    }
}

// At level 1 only textures of a group print their lines; above 1 the others too, as "None"; at 0
// nothing prints.
TEST_F(TextureGroupBuiltins, DebugLevelsPrintTheUnpackedAndFlushedLines) {
    const int32_t fonts = TexturePages_Id(1), alone = TexturePages_Id(3);
    const struct {
        double level;
        int32_t id;
        std::string lines;
    } cases[] = {
        {0, fonts, ""},
        {1, fonts,
         "Texture unpacked - Group: \"Fonts\", Texture ID: " + std::to_string(fonts) + ", Width: 16, Height 8\n"
         "Texture flushed - Group: \"Fonts\", Texture ID: " + std::to_string(fonts) + ", Width: 16, Height 8\n"},
        {1, alone, ""},
        {2, alone,
         "Texture unpacked - Group: None, Texture ID: " + std::to_string(alone) + ", Width: 2, Height 2\n"
         "Texture flushed - Group: None, Texture ID: " + std::to_string(alone) + ", Width: 2, Height 2\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallBuiltinReal("texture_debug_messages", {RValue_Number(c.level)}), -1);
        Consoles().Clear();
        CallBuiltinReal("texture_prefetch", {RValue_Number(c.id)});
        CallBuiltinReal("texture_prefetch", {RValue_Number(c.id)}); // made once, printed once
        CallBuiltinReal("texture_flush", {RValue_Number(c.id)});
        CallBuiltinReal("texture_flush", {RValue_Number(c.id)});
        EXPECT_EQ(Consoles().Error(), c.lines) << "level " << c.level << ", texture " << c.id;
    }
}

// Only a package built with debugging (its header's first byte 0) makes the lines: the same game
// built without it is silent at every level.
TEST_F(TextureGroupBuiltins, APackageBuiltWithoutDebuggingPrintsNoDebugLines) {
    const int32_t page = 3;
    const struct {
        const char* header;
        bool prints;
    } cases[] = {{"debug_disabled 0", true}, {"debug_disabled 1", false}};
    std::string source = ReadFileText(SourcePath("tests/packages/texture_groups.kpk"));
    const size_t at = source.find("debug_disabled 0");
    ASSERT_NE(at, std::string::npos);
    for (const auto& c : cases) {
        m_package.reset();
        source.replace(at, 16, c.header);
        ASSERT_TRUE(LoadPackageSource(source));
        CallBuiltinReal("texture_debug_messages", {RValue_Number(2)});
        Consoles().Clear();
        CallBuiltinReal("texture_prefetch", {RValue_Number(TexturePages_Id(page))});
        EXPECT_EQ(Consoles().Error().find("Texture unpacked") != std::string::npos, c.prints) << c.header;
    }
}

// A frame handed to scripts answers its place on its page; a number that names no registered
// frame, a texture id among them, answers the whole texture, and nothing is read through it.
TEST_F(TextureGroupBuiltins, UvsOfFramesAndOfAnythingElse) {
    EmbeddedImage* logo = EmbeddedImage_Find("logo", false);
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(EmbeddedImage_Find("logo_", true)->entry, TPageEntries_Get(0)) << "by substring, the first that holds it";
    const TPageEntry* frame = logo->entry;
    const std::vector<double> whole = {0, 0, 1, 1, 0, 0, 1, 1};
    const double address = static_cast<double>(reinterpret_cast<uintptr_t>(frame));
    const double forged = static_cast<double>(reinterpret_cast<uintptr_t>(frame) + 2);
    EXPECT_EQ(ArrayFrom("texture_get_uvs", {RValue_Number(-1)}), whole);
    EXPECT_EQ(ArrayFrom("texture_get_uvs", {RValue_Number(Id(1))}), whole);
    EXPECT_EQ(ArrayFrom("texture_get_uvs", {RValue_Number(address)}), whole) << "not handed out yet";
    FrameHandle_Add(frame);
    const std::vector<double> placed = {2.0 / 16, 1.0 / 8, 6.0 / 16, 3.0 / 8, 1, 1, 4.0 / 6, 2.0 / 4};
    EXPECT_EQ(ArrayFrom("texture_get_uvs", {RValue_Number(address)}), placed);
    RValue pointer{};
    pointer.ptr = const_cast<TPageEntry*>(frame);
    pointer.kind = KIND_PTR;
    EXPECT_EQ(ArrayFrom("texture_get_uvs", {pointer}), placed);
    EXPECT_EQ(ArrayFrom("texture_get_uvs", {RValue_Number(forged)}), whole);
    EXPECT_EQ(ArrayFrom("texture_get_uvs", {RValue_Number(123456789.0)}), whole);
    // Its size is its page texture's: 16 x 8 used in full.
    EXPECT_EQ(CallBuiltinReal("texture_get_width", {RValue_Number(address)}), Texture_GetUVWidth(TexturePages_Id(1)));
    EXPECT_EQ(CallBuiltinReal("texture_get_width", {RValue_Number(forged)}), 1.0);
    FrameHandle_Remove(frame);
    EXPECT_EQ(ArrayFrom("texture_get_uvs", {RValue_Number(address)}), whole);
}

// The handles of a package's frames go with it: its bytes are no frame once it is gone.
TEST_F(TextureGroupBuiltins, FrameHandlesGoWithThePackage) {
    const TPageEntry* frames[] = {TPageEntries_Get(0), TPageEntries_Get(1)};
    for (const TPageEntry* frame : frames) FrameHandle_Add(frame);
    ASSERT_TRUE(ScriptRecords_Has(frames[1], ScriptRecordKind::FrameHandle));
    m_package.reset();
    for (const TPageEntry* frame : frames) EXPECT_FALSE(ScriptRecords_Has(frame, ScriptRecordKind::FrameHandle));
}

} // namespace
