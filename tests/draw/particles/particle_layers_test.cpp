#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "draw/draw_registrars.h"
#include "draw/particles/particles.h"
#include "foundation/run/run_settings.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/conversions.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"

namespace {

// A room of its own as the current one, fresh layer counters, the newer package format, and
// empty particle tables; all put back after.
class ParticleLayers : public testing::Test {
protected:
    void SetUp() override {
        m_newer = RunSettings_NewPackageFormat();
        m_current = Room_Current();
        RunSettings_SetNewPackageFormat(true);
        Layer_ResetState();
        Particles_Reset();
        room = new CRoom();
        Room_SetCurrent(room);
    }
    void TearDown() override {
        Particles_Reset();
        Room_SetCurrent(m_current);
        delete room;
        Layer_ResetState();
        RunSettings_SetNewPackageFormat(m_newer);
    }
    // The next room: the old one goes as a room that is not kept does.
    void NextRoom() {
        ParticleSystem_RoomEnd();
        Layer_ReleaseRoomElements(room);
        delete room;
        room = new CRoom();
        Room_SetCurrent(room);
        ParticleSystem_RoomStart();
    }
    CLayer* LayerOf(int32_t system) { return Layer_FindById(room, ParticleSystem_GetLayer(system)); }

    CRoom* room = nullptr;

private:
    bool m_newer = false;
    CRoom* m_current = nullptr;
};

TEST_F(ParticleLayers, ADepthChangeIsQueuedOnceAndMovesAfterThePhase) {
    const int32_t system = ParticleSystem_Create(-1, true);
    ASSERT_NE(LayerOf(system), nullptr);
    EXPECT_EQ(LayerOf(system)->m_depth, 0);
    EXPECT_NE(LayerOf(system)->m_dynamic, 0);
    ParticleSystem_SetDepth(system, 50.7f);
    ParticleSystem_SetDepth(system, 60.7f);
    EXPECT_EQ(Particles_State().depthQueue.size(), 1u);
    EXPECT_EQ(LayerOf(system)->m_depth, 0) << "not before the phase ends";
    ParticleSystem_MoveQueued();
    EXPECT_TRUE(Particles_State().depthQueue.empty());
    ASSERT_NE(LayerOf(system), nullptr);
    EXPECT_EQ(LayerOf(system)->m_depth, 60);
    EXPECT_NE(LayerOf(system)->m_dynamic, 0);
}

TEST_F(ParticleLayers, NamedLayersHoldTheirSystems) {
    CLayer* effects = Layer_Create(room, 30, "Effects");
    const int32_t system = ParticleSystem_Create(effects->m_id, true);
    EXPECT_EQ(ParticleSystem_GetLayer(system), effects->m_id);
    EXPECT_EQ(ParticleSystem_Get(system)->depth, 30.0f);
    EXPECT_EQ(ParticleSystem_Create(effects->m_id + 100, true), -1);
    EXPECT_EQ(ParticleSystem_Count(), 1);
    // Moved to another layer, and to a layer the room lacks: no element until the next room.
    CLayer* other = Layer_Create(room, -20, "Other");
    ParticleSystem_SetLayer(system, other->m_id);
    EXPECT_EQ(ParticleSystem_GetLayer(system), other->m_id);
    EXPECT_EQ(ParticleSystem_Get(system)->depth, -20.0f);
    ParticleSystem_SetLayer(system, other->m_id + 100);
    EXPECT_EQ(ParticleSystem_GetLayer(system), -1);
    // Its layer destroyed, the system lives on without one until a move gives it one again.
    ParticleSystem_SetLayer(system, effects->m_id);
    Layer_Destroy(room, effects->m_id);
    EXPECT_TRUE(ParticleSystem_Exists(system));
    EXPECT_EQ(ParticleSystem_GetLayer(system), -1);
    ParticleSystem_SetDepth(system, 5);
    ParticleSystem_MoveQueued();
    ASSERT_NE(LayerOf(system), nullptr);
    EXPECT_EQ(LayerOf(system)->m_depth, 5);
}

// Across a room change: a persistent system of a named layer finds that name again (made when
// missing, found without regard to case), one of a dynamic layer a dynamic layer at its depth,
// and one that does not persist is gone with its id free.
TEST_F(ParticleLayers, SystemsFollowTheRoomChange) {
    const int32_t named = ParticleSystem_Create(Layer_Create(room, 30, "Effects")->m_id, true);
    const int32_t dynamic = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(dynamic, 70);
    ParticleSystem_MoveQueued();
    const int32_t passing = ParticleSystem_Create(Layer_Create(room, 10, "Passing")->m_id, false);
    NextRoom();
    EXPECT_FALSE(ParticleSystem_Exists(passing));
    ASSERT_NE(LayerOf(named), nullptr);
    EXPECT_STREQ(LayerOf(named)->m_name, "Effects");
    EXPECT_EQ(LayerOf(named)->m_depth, 30);
    EXPECT_EQ(LayerOf(named)->m_dynamic, 0);
    ASSERT_NE(LayerOf(dynamic), nullptr);
    EXPECT_EQ(LayerOf(dynamic)->m_depth, 70);
    EXPECT_NE(LayerOf(dynamic)->m_dynamic, 0);
    EXPECT_EQ(ParticleSystem_Create(-1, true), passing);

    ParticleSystem_RoomEnd();
    Layer_ReleaseRoomElements(room);
    delete room;
    room = new CRoom();
    Room_SetCurrent(room);
    CLayer* waiting = Layer_Create(room, 99, "EFFECTS");
    ParticleSystem_RoomStart();
    EXPECT_EQ(ParticleSystem_GetLayer(named), waiting->m_id);
}

// The older format keeps no elements: its element id 0 names nothing of the system's, and no
// layer is made or touched.
TEST_F(ParticleLayers, TheOlderFormatLeavesTheLayersAlone) {
    RunSettings_SetNewPackageFormat(false);
    CLayer* layer = Layer_Create(room, 0, "Instances");
    const int32_t element = Layer_AddElement(room, layer, Layer_NewSpriteElement(), false);
    const int32_t system = ParticleSystem_Create(-1, true);
    EXPECT_EQ(ParticleSystem_Get(system)->layerElementId, 0);
    ParticleSystem_SetDepth(system, 40);
    ParticleSystem_MoveQueued();
    ParticleSystem_Clear(system, true);
    NextRoom();
    EXPECT_TRUE(ParticleSystem_Exists(system));
    EXPECT_EQ(room->m_layersFirst, nullptr);
    (void)element;
}

// A text argument, released once the call is over.
struct TextArgument : ScopedValue {
    explicit TextArgument(const char* text) { RValue_InitString(&value, text); }
};

// part_system_create_layer takes the layer by name or id (-1 and no system without it; not kept
// past the room unless asked), part_system_layer answers -1 whatever it did.
TEST_F(ParticleLayers, LayerBuiltins) {
    int32_t index;
    if (!Function_Find("part_system_create_layer", &index)) RegisterParticleFunctions();
    Layer_Create(room, 15, "Sparks");
    EXPECT_EQ(CallBuiltinReal("part_system_create_layer", {TextArgument("Missing").value}), -1.0);
    EXPECT_EQ(ParticleSystem_Count(), 0);
    const double system = CallBuiltinReal("part_system_create_layer", {TextArgument("sparks").value, RValue_Number(1)});
    ASSERT_GE(system, 0.0);
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(system))->destroyAtRoomEnd, 0);
    const double sparks = CallBuiltinReal("part_system_get_layer", {RValue_Number(system)});
    CLayer* other = Layer_Create(room, 25, "Other");
    EXPECT_EQ(CallBuiltinReal("part_system_layer", {RValue_Number(system), RValue_Number(other->m_id)}), -1.0);
    EXPECT_EQ(CallBuiltinReal("part_system_get_layer", {RValue_Number(system)}), other->m_id);
    EXPECT_NE(sparks, other->m_id);
    const double passing = CallBuiltinReal("part_system_create_layer", {TextArgument("Sparks").value});
    EXPECT_EQ(ParticleSystem_Get(static_cast<int32_t>(passing))->destroyAtRoomEnd, 1);
}

} // namespace
