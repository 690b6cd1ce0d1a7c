#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "assets/skeleton/bounds.h"
#include "assets/skeleton/region_vertices.h"
#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton.h"
#include "assets/skeleton/skeleton_payload.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/textures/texture_table.h"
#include "draw/draw_state.h"
#include "draw/sprites/skeleton_draw.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "draw/sprites/skeleton_draw_fixture.h"

namespace {

// The skeleton sprite above, posed in its set-up pose; each draw leaves its vertices in the batch's
// pending run, read back here. No device: the page is a texture record without pixels.
class SkeletonDrawTest : public testing::Test {
protected:
    void SetUp() override {
        SkeletonRuntime_SetYDown(false); // the y axis up, whatever a test before left
        SkeletonSprite_InstallHooks();
        Draw_InitDefaults();
        Draw_ResetColour();
        // The staging block grown up front, so that each draw's run stays whole in it and reads
        // back as one, as it does after a process's first frames.
        GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatTextured, 4096);
        GR_UnallocVerts(4096);
        GR_FlushBatch();
        ASSERT_TRUE(LoadTestSkeleton(sprite_, 0xFFFFFFFFu, &png_));
        skeleton_ = SkSkeleton_Create(sprite_.Data());
        ASSERT_NE(skeleton_, nullptr);
        SkSkeleton_UpdateWorldTransform(skeleton_);
    }
    void TearDown() override {
        GR_FlushBatch();
        SkSkeleton_Dispose(skeleton_);
        sprite_.Free();
        Draw_InitDefaults();
        GR_SetDrawDepth(0.0f);
        SkeletonRuntime_SetYDown(false);
    }

    SkSlot* Slot(const char* name) {
        SkSlot* slot = SkSkeleton_FindSlot(skeleton_, name);
        EXPECT_NE(slot, nullptr) << name;
        return slot;
    }
    // Only the slot named shows its attachment.
    void ShowOnly(const char* name) {
        for (SkSlot* slot : skeleton_->slots)
            if (std::strcmp(slot->data->name.c_str(), name) != 0) SkSlot_SetAttachment(slot, nullptr);
    }
    std::vector<TexturedVertex> Drawn(uint32_t colour = 0xFFFFFF, float alpha = 1.0f) {
        GR_FlushBatch();
        SkeletonDraw_Skeleton(sprite_, skeleton_, colour, alpha);
        const PendingVertices p = VertexBatch_Pending();
        if (p.count == 0) return {};
        EXPECT_EQ(p.primitive, kPrimitiveTriangleList);
        EXPECT_EQ(p.format, kVertexFormatTextured);
        EXPECT_EQ(p.texture, Texture_GetDevice(sprite_.GetAtlasTexture(0)));
        const auto* v = static_cast<const TexturedVertex*>(p.vertices);
        return std::vector<TexturedVertex>(v, v + p.count);
    }

    std::vector<uint8_t> png_;
    CSkeletonSprite sprite_;
    SkSkeleton* skeleton_ = nullptr;
};

TEST_F(SkeletonDrawTest, ARegionIsTwoTrianglesOverItsWorldCornersAtTheDrawDepth) {
    ShowOnly("back");
    GR_SetDrawDepth(7.0f);
    const std::vector<TexturedVertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // Corners bottom left, upper left, upper right, bottom right of an 8 x 4 box about (10, 20),
    // drawn 0 1 2, 2 3 0; u over the region's 8 of 16 texels, v its 4.
    const struct {
        float x, y, u, v;
    } corners[4] = {{6, 18, 0, 0.25f}, {6, 22, 0, 0}, {14, 22, 0.5f, 0}, {14, 18, 0.5f, 0.25f}};
    const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto& c = corners[order[i]];
        EXPECT_FLOAT_EQ(v[i].x, c.x);
        EXPECT_FLOAT_EQ(v[i].y, c.y);
        EXPECT_FLOAT_EQ(v[i].u, c.u);
        EXPECT_FLOAT_EQ(v[i].v, c.v);
        EXPECT_FLOAT_EQ(v[i].z, 7.0f);
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
}

// On a turned, scaled and sheared bone the corners are the world-vertex sums' own bits, whichever
// way the writer sums them.
TEST_F(SkeletonDrawTest, ARegionsCornersAreTheWorldVerticesBitForBit) {
    ShowOnly("back");
    SkBone* arm = SkSkeleton_FindBone(skeleton_, "arm");
    ASSERT_NE(arm, nullptr);
    const struct {
        float rotation, scaleX, scaleY, shearX;
    } poses[] = {{33.3f, 1.0f, 1.0f, 0.0f}, {-171.7f, 0.37f, -2.9f, 0.0f}, {12.5f, 1.3f, 0.7f, 21.0f}};
    for (const auto& pose : poses) {
        SCOPED_TRACE(pose.rotation);
        arm->rotation = pose.rotation;
        arm->scaleX = pose.scaleX;
        arm->scaleY = pose.scaleY;
        arm->shearX = pose.shearX;
        SkSkeleton_UpdateWorldTransform(skeleton_);
        const auto* region = static_cast<const SkRegionAttachment*>(Slot("back")->attachment);
        float world[8];
        SkRegionAttachment_ComputeWorldVertices(region, arm, world, 0, 2);
        const std::vector<TexturedVertex> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        const int order[6] = {0, 1, 2, 2, 3, 0};
        for (int i = 0; i < 6; ++i) {
            const int k = order[i];
            EXPECT_EQ(std::bit_cast<uint32_t>(v[i].x), std::bit_cast<uint32_t>(world[2 * k])) << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(v[i].y), std::bit_cast<uint32_t>(world[2 * k + 1])) << i;
            EXPECT_EQ(v[i].u, region->uvs[2 * k]) << i;
            EXPECT_EQ(v[i].v, region->uvs[2 * k + 1]) << i;
            EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << i;
        }
    }
}

// Each channel is skeleton x slot x attachment x draw x 255, truncated.
TEST_F(SkeletonDrawTest, VertexColoursTruncateEachChannelsProduct) {
    ShowOnly("back");
    const struct {
        uint32_t colour;
        float alpha;
        SkColor slot;
        uint32_t word;
    } cases[] = {
        {0x0000FF, 0.5f, {1, 1, 1, 1}, 0x7F0000FFu},          // red kept whole, alpha 127.5 -> 127
        {0xFFFFFF, 1.0f, {1, 0.5f, 0.25f, 1}, 0xFF3F7FFFu},  // 127.5 -> 127, 63.75 -> 63
        {0x808080, 1.0f, {1, 1, 1, 0.2f}, 0x33808080u},       // 128 each; 51
        {0x000000, 0.0f, {1, 1, 1, 1}, 0x00000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Slot("back")->color = c.slot;
        const std::vector<TexturedVertex> v = Drawn(c.colour, c.alpha);
        ASSERT_EQ(v.size(), 6u);
        for (const TexturedVertex& vertex : v) EXPECT_EQ(vertex.colour, c.word);
    }
}

// One reservation a draw while the slots share a page, room for six vertices a slot, the unused
// part given back; a mesh is a triangle list over its world vertices.
TEST_F(SkeletonDrawTest, ADrawIsOneReservationAndAMeshDrawsItsTriangles) {
    ASSERT_TRUE(SkSkeleton_SetAttachment(skeleton_, "tri", "mesh"));
    VertexBatch_ResetCounters();
    const std::vector<TexturedVertex> v = Drawn();
    EXPECT_EQ(VertexBatch_Figures().reservations, 1);
    EXPECT_EQ(v.size(), 6u + 6u + 3u) << "two regions and the mesh's one triangle, nothing reserved left over";
    ASSERT_GE(v.size(), 3u);
    // The mesh, drawn last, is three bone-space points about the arm at (10, 20).
    const size_t first = v.size() - 3;
    const float mesh[3][2] = {{10, 20}, {10, 26}, {16, 20}}; // triangle 0, 2, 1
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[first + i].x, mesh[i][0]) << i;
        EXPECT_FLOAT_EQ(v[first + i].y, mesh[i][1]) << i;
    }
    // An attachment on no page draws nothing.
    ShowOnly("clip");
    EXPECT_TRUE(Drawn().empty());
}

// A clipping triangle (-100, -100), (100, -100), (-100, 100) keeps what lies below the line
// x + y = 0: it clips "back" (its end slot) to half its box and leaves "front", after it, whole.
TEST_F(SkeletonDrawTest, AClipClipsTheSlotsUpToItsEndSlot) {
    ASSERT_TRUE(SkSkeleton_SetSkinByName(skeleton_, "clipped"));
    ASSERT_TRUE(SkSkeleton_SetAttachment(skeleton_, "clip", "clip"));
    // Move the arm so that "back" straddles the clip's edge x + y = 0: corners (-4, -2) .. (4, 2).
    SkBone* arm = SkSkeleton_FindBone(skeleton_, "arm");
    arm->x = 0;
    arm->y = 0;
    SkSkeleton_UpdateWorldTransform(skeleton_);
    const std::vector<TexturedVertex> v = Drawn();
    ASSERT_GT(v.size(), 6u);
    ASSERT_EQ(v.size() % 3, 0u);
    const size_t clipped = v.size() - 6; // "front" comes after the end slot, whole
    for (size_t i = 0; i < clipped; ++i) {
        EXPECT_LE(v[i].x + v[i].y, 1e-4f) << i;
        EXPECT_GE(v[i].x, -4.0f - 1e-4f);
        EXPECT_LE(v[i].y, 2.0f + 1e-4f);
    }
    // The clipped part's area is the half of the 8 x 4 box below x + y = 0.
    float area = 0;
    for (size_t i = 0; i < clipped; i += 3) {
        area += ((v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) - (v[i + 2].x - v[i].x) * (v[i + 1].y - v[i].y)) / 2;
    }
    EXPECT_NEAR(std::abs(area), 16.0f, 1e-3f);
    for (size_t i = clipped; i < v.size(); ++i) EXPECT_GE(v[i].x, -2.0f - 1e-4f) << "front is not clipped";
}

// A slot whose bone does not act under the skeleton's skin draws nothing, and still ends the clip
// it is the end of: "front", after it, stays whole.
TEST_F(SkeletonDrawTest, ASlotOfABoneThatDoesNotActDrawsNothingAndStillEndsItsClip) {
    ASSERT_TRUE(SkSkeleton_SetSkinByName(skeleton_, "clipped"));
    ASSERT_TRUE(SkSkeleton_SetAttachment(skeleton_, "clip", "clip"));
    SkSkeleton_FindBone(skeleton_, "arm")->active = false;
    const std::vector<TexturedVertex> v = Drawn();
    ASSERT_EQ(v.size(), 6u) << "only front, a whole square";
    // The square about the root, (-2, -2) to (2, 2), reaches past the clip's edge x + y = 0.
    float most = -100;
    for (const TexturedVertex& vertex : v) most = std::max(most, vertex.x + vertex.y);
    EXPECT_FLOAT_EQ(most, 4.0f);
}

TEST(SkeletonBlendFactors, EachModePlainAndPremultiplied) {
    const struct {
        SkBlendMode mode;
        bool premultiplied;
        uint32_t source, destination;
    } cases[] = {
        {SkBlendMode::Normal, false, 5, 6},   {SkBlendMode::Additive, false, 5, 2}, {SkBlendMode::Multiply, false, 9, 6},
        {SkBlendMode::Screen, false, 2, 4},   {SkBlendMode::Normal, true, 2, 6},    {SkBlendMode::Additive, true, 2, 2},
        {SkBlendMode::Multiply, true, 9, 6},  {SkBlendMode::Screen, true, 2, 4},
        {static_cast<SkBlendMode>(7), false, 5, 6}, {static_cast<SkBlendMode>(7), true, 5, 6},
    };
    for (const auto& c : cases) {
        const SkeletonBlendFactors f = SkeletonDraw_BlendFactors(c.mode, c.premultiplied);
        EXPECT_EQ(f.source, c.source) << static_cast<int>(c.mode) << " " << c.premultiplied;
        EXPECT_EQ(f.destination, c.destination) << static_cast<int>(c.mode) << " " << c.premultiplied;
    }
}

// The blend states are the game's while the switch is off, and back as they were after a draw
// with it on (the pixels each way are read back in the GL suite).
TEST_F(SkeletonDrawTest, BlendStatesComeBackAfterADrawWithSlotBlendModes) {
    GPUState_SetRenderState(RS_SRCBLEND, 3);
    GPUState_SetRenderState(RS_DESTBLEND, 4);
    GPUState_SetRenderState(RS_SRCBLENDALPHA, 7);
    GPUState_SetRenderState(RS_DESTBLENDALPHA, 8);
    for (bool on : {false, true}) {
        Draw_SetSkeletonBlendModes(on);
        EXPECT_FALSE(Drawn().empty()) << on;
        EXPECT_EQ(GPUState_GetRenderState(RS_SRCBLEND), 3u) << on;
        EXPECT_EQ(GPUState_GetRenderState(RS_DESTBLEND), 4u) << on;
        EXPECT_EQ(GPUState_GetRenderState(RS_SRCBLENDALPHA), 7u) << on;
        EXPECT_EQ(GPUState_GetRenderState(RS_DESTBLENDALPHA), 8u) << on;
    }
    GR_FlushBatch();
    GPUState_Reset();
}

TEST_F(SkeletonDrawTest, BoundsOutlineTheBoxThenEachPolygon) {
    SkBounds* bounds = SkBounds_Create();
    bounds->minX = 1, bounds->minY = 2, bounds->maxX = 30, bounds->maxY = 40;
    bounds->count = 1;
    bounds->polygons.resize(1);
    bounds->boundingBoxes.resize(1);
    bounds->polygons[0] = {5, 5, 10, 5, 5, 10};
    GR_FlushBatch();
    SkeletonDraw_Bounds(bounds);
    const PendingVertices p = VertexBatch_Pending();
    EXPECT_EQ(p.primitive, kPrimitiveLineList);
    ASSERT_EQ(p.count, 2 * (4 + 3));
    struct Shape {
        float x, y, z;
        uint32_t colour;
    };
    const auto* v = static_cast<const Shape*>(p.vertices);
    const float offset = Draw_State().offsetX;
    const float ends[7][4] = {{1, 2, 1, 40},   {1, 40, 30, 40}, {30, 40, 30, 2}, {30, 2, 1, 2},
                              {5, 5, 10, 5}, {10, 5, 5, 10}, {5, 10, 5, 5}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[2 * i].x, ends[i][0] + offset);
        EXPECT_FLOAT_EQ(v[2 * i].y, ends[i][1] + offset);
        EXPECT_FLOAT_EQ(v[2 * i + 1].x, ends[i][2] + offset);
        EXPECT_FLOAT_EQ(v[2 * i + 1].y, ends[i][3] + offset);
    }
    SkBounds_Dispose(bounds);
}

} // namespace
