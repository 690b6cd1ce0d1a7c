#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/lifecycle.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/graphics_registrars.h"
#include "graphics/shaders/vertex_format.h"
#include "script/builtins/builtin_functions.h"
#include "support/call_builtin.h"

namespace {

// The family in the table; each test starts with no format under construction and an empty table.
class VertexFormats : public testing::Test {
protected:
    void SetUp() override {
        Register();
        VertexFormat_FreeAll();
    }
    // A package going takes the built-in table with it.
    static void Register() {
        int32_t index;
        if (!Function_Find("vertex_format_begin", &index)) RegisterVertexFormatFunctions();
    }
    void TearDown() override { VertexFormat_FreeAll(); }

    // A format of the named adds (each a built-in name, or "custom T U").
    static uint32_t Make(const std::vector<std::vector<double>>& customs, const std::vector<const char*>& adds) {
        EXPECT_EQ(CallBuiltinError("vertex_format_begin", {}), "");
        for (const char* add : adds) EXPECT_EQ(CallBuiltinError(add, {}), "") << add;
        for (const auto& custom : customs)
            EXPECT_EQ(CallBuiltinError("vertex_format_add_custom", {RValue_Number(custom[0]), RValue_Number(custom[1])}),
                      "");
        return static_cast<uint32_t>(CallBuiltinReal("vertex_format_end", {}));
    }
};

// Ids carry the format bit and the sequence number, which a delete never gives back.
TEST_F(VertexFormats, IdsCountUpAndAreNotReused) {
    const uint32_t first = Make({}, {"vertex_format_add_position"});
    const uint32_t second = Make({}, {"vertex_format_add_colour"});
    EXPECT_EQ(second - first, 1u);
    EXPECT_NE(first & kVertexFormatCustomBit, 0u);
    CallBuiltin("vertex_format_delete", {RValue_Number(second)});
    EXPECT_EQ(VertexFormat_Find(second), nullptr);
    EXPECT_EQ(Make({}, {"vertex_format_add_colour"}), second + 1);
}

// A game's first format is 0x1000000 and its next 0x1000001, also after another game's formats.
TEST_F(VertexFormats, TheFirstIdsOfAGame) {
    Make({}, {"vertex_format_add_position"});
    Lifecycle_PackageGone();
    Register();
    EXPECT_EQ(Make({}, {"vertex_format_add_position"}), 0x1000000u);
    EXPECT_EQ(Make({}, {}), 0x1000001u);
}

// Offsets run over the sizes before each element; masks collect the element bits and the usages.
TEST_F(VertexFormats, LayoutOfElements) {
    const struct {
        std::vector<const char*> adds;
        std::vector<std::vector<double>> customs;
        std::vector<int32_t> offsets;
        std::vector<int32_t> usages;
        std::vector<int32_t> semanticIndexes;
        int32_t stride;
        int32_t elementMask;
        int32_t usageMask;
    } cases[] = {
        {{"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"},
         {}, {0, 8, 12}, {1, 2, 4}, {0, 0, 0}, 20, 7, 0x16},
        {{"vertex_format_add_position_3d", "vertex_format_add_normal", "vertex_format_add_color",
          "vertex_format_add_textcoord"},
         {}, {0, 12, 24, 28}, {1, 3, 2, 4}, {0, 0, 0, 0}, 36, 15, 0x1E},
        // Blend weights and indices are stored as texture coordinates and counted with them.
        {{"vertex_format_add_texcoord"}, {{2, 5}, {6, 6}, {4, 14}}, {0, 8, 16, 20}, {4, 4, 4, 14}, {0, 1, 2, 0},
         36, 15, 0x4010},
        {{}, {}, {}, {}, {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const VertexFormat* format = VertexFormat_Find(Make(c.customs, c.adds));
        ASSERT_NE(format, nullptr);
        ASSERT_EQ(format->elements.size(), c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(format->elements[i].offset, c.offsets[i]) << i;
            EXPECT_EQ(format->elements[i].usage, c.usages[i]) << i;
            EXPECT_EQ(format->elements[i].bit, 1 << i) << i;
            EXPECT_EQ(format->description[i].semanticIndex, c.semanticIndexes[i]) << i;
            EXPECT_EQ(format->description[i].offset, c.offsets[i]) << i;
        }
        EXPECT_EQ(format->stride, c.stride);
        EXPECT_EQ(format->elementMask, c.elementMask);
        EXPECT_EQ(format->usageMask, c.usageMask);
    }
}

// Misuse is reported and changes nothing: the format under construction keeps its elements.
TEST_F(VertexFormats, MisuseIsReported) {
    EXPECT_EQ(CallBuiltinError("vertex_format_end", {}), "vertex_format_end(): Can't end format, you haven't started one yet.");
    const struct {
        const char* name;
        const char* message;
    } notStarted[] = {
        {"vertex_format_add_position", "vertex_format_add_position(): haven't started a new format."},
        {"vertex_format_add_position_3d", "vertex_format_add_position_3d(): haven't started a new format."},
        {"vertex_format_add_colour", "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_color", "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_normal", "vertex_format_add_normal(): haven't started a new format."},
        {"vertex_format_add_textcoord", "vertex_format_add_textcoord(): haven't started a new format."},
        {"vertex_format_add_texcoord", "vertex_format_add_textcoord(): haven't started a new format."},
    };
    for (const auto& c : notStarted) EXPECT_EQ(CallBuiltinError(c.name, {}), c.message);
    EXPECT_EQ(CallBuiltinError("vertex_format_add_custom", {RValue_Number(1), RValue_Number(1)}),
              "vertex_format_add_custom(): haven't started a new format.");
    EXPECT_EQ(CallBuiltinError("vertex_format_begin", {RValue_Number(1)}), "vertex_format_begin(): Illegal argument count");
    EXPECT_FALSE(VertexFormat_Building());

    EXPECT_EQ(CallBuiltinReal("vertex_format_begin", {}), -1.0);
    EXPECT_EQ(CallBuiltinError("vertex_format_begin", {}),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    const struct {
        double type;
        double usage;
        const char* message;
    } customs[] = {{0, 1, "vertex_format_add_custom(): illegal types"},
                   {7, 1, "vertex_format_add_custom(): illegal types"},
                   {1, 0, "vertex_format_add_custom(): illegal usage"},
                   {1, 15, "vertex_format_add_custom(): illegal usage"}};
    for (const auto& c : customs)
        EXPECT_EQ(CallBuiltinError("vertex_format_add_custom", {RValue_Number(c.type), RValue_Number(c.usage)}), c.message);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(CallBuiltinError("vertex_format_add_position", {}), "") << i;
    const struct {
        const char* name;
        const char* message;
    } full[] = {
        {"vertex_format_add_position", "vertex_format_add_position(): Too many elements"},
        {"vertex_format_add_color", "vertex_format_add_colour(): Too many elements"},
        {"vertex_format_add_texcoord", "vertex_format_add_textcoord(): Too many elements"},
    };
    for (const auto& c : full) EXPECT_EQ(CallBuiltinError(c.name, {}), c.message);
    EXPECT_EQ(CallBuiltinError("vertex_format_add_custom", {RValue_Number(3), RValue_Number(3)}),
              "vertex_format_add_custom(): Too many elements");
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(CallBuiltinReal("vertex_format_end", {})));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->elements.size(), 32u);
    EXPECT_EQ(format->stride, 32 * 8);
    EXPECT_EQ(static_cast<uint32_t>(format->elementMask), 0xFFFFFFFFu);
}

// The built-in sizes are not formats of the table; an unknown id, or one deleted twice, does nothing.
TEST_F(VertexFormats, LookupsAndDeletes) {
    for (uint32_t size : {kVertexFormatColour, kVertexFormatTextured, kVertexFormatNormal})
        EXPECT_EQ(VertexFormat_Find(size), nullptr) << size;
    const uint32_t kept = Make({}, {"vertex_format_add_position"});
    const uint32_t gone = Make({}, {"vertex_format_add_normal"});
    // The lookup cache holds the format about to go: it must not answer with it afterwards.
    ASSERT_NE(VertexFormat_Find(gone), nullptr);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(CallBuiltinError("vertex_format_delete", {RValue_Number(gone)}), "");
    EXPECT_EQ(VertexFormat_Find(gone), nullptr);
    EXPECT_FALSE(VertexFormat_Exists(gone));
    EXPECT_EQ(CallBuiltinError("vertex_format_delete", {RValue_Number(0x1FFFFFF)}), "");
    ASSERT_NE(VertexFormat_Find(kept), nullptr);
    EXPECT_EQ(VertexFormat_Find(kept)->stride, 8);
}

// Formats are the game's: the package going takes them, and the one being built.
TEST_F(VertexFormats, APackageGoingTakesItsFormats) {
    const uint32_t id = Make({}, {"vertex_format_add_position"});
    EXPECT_EQ(CallBuiltinReal("vertex_format_begin", {}), -1.0);
    Lifecycle_PackageGone();
    EXPECT_EQ(VertexFormat_Find(id), nullptr);
    EXPECT_FALSE(VertexFormat_Building());
}

} // namespace
