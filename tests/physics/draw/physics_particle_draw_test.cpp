#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/view.h"
#include "physics/draw/physics_particle_draw.h"
#include "physics/particles/builtins_physics_particles.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "support/instance_fixture.h"

namespace {

// A 4 × 4 sprite with its origin at (2, 2) and two frames on a 64 × 64 page (the first at (8, 16),
// the second at (40, 16)), and a world of scale 0.1. The batch starts empty at depth 0.5.
class PhysicsParticleDraw : public ::testing::Test {
protected:
    void SetUp() override {
        Sprite_Init();
        m_texture = Texture_AllocSlot();
        TextureEntry* page = Texture_GetEntry(m_texture);
        page->width = page->height = 64;
        page->texelWidth = page->texelHeight = 1.0f / 64.0f;
        m_entries[0] = TPageEntry{8, 16, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(m_texture)};
        m_entries[1] = TPageEntry{40, 16, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(m_texture)};
        m_sprite = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Data(m_sprite);
        sprite->m_frameCount = 2;
        sprite->m_frames = new TPageEntry*[2]{&m_entries[0], &m_entries[1]};
        sprite->m_originX = 2;
        sprite->m_originY = 2;
        m_world = new CPhysicsWorld(0.1f, 60);
        m_room.Room().m_physicsWorld = m_world;
        GR_SetDrawDepth(0.5f);
        GR_FlushBatch();
    }
    void TearDown() override {
        GR_FlushBatch();
        GR_SetDrawDepth(0.0f);
        delete m_room.Room().m_physicsWorld;
        m_room.Room().m_physicsWorld = nullptr;
        Sprite_Free();
        Texture_Free(m_texture);
    }
    static std::vector<TexturedVertex> Pending() {
        const PendingVertices p = VertexBatch_Pending();
        if (p.count == 0) return {};
        EXPECT_EQ(p.format, kVertexFormatTextured);
        EXPECT_EQ(p.primitive, kPrimitiveTriangleList);
        const auto* v = static_cast<const TexturedVertex*>(p.vertices);
        return std::vector<TexturedVertex>(v, v + p.count);
    }
    std::vector<TexturedVertex> Draw(uint32_t mask, int32_t category, int32_t subImage = 0) {
        GR_FlushBatch();
        PhysicsParticles_Draw(m_world, mask, category, m_sprite, subImage);
        return Pending();
    }
    std::vector<TexturedVertex> DrawExt(float angle, float xScale = 1.0f, float yScale = 1.0f) {
        GR_FlushBatch();
        PhysicsParticles_DrawExt(m_world, 0xFFFFFFFFu, 0, m_sprite, 0, xScale, yScale, angle, 0x3366CC, 0.5f);
        return Pending();
    }

    InstanceFixture m_room;
    CPhysicsWorld* m_world = nullptr;
    TPageEntry m_entries[2];
    int32_t m_texture = -1;
    int32_t m_sprite = -1;
};

// Which particles a mask and a category select: flags 0 always, others by a shared bit; the
// category 0 every one, another only its own.
TEST_F(PhysicsParticleDraw, SelectionByTypeMaskAndCategory) {
    m_world->CreateParticle(0, 10, 10, 0, 0, 0xFFFFFF, 1, 0);
    m_world->CreateParticle(1, 20, 10, 0, 0, 0xFFFFFF, 1, 0);
    m_world->CreateParticle(2, 30, 10, 0, 0, 0xFFFFFF, 1, 5);
    m_world->CreateParticle(0, 40, 10, 0, 0, 0xFFFFFF, 1, 5);
    const struct {
        uint32_t mask;
        int32_t category;
        std::vector<float> xs; // the particles' x, in drawing order
    } cases[] = {{0, 0, {10, 40}},      {1, 0, {10, 20, 40}}, {2, 0, {10, 30, 40}}, {3, 0, {10, 20, 30, 40}},
                 {0xFFFFFFFFu, 5, {30, 40}}, {0, 5, {40}},      {1, 7, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " category " << c.category);
        const std::vector<TexturedVertex> v = Draw(c.mask, c.category);
        ASSERT_EQ(v.size(), c.xs.size() * 6);
        for (size_t i = 0; i < c.xs.size(); ++i) EXPECT_NEAR(v[i * 6].x, c.xs[i] - 2.0f, 1e-3f);
    }
}

// Each quad stands about its particle by the frame's crop and the sprite's origin, at the draw
// depth, in the particle's own colour and alpha, with the frame's place on the page.
TEST_F(PhysicsParticleDraw, QuadLandsOnTheParticleInItsColour) {
    m_world->CreateParticle(0, 100, 50, 0, 0, 0x3366CC, 0.5f, 0);
    const ParticleColour colour = m_world->m_particles.m_system.Colours()[0];
    const uint32_t word = static_cast<uint32_t>(colour.a) << 24 | static_cast<uint32_t>(colour.b) << 16 |
                          static_cast<uint32_t>(colour.g) << 8 | colour.r;
    EXPECT_EQ(word & 0xFFFFFFu, 0x3366CCu);
    const std::vector<TexturedVertex> v = Draw(0, 0);
    ASSERT_EQ(v.size(), 6u);
    const float corners[6][4] = {{98, 48, 8, 16},  {102, 48, 12, 16}, {102, 52, 12, 20},
                                 {102, 52, 12, 20}, {98, 52, 8, 20},   {98, 48, 8, 16}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[i].x, corners[i][0], 1e-3f);
        EXPECT_NEAR(v[i].y, corners[i][1], 1e-3f);
        EXPECT_FLOAT_EQ(v[i].u, corners[i][2] / 64.0f);
        EXPECT_FLOAT_EQ(v[i].v, corners[i][3] / 64.0f);
        EXPECT_EQ(v[i].z, 0.5f);
        EXPECT_EQ(v[i].colour, word);
    }
}

// The sub-image wraps: -1 is the last frame, 3 the second, 2 the first.
TEST_F(PhysicsParticleDraw, SubImageWrapsToTheFrames) {
    m_world->CreateParticle(0, 10, 10, 0, 0, 0xFFFFFF, 1, 0);
    const struct {
        int32_t subImage;
        float u;
    } cases[] = {{-1, 40}, {3, 40}, {2, 8}, {-2, 8}, {0, 8}};
    for (const auto& c : cases) {
        const std::vector<TexturedVertex> v = Draw(0, 0, c.subImage);
        ASSERT_EQ(v.size(), 6u) << c.subImage;
        EXPECT_FLOAT_EQ(v[0].u, c.u / 64.0f) << c.subImage;
    }
}

// A crop of 0 draws one pixel wide without the frame record changing.
TEST_F(PhysicsParticleDraw, ZeroCropCountsAsOneAndLeavesTheFrameAlone) {
    m_entries[0].targetWidth = 0;
    m_world->CreateParticle(0, 10, 10, 0, 0, 0xFFFFFF, 1, 0);
    const std::vector<TexturedVertex> v = Draw(0, 0);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[1].x - v[0].x, 1.0f, 1e-4f);
    EXPECT_EQ(m_entries[0].targetWidth, 0);
}

// Nothing without a sprite, frames, a texture page, or a selected particle.
TEST_F(PhysicsParticleDraw, NothingToDrawDrawsNothing) {
    EXPECT_TRUE(Draw(0, 0).empty()) << "no particles";
    m_world->CreateParticle(0, 10, 10, 0, 0, 0xFFFFFF, 1, 0);
    const int32_t sprite = m_sprite;
    for (const int32_t missing : {-1, sprite + 1, 100000}) {
        GR_FlushBatch();
        PhysicsParticles_Draw(m_world, 0, 0, missing, 0);
        PhysicsParticles_DrawExt(m_world, 0, 0, missing, 0, 1, 1, 0, 0, 1);
        EXPECT_EQ(VertexBatch_Pending().count, 0) << missing;
    }
    m_entries[1].texture = static_cast<int16_t>(TextureTable_Count() + 5);
    EXPECT_TRUE(Draw(0, 0, 1).empty()) << "a frame whose page does not exist";
    Sprite_Data(m_sprite)->m_frameCount = 0;
    EXPECT_TRUE(Draw(0, 0).empty()) << "a sprite without frames";
}

// The _ext form: one colour with trunc(alpha × 255), corners scaled, turned only from 0.001
// radians on: (cx, cy) becomes (cx cos θ + cy sin θ, −cx sin θ + cy cos θ).
TEST_F(PhysicsParticleDraw, ExtScalesTurnsAndColours) {
    m_world->CreateParticle(0, 100, 50, 0, 0, 0xFFFFFF, 1, 0);
    m_world->CreateParticle(1, 200, 50, 0, 0, 0xFFFFFF, 1, 0);
    std::vector<TexturedVertex> v = DrawExt(0.01f, 2.0f, 1.0f);
    ASSERT_EQ(v.size(), 12u);
    for (const TexturedVertex& t : v) EXPECT_EQ(t.colour, 0x7F3366CCu);
    EXPECT_FLOAT_EQ(v[0].x, 96.0f) << "unturned, x scaled by 2";
    EXPECT_FLOAT_EQ(v[0].y, 48.0f);
    EXPECT_FLOAT_EQ(v[2].x, 104.0f);
    EXPECT_FLOAT_EQ(v[2].y, 52.0f);
    v = DrawExt(90.0f);
    ASSERT_EQ(v.size(), 12u);
    // Top-left (-2, -2) becomes (-2, 2); bottom-right (2, 2) becomes (2, -2).
    EXPECT_NEAR(v[0].x, 98.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, 52.0f, 1e-4f);
    EXPECT_NEAR(v[2].x, 102.0f, 1e-4f);
    EXPECT_NEAR(v[2].y, 48.0f, 1e-4f);
    EXPECT_NEAR(v[6].x, 198.0f, 1e-4f);
}

// Many particles go in runs of at most the batch limit rounded down to whole quads.
TEST_F(PhysicsParticleDraw, ManyParticlesDrawInRunsOfWholeQuads) {
    m_world->m_particles.m_system.SetMaxCount(0);
    for (int32_t i = 0; i < 20000; ++i) m_world->CreateParticle(0, static_cast<float>(i % 200), 10, 0, 0, 0xFFFFFF, 1, 0);
    ASSERT_EQ(m_world->m_particles.m_system.Count(), 20000);
    const int32_t run = GR_GetMaxBatchVertices() / 6 * 6;
    EXPECT_EQ(run, 16380);
    GR_FlushBatch();
    const int32_t before = VertexBatch_Figures().reservations;
    PhysicsParticles_Draw(m_world, 0, 0, m_sprite, 0);
    const int32_t total = 20000 * 6;
    EXPECT_EQ(VertexBatch_Figures().reservations - before, (total + run - 1) / run);
    // Runs of one texture join in the batch while its staging block has room: the last run is
    // what is left over.
    EXPECT_EQ(VertexBatch_Pending().count % run, total % run);
}

TEST_F(PhysicsParticleDraw, BuiltinsNeedAWorld) {
    delete m_room.Room().m_physicsWorld;
    m_room.Room().m_physicsWorld = nullptr;
    for (BuiltinRoutine* routine : {F_PhysicsParticleDraw, F_PhysicsParticleDrawExt}) {
        std::vector<RValue> args(9);
        for (RValue& a : args) RValue_SetReal(&a, 1);
        RValue result{};
        RValue_InitUndefined(&result);
        std::string raised;
        CurrentBuiltinScope scope("physics");
        try {
            routine(&result, nullptr, nullptr, 9, args.data());
        } catch (const CVVTLException& e) {
            raised = e.Message();
        }
        EXPECT_EQ(raised, "physics_particles_draw() The current room does not have a physics world representation");
    }
}

} // namespace
