#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/embedded_textures.h"
#include "draw/particles/particles.h"
#include "draw/room_draw/layer_draw.h"
#include "draw/room_draw/room_draw.h"
#include "draw/room_draw/room_draw_state.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/run_settings.h"
#include "graphics/device/frame_clear.h"
#include "graphics/device/surfaces.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "graphics/state/view.h"
#include "objects/events/event_context.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/object_ancestry.h"
#include "objects/object_preparation.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/scripts.h"
#include "script/gc/collector.h"
#include "script/structs/method_values.h"
#include "support/call_builtin.h"
#include "support/instance_fixture.h"
#include "support/pass_through_shader.h"
#include "support/vertex_capture.h"
#include "support/vm_fixture.h"
#include "system/window/app_surface.h"
#include "system/window/room_draw_values.h"
#include "system/window/view_mappings.h"

namespace {

// What the passes did, in order: the marks the game's code left ("m3 8/64 @1": mark 3 in event
// type 8, number 64, event object 1) and, before each mark and at the end, every quad the device
// was handed meanwhile ("quad 0000ff z100": its first vertex's colour without alpha, and depth)
// and every untextured fill.
std::vector<std::string> g_drawLog;
VertexCapture* g_drawCapture = nullptr;

void TakeLayerDraws() {
    if (g_drawCapture == nullptr) return;
    for (const VertexCapture::Draw& draw : g_drawCapture->Take()) {
        if (draw.format != static_cast<int32_t>(kVertexFormatTextured)) {
            g_drawLog.push_back("fill");
            continue;
        }
        for (size_t at = 0; at + 6 <= draw.vertices.size(); at += 6) {
            const TexturedVertex& v = draw.vertices[at];
            char text[48];
            std::snprintf(text, sizeof text, "quad %06x z%g", v.colour & 0xFFFFFFu, static_cast<double>(v.z));
            g_drawLog.push_back(text);
        }
    }
}

// A mark made while a shader is selected ends in " shader".
BUILTIN(TestLayerMark, 1) {
    TakeLayerDraws();
    g_drawLog.push_back("m" + std::to_string(ArgGetInt32(args, 0)) + " " + std::to_string(CurrentEvent.type) + "/" +
                        std::to_string(CurrentEvent.number) + " @" + std::to_string(CurrentEvent.object) +
                        (Shader_Current() != nullptr ? " shader" : ""));
}

// A mark of the view being drawn: "view 7 8/77".
BUILTIN(TestLayerView, 0) {
    TakeLayerDraws();
    g_drawLog.push_back("view " + std::to_string(RoomDraw_Values().viewCurrent) + " " +
                        std::to_string(CurrentEvent.type) + "/" + std::to_string(CurrentEvent.number));
}

// What test_layer_churn does, once, after noting "churn" in the log: the change a test makes to
// the room from inside a draw event or a layer script.
std::function<void()> g_drawChurn;
BUILTIN(TestLayerChurn, 0) {
    TakeLayerDraws();
    g_drawLog.push_back("churn");
    const std::function<void()> churn = std::move(g_drawChurn);
    g_drawChurn = nullptr;
    if (churn) churn();
}

// The selves of test_layer_self's calls.
std::vector<CVObjectBase*> g_drawSelves;
BUILTIN(TestLayerSelf, 0) { g_drawSelves.push_back(self); }

std::string LayerMarkCode(const std::string& name, int mark) {
    return "code " + name + " {\n push.i.e " + std::to_string(mark) +
           "\n conv.i.v\n call test_layer_mark 1\n popz.v\n exit\n}\n";
}

// Objects: obj_drawn (0) marks 1 in Draw and 2 in Draw GUI; obj_gui (1) marks 3 in Draw GUI and 4
// in Draw GUI Begin, which no other object has; obj_plain (2) has no event; obj_views (3) notes the
// view being drawn in Draw, Post-Draw and Draw GUI; obj_churn (4) calls test_layer_churn in Draw,
// Draw GUI and Draw Begin (8 72), which no other object has; obj_doomed (5) calls it in its Destroy
// event. Scripts begin_a, end_a, begin_b, end_b
// mark 10 to 13, churn_script calls test_layer_churn. spr_box is a
// 4 x 4 sprite with its origin at its centre; sh_layer (0) a shader that compiles.
const std::string& LayerDrawSource() {
    static const std::string source =
        LayerMarkCode("draw", 1) + LayerMarkCode("gui", 2) + LayerMarkCode("gui_only", 3) + LayerMarkCode("resize", 4) + LayerMarkCode("vtl_Script_begin_a", 10) +
        LayerMarkCode("vtl_Script_end_a", 11) + LayerMarkCode("vtl_Script_begin_b", 12) + LayerMarkCode("vtl_Script_end_b", 13) +
        "scripts {\n begin_a vtl_Script_begin_a\n end_a vtl_Script_end_a\n begin_b vtl_Script_begin_b\n"
        " end_b vtl_Script_end_b\n churn_script vtl_Script_churn_script\n}\n"
        "object obj_drawn {\n event 8 0 draw\n event 8 64 gui\n}\n"
        "object obj_gui {\n event 8 64 gui_only\n event 8 74 resize\n}\n"
        "object obj_plain {\n}\n"
        "code view_mark {\n call test_layer_view 0\n popz.v\n exit\n}\n"
        "object obj_views {\n event 8 0 view_mark\n event 8 77 view_mark\n event 8 64 view_mark\n}\n"
        "code churn {\n call test_layer_churn 0\n popz.v\n exit\n}\n"
        "object obj_churn {\n event 8 0 churn\n event 8 64 churn\n event 8 72 churn\n}\n"
        "object obj_doomed {\n event 1 0 churn\n}\n"
        "code vtl_Script_churn_script {\n call test_layer_churn 0\n popz.v\n exit\n}\n"
        "tpag {\n entry box page 0 source 0 0 4 4\n}\n"
        "texture_groups {\n group \"Default\" pages 0 sprites 0 fonts\n}\n"
        "textures {\n page raw 4 4 pixels ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff "
        "ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff ffffffff\n}\n"
        "sprite spr_box {\n size 4 4\n origin 2 2\n bbox 0 0 3 3\n frames box\n}\n"
        "shader sh_layer {\n type 1\n" + kPassThroughVertex +
        " pixel \"#version 330 core\"\n pixel \"out vec4 target;\"\n"
        " pixel \"void main() { target = vec4(1.0); }\"\n}\n";
    return source;
}

const std::string& RegisteredLayerDrawSource() {
    RegisterTestBuiltins();
    int32_t index = -1;
    if (!Function_Find("test_layer_mark", &index)) {
        Function_Add("test_layer_mark", TestLayerMark, 1);
        Function_Add("test_layer_self", TestLayerSelf, 0);
        Function_Add("test_layer_view", TestLayerView, 0);
        Function_Add("test_layer_churn", TestLayerChurn, 0);
    }
    return WithTestVariables(LayerDrawSource());
}

constexpr int32_t kObjLayerDrawn = 0, kObjLayerGui = 1, kObjLayerPlain = 2, kObjLayerViews = 3, kObjLayerChurn = 4,
                  kObjLayerDoomed = 5;
constexpr int32_t kBoxSprite = 0;
constexpr float kLayerView[4] = {0, 0, 200, 200};

// A current room of the newer format over a device that keeps what it is handed, 200 x 200 with
// its 2-D view over them; the package above loaded with its event lists built.
class LayerDraw : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        m_package.Prepare();
        ASSERT_TRUE(Object_Prepare());
        Object_BuildEventLists();
        m_newer = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        Layer_ResetState();
        Particles_Reset();
        EmbeddedTextures_InitProgram();
        Particles_CreateTextures();
        Room_SetCurrent(m_room);
        g_drawCapture = m_capture.get();
        g_drawLog.clear();
    }
    void TearDown() override {
        Layer_FreeScriptInstance();
        Particles_Reset();
        Layer_ClearRoom(m_room);
        for (CInstance* instance : m_instances) {
            m_room->RemoveInstance(instance, true);
            GC_FreeObject(instance, false);
        }
        delete m_room;
        Room_SetCurrent(nullptr);
        Layer_ResetState();
        Object_FreeEventLists();
        g_Rooms.layers.forceDrawDepth = false;
        g_Rooms.layers.forcedDepth = 0.0f;
        RunSettings_SetNewPackageFormat(m_newer);
        g_drawCapture = nullptr;
        g_drawLog.clear();
        g_drawChurn = nullptr;
    }

    CInstance* Add(int32_t object, int32_t id, CLayer* layer, float x = 100, float y = 100) {
        auto* instance = new CInstance(x, y, id, object, true);
        instance->m_instanceFlags |= INSTANCE_VISIBLE;
        m_room->AddInstance(instance);
        m_instances.push_back(instance);
        if (layer != nullptr) Layer_AddInstance(m_room, layer, instance);
        return instance;
    }
    void Remove(CInstance* instance) {
        m_room->RemoveInstance(instance, true);
        GC_FreeObject(instance, false);
        std::erase(m_instances, instance);
    }
    // A system on the layer with one square particle of that colour at (x, y).
    static int32_t Particles(CLayer* layer, uint32_t colour, float x = 50, float y = 50) {
        const int32_t type = ParticleType_Create();
        ParticleType_SetLife(type, 100, 100);
        ParticleType_SetShape(type, PT_SHAPE_SQUARE);
        const int32_t system = ParticleSystem_Create(layer != nullptr ? layer->m_id : -1, false);
        Particles_CreateColour(system, x, y, type, colour, 1);
        return system;
    }
    // A sprite element of spr_box in that colour at (x, y) on the layer, or of a sprite that does not
    // exist.
    CLayerSpriteElement* Sprite(CLayer* layer, uint32_t colour, float x, float y, int32_t sprite = kBoxSprite) {
        CLayerSpriteElement* element = Layer_NewSpriteElement();
        element->m_spriteIndex = sprite;
        element->m_colour = colour;
        element->m_x = x;
        element->m_y = y;
        Layer_AddElement(m_room, layer, element, false);
        return element;
    }
    static void SetScripts(CLayer* layer, const char* begin, const char* end) {
        const RValue b = RValue_Number(Script_Find(begin)), e = RValue_Number(Script_Find(end));
        Layer_SetBeginScript(layer, &b);
        Layer_SetEndScript(layer, &e);
    }
    static std::vector<std::string> Drawn() {
        TakeLayerDraws();
        std::vector<std::string> log = std::move(g_drawLog);
        g_drawLog.clear();
        return log;
    }

    std::unique_ptr<VertexCapture> m_capture = std::make_unique<VertexCapture>(200, 200);
    LoadedPackage m_package{RegisteredLayerDrawSource()};
    CRoom* m_room = new CRoom();
    std::vector<CInstance*> m_instances;
    bool m_newer = false;
};

using DrawLines = std::vector<std::string>;

// The layer at 100 draws first, its begin script before its elements and its end script after
// them; every element is written at its layer's depth, or at the forced depth while forcing is on.
TEST_F(LayerDraw, LayersDrawFromTheHighestDepthBetweenTheirScripts) {
    CLayer* front = Layer_Create(m_room, -100, "front");
    CLayer* back = Layer_Create(m_room, 100, "back");
    SetScripts(back, "begin_a", "end_a");
    SetScripts(front, "begin_b", "end_b");
    Particles(back, 0x0000FF);
    Add(kObjLayerDrawn, 100001, front);
    const std::string b = " @" + std::to_string(back->m_id), f = " @" + std::to_string(front->m_id);
    const struct {
        bool forced;
        float depth;
        const char* backDepth;
    } cases[] = {{false, 0, "z100"}, {true, 7, "z7"}, {true, -16000, "z-16000"}};
    for (const auto& c : cases) {
        g_Rooms.layers.forceDrawDepth = c.forced;
        g_Rooms.layers.forcedDepth = c.depth;
        Room_DrawLayers(kLayerView);
        EXPECT_EQ(Drawn(), (DrawLines{"m10 8/0" + b, std::string("quad 0000ff ") + c.backDepth, "m11 8/0" + b, "m12 8/0" + f,
                              "m1 8/0 @0", "m13 8/0" + f}))
            << "forced " << c.forced;
        EXPECT_EQ(GR_GetDrawDepth(), c.forced ? c.depth : -100.0f) << "the last layer's depth stays";
        EXPECT_EQ(CurrentEvent.object, -1) << "the running event is put back";
    }
}

// Elements draw from the head of the list: a later element stands before the older ones; an
// instance element leads them, and the first deactivated instance ends the layer.
TEST_F(LayerDraw, ElementsDrawInListOrder) {
    CLayer* layer = Layer_Create(m_room, 0, "only");
    Particles(layer, 0x0000AA);
    Sprite(layer, 0x00DD00, 10, 10);
    Particles(layer, 0x0000BB);
    CInstance* sprite = Add(kObjLayerPlain, 100001, layer);
    sprite->i_spriteindex = kBoxSprite;
    sprite->i_imageblend = 0x00CC00;
    std::vector<std::string> listed;
    for (CLayerElementBase* e = layer->m_elements.first; e != nullptr; e = e->m_next) listed.push_back(std::to_string(e->m_type));
    ASSERT_EQ(listed, (DrawLines{"2", "6", "4", "6"})) << "the instance leads, then the newest element";
    Room_DrawLayers(kLayerView);
    EXPECT_EQ(Drawn(), (DrawLines{"quad 00cc00 z0", "quad 0000bb z0", "quad 00dd00 z0", "quad 0000aa z0"}));

    CInstance* asleep = Add(kObjLayerDrawn, 100002, layer);
    asleep->m_instanceFlags |= INSTANCE_DEACTIVATED;
    Layer_MoveDeactivatedToTail(layer);
    Room_DrawLayers(kLayerView);
    EXPECT_EQ(Drawn(), (DrawLines{"quad 00cc00 z0", "quad 0000bb z0", "quad 00dd00 z0", "quad 0000aa z0"})) << "a deactivated instance at the tail";
    // The same instance moved to the head ends the layer there.
    CLayerElementBase* element = layer->m_elements.last;
    ASSERT_EQ(static_cast<CLayerInstanceElement*>(element)->m_instance, asleep);
    LayerList_Unlink(&layer->m_elements, element);
    LayerList_Prepend(&layer->m_elements, element);
    Room_DrawLayers(kLayerView);
    EXPECT_EQ(Drawn(), DrawLines{}) << "nothing after a deactivated instance";
}

// Which instances the Draw pass and the other draw events reach.
TEST_F(LayerDraw, FlagsDecideWhichInstancesDrawAndWhichGetTheirOtherDrawEvents) {
    CLayer* layer = Layer_Create(m_room, 0, "only");
    CInstance* instance = Add(kObjLayerDrawn, 100001, layer);
    const struct {
        const char* name;
        uint32_t flags;
        DrawLines draw, gui;
    } cases[] = {
        {"visible", INSTANCE_VISIBLE, {"m1 8/0 @0"}, {"m2 8/64 @0"}},
        {"bound to a sequence", INSTANCE_VISIBLE | INSTANCE_MADE_FOR_SEQUENCE, {}, {"m2 8/64 @0"}},
        {"invisible", 0, {}, {}},
        {"destroyed", INSTANCE_VISIBLE | INSTANCE_DESTROYED, {}, {}},
        {"awaiting deferred destruction", INSTANCE_VISIBLE | INSTANCE_ROLLBACK_DESTROY_PENDING, {}, {}},
    };
    for (const auto& c : cases) {
        instance->m_instanceFlags = INSTANCE_ON_LAYER | c.flags;
        Room_DrawLayers(kLayerView);
        EXPECT_EQ(Drawn(), c.draw) << c.name;
        Room_DrawLayerEvent(kLayerView, 8, 64);
        EXPECT_EQ(Drawn(), c.gui) << c.name;
    }
    instance->m_instanceFlags = INSTANCE_VISIBLE | INSTANCE_ON_LAYER;
}

// The draw pass keeps each object's answer to whether it has a Draw event only while the event
// tables stand: an object that inherits one at run time (a new parent) draws through it from the
// next draw on, and draws its sprite again once it loses it. (An answer kept past a change of the
// tables draws the sprite where the event should run, and the reverse.)
TEST_F(LayerDraw, AnObjectThatGainsOrLosesItsDrawEventDrawsAsItsTableSays) {
    CLayer* layer = Layer_Create(m_room, 0, "only");
    CInstance* instance = Add(kObjLayerPlain, 100001, layer);
    instance->i_spriteindex = kBoxSprite;
    instance->i_imageblend = 0x00CC00;
    const struct {
        const char* name;
        int32_t parent;
        DrawLines drawn;
    } cases[] = {
        {"no parent", -1, {"quad 00cc00 z0"}},
        {"a parent with a Draw event", kObjLayerDrawn, {"m1 8/0 @0"}},
        {"the parent gone again", -1, {"quad 00cc00 z0"}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Object_ChangeParent(kObjLayerPlain, c.parent), nullptr) << c.name;
        Room_DrawLayers(kLayerView);
        EXPECT_EQ(Drawn(), c.drawn) << c.name;
        Room_DrawLayers(kLayerView); // (the kept answer)
        EXPECT_EQ(Drawn(), c.drawn) << c.name << ", again";
    }
}

// The single instance of the single object with the event runs inside its own layer's scripts
// alone; once a layer script has made the layer-script instance, every visible layer's scripts
// run, also those of layers without instances. A second instance, or a second object with the
// event, takes the full walk from the start.
TEST_F(LayerDraw, TheFastPathServesOneInstanceUntilALayerScriptHasRun) {
    CLayer* own = Layer_Create(m_room, 0, "own");
    CLayer* empty = Layer_Create(m_room, 10, "empty");
    CLayer* hidden = Layer_Create(m_room, 20, "hidden");
    hidden->m_visible = 0;
    SetScripts(own, "begin_a", "end_a");
    SetScripts(empty, "begin_b", "end_b");
    SetScripts(hidden, "begin_b", "end_b");
    const std::string o = " @" + std::to_string(own->m_id), e = " @" + std::to_string(empty->m_id);
    const DrawLines fast{"m10 8/74" + o, "m4 8/74 @1", "m11 8/74" + o};
    const DrawLines full{"m12 8/74" + e, "m13 8/74" + e, "m10 8/74" + o, "m4 8/74 @1", "m11 8/74" + o};
    const DrawLines fullTwice{"m12 8/74" + e, "m13 8/74" + e, "m10 8/74" + o, "m4 8/74 @1", "m4 8/74 @1", "m11 8/74" + o};
    const struct {
        const char* name;
        int32_t instances;
        DrawLines first, second;
    } cases[] = {
        {"one instance", 1, fast, full},
        {"two instances", 2, fullTwice, fullTwice},
    };
    for (const auto& c : cases) {
        Layer_FreeScriptInstance();
        std::vector<CInstance*> made;
        for (int32_t i = 0; i < c.instances; ++i) made.push_back(Add(kObjLayerGui, 100010 + i, own));
        ASSERT_EQ(Layer_ScriptInstance(), nullptr);
        Room_DrawLayerEvent(kLayerView, 8, 74);
        EXPECT_EQ(Drawn(), c.first) << c.name;
        EXPECT_NE(Layer_ScriptInstance(), nullptr) << c.name << ": the layer's script made it";
        Room_DrawLayerEvent(kLayerView, 8, 74);
        EXPECT_EQ(Drawn(), c.second) << c.name;
        for (CInstance* instance : made) Remove(instance);
    }
}

// The fast path's layer: an invisible layer runs nothing, a deactivated candidate still has its
// layer's scripts around it; an event no object defines runs nothing, not even scripts. The pass
// that may clear clears once, right before the first event it runs.
TEST_F(LayerDraw, TheFastPathsLayerAndTheClear) {
    CLayer* layer = Layer_Create(m_room, 5, "own");
    const RValue script = RValue_Number(Script_Find("begin_a"));
    Layer_SetBeginScript(layer, &script);
    CInstance* instance = Add(kObjLayerGui, 100001, layer);
    const std::string l = " @" + std::to_string(layer->m_id);

    layer->m_visible = 0;
    Room_DrawLayerEvent(kLayerView, 8, 74);
    EXPECT_EQ(Drawn(), DrawLines{}) << "invisible layer";
    EXPECT_EQ(Layer_ScriptInstance(), nullptr);
    layer->m_visible = 1;

    Room_DrawLayerEvent(kLayerView, 8, 73);
    EXPECT_EQ(Drawn(), DrawLines{}) << "no object defines the event";

    instance->m_instanceFlags |= INSTANCE_DEACTIVATED;
    Room_DrawLayerEvent(kLayerView, 8, 74);
    EXPECT_EQ(Drawn(), DrawLines{"m10 8/74" + l}) << "deactivated candidate";
    instance->m_instanceFlags &= ~INSTANCE_DEACTIVATED;
    Layer_FreeScriptInstance();

    GR_SetDrawDepth(-3);
    const int32_t clears = GR_GetClearCount();
    EXPECT_FALSE(Room_DrawLayerEventWithClear(kLayerView, 8, 76, true)) << "no object has event 8/76";
    EXPECT_TRUE(Room_DrawLayerEventWithClear(kLayerView, 8, 74, true));
    EXPECT_EQ(GR_GetClearCount(), clears + 1);
    EXPECT_EQ(GR_GetDrawDepth(), -3.0f) << "the clearing pass sets no depth";
    Drawn();
    EXPECT_FALSE(Room_DrawLayerEventWithClear(kLayerView, 8, 74, false));
    Room_DrawLayerEvent(kLayerView, 8, 74);
    EXPECT_EQ(GR_GetDrawDepth(), 5.0f) << "the plain pass sets the layer's depth";
    float rect[4] = {1, 2, 3, 4};
    Room_DrawLayerEvent(rect, 8, 74);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RoomDraw_State().cullRect[i], rect[i]);
}

// A room without layers merges instances and particle systems by depth, greatest first: at equal
// depths the instance comes first.
TEST_F(LayerDraw, WithoutLayersAnInstanceDrawsBeforeParticlesAtItsDepth) {
    RunSettings_SetNewPackageFormat(false);
    const int32_t system = Particles(nullptr, 0x0000FF);
    ParticleSystem_SetDepth(system, 0);
    CInstance* instance = Add(kObjLayerDrawn, 100001, nullptr);
    const struct {
        float depth;
        DrawLines byDepth;
    } cases[] = {
        {0, {"m1 8/0 @0", "quad 0000ff z0"}},
        {5, {"m1 8/0 @0", "quad 0000ff z0"}},
        {-5, {"quad 0000ff z0", "m1 8/0 @0"}},
        {20000, {"m1 8/0 @0", "quad 0000ff z0"}},
    };
    for (const auto& c : cases) {
        instance->i_depth = c.depth;
        Room_DrawInstancesByDepth(kLayerView);
        EXPECT_EQ(Drawn(), c.byDepth) << c.depth;
        if (c.depth == 20000) {
            EXPECT_EQ(GR_GetDrawDepth(), 0.0f) << "the particles' depth is the last one set";
        }
        // The same order, at whatever depth was set before.
        GR_SetDrawDepth(3);
        Room_DrawInstancesAndParticles(kLayerView);
        DrawLines atThree = c.byDepth;
        for (std::string& line : atThree)
            if (line.starts_with("quad")) line.replace(line.find(" z"), std::string::npos, " z3");
        EXPECT_EQ(Drawn(), atThree) << c.depth;
    }
    instance->i_depth = 20000;
    GR_SetDrawDepth(1);
    Room_DrawInstancesByDepth(kLayerView);
    Drawn();
    ParticleSystem_Destroy(system);
    Room_DrawInstancesByDepth(kLayerView);
    EXPECT_EQ(GR_GetDrawDepth(), 11000.0f) << "an instance is drawn no nearer than 11000";
}

// An instance that draws its sprite is culled against the view as sprites are; one with a Draw
// event draws whatever its event draws.
TEST_F(LayerDraw, AnInstanceOutsideTheViewIsCulled) {
    CLayer* layer = Layer_Create(m_room, 0, "only");
    CInstance* instance = Add(kObjLayerPlain, 100001, layer);
    instance->i_spriteindex = kBoxSprite;
    instance->i_imageblend = 0x00CC00;
    GR_SetView2D(0, 0, 100, 100, 0);
    const float view[4] = {0, 0, 100, 100};
    const struct {
        float x, y;
        bool drawn;
    } cases[] = {{50, 50, true}, {101, 50, true}, {-1.5f, 99, true}, {150, 50, false}, {50, -40, false}, {-10, -10, false}};
    for (const auto& c : cases) {
        instance->i_x = c.x;
        instance->i_y = c.y;
        instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
        Room_DrawLayers(view);
        EXPECT_EQ(Drawn(), c.drawn ? DrawLines{"quad 00cc00 z0"} : DrawLines{}) << c.x << ", " << c.y;
    }
}

// A background without a sprite fills the whole target through identity matrices, which it puts
// back; an invisible one draws nothing.
TEST_F(LayerDraw, ABackgroundWithoutASpriteFillsTheTarget) {
    CLayer* layer = Layer_Create(m_room, 0, "only");
    auto* background = Layer_NewBackgroundElement();
    auto* settings = static_cast<LayerBackgroundSettings*>(MEMORY_ALLOC_ZERO(sizeof(LayerBackgroundSettings)));
    settings->visible = 1;
    settings->spriteIndex = -1;
    settings->blend = 0x123456;
    settings->alpha = 1.0f;
    background->m_settings = settings;
    Layer_AddElement(m_room, layer, background, true);
    GR_SetView2D(0, 0, 100, 100, 30);
    Matrix44 view{};
    GR_GetMatrix(kMatrixView, &view);
    Room_DrawLayers(kLayerView);
    EXPECT_EQ(Drawn(), DrawLines{"fill"});
    Matrix44 after{};
    GR_GetMatrix(kMatrixView, &after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after.m[i], view.m[i]);
    settings->visible = 0;
    Room_DrawLayers(kLayerView);
    EXPECT_EQ(Drawn(), DrawLines{});
}

// A sprite element draws at its place plus the layer's offset, with its own scale, angle, colour and
// alpha; one whose sprite does not exist draws nothing.
TEST_F(LayerDraw, SpriteElementsDrawAtTheirPlaceOnTheLayer) {
    CLayer* layer = Layer_Create(m_room, 3, "sprites");
    layer->m_x = 100;
    layer->m_y = 50;
    CLayerSpriteElement* element = Sprite(layer, 0x00DD00, 10, 20);
    element->m_xscale = 2;
    element->m_alpha = 0.5f;
    Sprite(layer, 0x0000EE, 0, 0, 7);
    Room_DrawLayers(kLayerView);
    const std::vector<TexturedVertex> drawn = m_capture->TakeVertices();
    ASSERT_EQ(drawn.size(), 6u) << "the element without a sprite drew nothing";
    float left = drawn[0].x, right = drawn[0].x, top = drawn[0].y, bottom = drawn[0].y;
    for (const TexturedVertex& v : drawn) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
        EXPECT_EQ(v.colour, 0x7F00DD00u);
        EXPECT_EQ(v.z, 3.0f);
    }
    // spr_box is 4 x 4 about its centre (2, 2): twice as wide, it spans 8 pixels about x 110.
    EXPECT_EQ(left, 106.0f);
    EXPECT_EQ(right, 114.0f);
    EXPECT_EQ(top, 68.0f);
    EXPECT_EQ(bottom, 72.0f);
}

// A background element with a sprite draws it from the layer's place, its origin counting for
// nothing (and kept), at its own scale or stretched over the room.
TEST_F(LayerDraw, ABackgroundSpriteDrawsFromTheLayersPlace) {
    CLayer* layer = Layer_Create(m_room, 0, "back");
    layer->m_x = 100;
    layer->m_y = 50;
    m_room->m_width = 40;
    m_room->m_height = 20;
    auto* background = Layer_NewBackgroundElement();
    auto* settings = static_cast<LayerBackgroundSettings*>(MEMORY_ALLOC_ZERO(sizeof(LayerBackgroundSettings)));
    settings->visible = 1;
    settings->spriteIndex = kBoxSprite;
    settings->blend = 0x123456;
    settings->alpha = 1.0f;
    background->m_settings = settings;
    Layer_AddElement(m_room, layer, background, true);
    const struct {
        const char* name;
        float xScale, yScale;
        bool stretch;
        float box[4]; // left, top, right, bottom
    } cases[] = {
        {"as it is", 1, 1, false, {100, 50, 104, 54}},
        {"scaled", 2, 3, false, {100, 50, 108, 62}},
        {"stretched over the room", 2, 3, true, {100, 50, 140, 70}},
    };
    for (const auto& c : cases) {
        settings->xscale = c.xScale;
        settings->yscale = c.yScale;
        settings->stretch = c.stretch;
        Room_DrawLayers(kLayerView);
        const std::vector<TexturedVertex> drawn = m_capture->TakeVertices();
        ASSERT_EQ(drawn.size(), 6u) << c.name;
        float box[4] = {drawn[0].x, drawn[0].y, drawn[0].x, drawn[0].y};
        for (const TexturedVertex& v : drawn) {
            box[0] = std::min(box[0], v.x);
            box[1] = std::min(box[1], v.y);
            box[2] = std::max(box[2], v.x);
            box[3] = std::max(box[3], v.y);
            EXPECT_EQ(v.colour, 0xFF123456u) << c.name;
        }
        for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], c.box[i]) << c.name << " side " << i;
    }
    EXPECT_EQ(Sprite_Data(kBoxSprite)->m_originX, 2);
    EXPECT_EQ(Sprite_Data(kBoxSprite)->m_originY, 2);
}

// A layer's shader is selected from its begin script to its end script, in every kind of pass, and
// no shader is left selected; a shader that does not exist selects nothing and stops nothing.
TEST_F(LayerDraw, ALayersShaderIsSelectedAroundItsElements) {
    ASSERT_TRUE(Shader_Exists(0));
    CLayer* layer = Layer_Create(m_room, 0, "shaded");
    CLayer* other = Layer_Create(m_room, -10, "plain");
    SetScripts(layer, "begin_a", "end_a");
    SetScripts(other, "begin_b", "end_b");
    Add(kObjLayerGui, 100001, layer);
    const std::string l = " @" + std::to_string(layer->m_id), o = " @" + std::to_string(other->m_id);
    const struct {
        int32_t shader;
        const char* suffix;
    } cases[] = {{0, " shader"}, {99, ""}};
    for (const auto& c : cases) {
        layer->m_shader = c.shader;
        const std::string with = c.suffix;
        Layer_FreeScriptInstance();
        Room_DrawLayerEvent(kLayerView, 8, 74);
        EXPECT_EQ(Drawn(), (DrawLines{"m10 8/74" + l + with, "m4 8/74 @1" + with, "m11 8/74" + l + with}))
            << "fast path, shader " << c.shader;
        EXPECT_EQ(Shader_Current(), nullptr);
        Room_DrawLayerEvent(kLayerView, 8, 74);
        EXPECT_EQ(Drawn(), (DrawLines{"m10 8/74" + l + with, "m4 8/74 @1" + with, "m11 8/74" + l + with, "m12 8/74" + o,
                                  "m13 8/74" + o}))
            << "full walk, shader " << c.shader;
        EXPECT_EQ(Shader_Current(), nullptr);
        Room_DrawLayers(kLayerView);
        EXPECT_EQ(Drawn(), (DrawLines{"m10 8/0" + l + with, "m11 8/0" + l + with, "m12 8/0" + o, "m13 8/0" + o}))
            << "Draw pass, shader " << c.shader;
        EXPECT_EQ(Shader_Current(), nullptr);
    }
}

// A method as a layer script runs with the camera manager's script instance as self, and, unlike a
// script index, leaves the event passes on the fast path.
TEST_F(LayerDraw, AMethodScriptRunsForTheCamerasScriptInstance) {
    g_Rooms.cameras.RoomStart();
    CInstance* cameraSelf = g_Rooms.cameras.m_scriptInstance;
    ASSERT_NE(cameraSelf, nullptr);
    int32_t index = -1;
    ASSERT_TRUE(Function_Find("test_layer_self", &index));
    RValue method{};
    ASSERT_TRUE(Method_FromFunctionIndex(&method, index, nullptr));
    CLayer* layer = Layer_Create(m_room, 0, "own");
    Layer_SetBeginScript(layer, &method);
    RValue_SetUndefined(&method);
    Add(kObjLayerGui, 100001, layer);
    g_drawSelves.clear();
    Room_DrawLayerEvent(kLayerView, 8, 74);
    EXPECT_EQ(g_drawSelves, std::vector<CVObjectBase*>{cameraSelf});
    EXPECT_EQ(Layer_ScriptInstance(), nullptr);
    EXPECT_EQ(Drawn(), DrawLines{"m4 8/74 @1"});
    g_Rooms.cameras.RoomEnd();
    g_drawSelves.clear();
}

// The whole room draw through two views of the older format, the second showing the room from x
// 300: a Draw event runs in each view, the sprite of the instance there is drawn in that view only,
// one that no view shows is culled from both, and the Post-Draw and GUI events run with the last view's number, 7; without views every event
// sees view 0.
TEST_F(LayerDraw, TheRoomDrawCullsPerViewAndNamesTheLastViewAfterTheViews) {
    RunSettings_SetNewPackageFormat(false);
    CLayer* layer = Layer_Create(m_room, 0, "only");
    Add(kObjLayerViews, 100001, layer, 350, 50);
    CInstance* seen = Add(kObjLayerPlain, 100002, layer, 350, 50);
    seen->i_spriteindex = kBoxSprite;
    seen->i_imageblend = 0x00CC00;
    CInstance* unseen = Add(kObjLayerPlain, 100003, layer, 200, 50);
    unseen->i_spriteindex = kBoxSprite;
    unseen->i_imageblend = 0xCC0000;
    m_room->m_width = 400;
    m_room->m_height = 100;
    m_room->m_showColour = false;
    m_room->m_clearDisplayBuffer = false;
    const struct {
        int32_t worldX, portX;
    } views[] = {{0, 0}, {300, 100}};
    for (int32_t i = 0; i < 2; ++i) {
        CRoomView& v = m_room->m_views[i];
        v.visible = true;
        v.viewX = static_cast<float>(views[i].worldX);
        v.viewY = 0;
        v.viewWidth = 100;
        v.viewHeight = 100;
        v.portX = views[i].portX;
        v.portY = 0;
        v.portWidth = 100;
        v.portHeight = 100;
        v.surfaceId = -1;
        v.cameraId = -1;
        v.followed = -1;
    }
    AppSurface_Reset();
    Window_ResetViewMappings();
    RoomDraw_ResetState();
    RoomDrawValues_Reset();
    const struct {
        bool views;
        DrawLines drawn;
    } cases[] = {
        {true, {"view 0 8/0", "quad 00cc00 z0", "view 1 8/0", "view 7 8/77", "view 7 8/64"}},
        {false, {"quad cc0000 z0", "quad 00cc00 z0", "view 0 8/0", "view 0 8/77", "view 0 8/64"}},
    };
    for (const auto& c : cases) {
        m_room->m_viewsEnabled = c.views;
        Drawn();
        Room_Draw();
        DrawLines drawn = Drawn();
        // The application surface's copy to the window is a textured quad too: keep the room's own.
        std::erase_if(drawn, [](const std::string& line) { return line == "quad ffffff z0" || line == "fill"; });
        EXPECT_EQ(drawn, c.drawn) << "views " << c.views;
        EXPECT_EQ(RoomDraw_Values().viewCurrent, 0) << "views " << c.views;
    }
    Surface_FreeAll();
    AppSurface_Reset();
    Window_ResetViewMappings();
    RoomDraw_ResetState();
    RoomDrawValues_Reset();
}

// A quad of that colour at that depth, as the log writes it.
std::string Quad(uint32_t colour, int depth) {
    char text[48];
    std::snprintf(text, sizeof text, "quad %06x z%d", colour & 0xFFFFFFu, depth);
    return text;
}

// The Draw pass over a layer's elements takes the next element before each one's visit, on the
// list's places: a Draw event that takes the next element away (its instance destroyed, taken out
// of the room, the element moved to another layer) neither has the walk read it nor ends the
// layer; the rest of the layer still draws, and an element moved to a layer still to be drawn
// draws there, once. (Taken the next element, the walk read an element gone back to its pool, or
// walked on into the list of the layer it was moved to.)
TEST_F(LayerDraw, ADrawEventThatTakesTheNextElementAwayEndsNoLayer) {
    enum class Act { Destroy, LeaveRoom, DestroyWithSprite, MoveOn, MoveBack };
    const struct {
        const char* name;
        Act act;
        DrawLines mid, low;
        bool stays;
    } cases[] = {
        {"the next instance destroyed with its element", Act::Destroy, {"S2", "S1"}, {}, false},
        {"the next instance taken out of the room at once", Act::LeaveRoom, {"S2", "S1"}, {}, false},
        {"the next instance and the sprite after it destroyed", Act::DestroyWithSprite, {"S1"}, {}, false},
        {"the next instance moved to a layer still to draw", Act::MoveOn, {"S2", "S1"}, {"P2"}, true},
        {"the next instance moved to a layer already drawn", Act::MoveBack, {"S2", "S1"}, {}, true},
    };
    const std::map<std::string, uint32_t> colours{{"P1", 0x000011}, {"P2", 0x000022}, {"S1", 0x0000A1}, {"S2", 0x0000A2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLayer* high = Layer_Create(m_room, 10, "high");
        CLayer* mid = Layer_Create(m_room, 0, "mid");
        CLayer* low = Layer_Create(m_room, -10, "low");
        Sprite(high, 0x0000C0, 20, 20);
        Sprite(low, 0x0000B0, 20, 20);
        // Instances lead their layer, the newest first: P1, the churning one, P2, then S2 and S1.
        CInstance* p2 = Add(kObjLayerPlain, 100002, mid);
        Add(kObjLayerChurn, 100003, mid);
        CInstance* p1 = Add(kObjLayerPlain, 100001, mid);
        for (CInstance* p : {p1, p2}) {
            p->i_spriteindex = kBoxSprite;
            p->i_imageblend = colours.at(p == p1 ? "P1" : "P2");
        }
        const int32_t s1 = Sprite(mid, colours.at("S1"), 20, 20)->m_id;
        const int32_t s2 = Sprite(mid, colours.at("S2"), 30, 30)->m_id;
        const int32_t p2Element = (*LayerInstanceMap_Find(m_room, 100002))->m_id;
        ASSERT_EQ(mid->m_elements.first->m_next->m_next->m_id, p2Element);
        ASSERT_EQ(mid->m_elements.first->m_next->m_next->m_next->m_id, s2);
        ASSERT_EQ(mid->m_elements.last->m_id, s1);
        g_drawChurn = [&] {
            CLayerElementBase* element = Layer_FindElement(m_room, p2Element, nullptr);
            switch (c.act) {
            case Act::Destroy: Layer_DestroyElement(m_room, p2Element, false, true); break;
            case Act::LeaveRoom: m_room->RemoveInstance(p2, true); break;
            case Act::DestroyWithSprite:
                Layer_DestroyElement(m_room, p2Element, false, true);
                Layer_DestroyElement(m_room, s2, false, true);
                break;
            case Act::MoveOn: Layer_MoveElement(m_room, element, low); break;
            case Act::MoveBack: Layer_MoveElement(m_room, element, high); break;
            }
        };
        Room_DrawLayers(kLayerView);
        DrawLines expected{Quad(0x0000C0, 10), Quad(colours.at("P1"), 0), "churn"};
        for (const std::string& name : c.mid) expected.push_back(Quad(colours.at(name), 0));
        for (const std::string& name : c.low) expected.push_back(Quad(colours.at(name), -10));
        expected.push_back(Quad(0x0000B0, -10));
        EXPECT_EQ(Drawn(), expected);
        EXPECT_EQ(m_room->Holds(p2), c.stays);
        // The next frame draws the room as the change left it.
        Room_DrawLayers(kLayerView);
        DrawLines again = Drawn();
        EXPECT_EQ(std::count(again.begin(), again.end(), Quad(colours.at("P2"), c.act == Act::MoveBack ? 10 : -10)),
                  c.stays ? 1 : 0);
        Layer_ClearRoom(m_room);
        for (CInstance* instance : std::vector<CInstance*>(m_instances)) Remove(instance);
    }
}

// A layer destroyed while it is drawn (by a draw event of an instance on it, or by its own begin
// script) leaves the room at once, its instances with it, but the walk holds its record until it
// leaves the layer: the layer runs no end script, what its start selected (its shader) is put back,
// and the walk goes on at the layer below it, or past that one too where it was destroyed as well.
// Nothing else of the frame changes. (Freed under the walk, the layer's end script, shader and
// link to the layer below were read from a record back in its pool: the layers below went undrawn
// and the shader stayed selected.)
TEST_F(LayerDraw, ALayerDestroyedWhileItDrawsEndsNoWalk) {
    enum class Act { Own, Next, OwnAndNext, OwnFromItsScript, NoChange };
    const struct {
        const char* name;
        Act act;
    } cases[] = {
        {"its own layer destroyed", Act::Own},
        {"the next layer destroyed", Act::Next},
        {"its own and the next layer destroyed", Act::OwnAndNext},
        {"its own layer destroyed by its begin script", Act::OwnFromItsScript},
        {"nothing destroyed", Act::NoChange},
    };
    // The Draw pass, the full walk of another draw event, and the single instance's layer alone.
    const struct {
        const char* name;
        int32_t number;
        bool walksAll;
    } passes[] = {{"Draw", 0, true}, {"Draw GUI", 64, true}, {"Draw Begin", 72, false}};
    for (const auto& pass : passes) {
        for (const auto& c : cases) {
            if (!pass.walksAll && (c.act == Act::Next || c.act == Act::OwnAndNext)) continue;
            SCOPED_TRACE(std::string(pass.name) + ": " + c.name);
            Layer_FreeScriptInstance();
            CLayer* high = Layer_Create(m_room, 10, "high");
            CLayer* mid = Layer_Create(m_room, 0, "mid");
            CLayer* low = Layer_Create(m_room, -10, "low");
            CLayer* lowest = Layer_Create(m_room, -20, "lowest");
            const int32_t pooled = g_Rooms.layers.layers.freeCount;
            mid->m_shader = 0;
            SetScripts(mid, c.act == Act::OwnFromItsScript ? "churn_script" : "begin_b", "end_b");
            SetScripts(low, "begin_a", "end_a");
            if (pass.walksAll) {
                Sprite(high, 0x0000C0, 20, 20);
                Sprite(lowest, 0x0000D0, 20, 20);
            }
            CInstance* churning = Add(kObjLayerChurn, 100001, mid);
            const int32_t midId = mid->m_id, lowId = low->m_id;
            g_drawChurn = [&] {
                if (c.act != Act::Next) Layer_Destroy(m_room, midId);
                if (c.act == Act::Next || c.act == Act::OwnAndNext) Layer_Destroy(m_room, lowId);
            };
            if (c.act == Act::NoChange) g_drawChurn = [] {};
            if (pass.number == 0)
                Room_DrawLayers(kLayerView);
            else
                Room_DrawLayerEvent(kLayerView, 8, pass.number);
            const std::string event = " 8/" + std::to_string(pass.number);
            const std::string m = " @" + std::to_string(midId), l = " @" + std::to_string(lowId);
            DrawLines expected;
            if (pass.number == 0) expected.push_back(Quad(0x0000C0, 10));
            const bool midGone = c.act != Act::Next && c.act != Act::NoChange;
            if (c.act != Act::OwnFromItsScript) expected.push_back("m12" + event + m + " shader");
            expected.push_back("churn");
            if (!midGone) expected.push_back("m13" + event + m + " shader");
            if (pass.walksAll && c.act != Act::Next && c.act != Act::OwnAndNext) {
                expected.push_back("m10" + event + l);
                expected.push_back("m11" + event + l);
            }
            if (pass.number == 0) expected.push_back(Quad(0x0000D0, -20));
            EXPECT_EQ(Drawn(), expected);
            EXPECT_EQ(Shader_Current(), nullptr) << "the destroyed layer's shader is put back";
            EXPECT_EQ(Layer_FindById(m_room, midId) == nullptr, midGone);
            EXPECT_EQ(m_room->Holds(churning), !midGone) << "a destroyed layer's instances go with it";
            EXPECT_EQ(m_room->m_layerCount,
                      4 - (midGone ? 1 : 0) - (c.act == Act::Next || c.act == Act::OwnAndNext ? 1 : 0));
            // Every record went back to its pool once: the destroyed ones as the walk left them.
            Layer_ClearRoom(m_room);
            EXPECT_EQ(g_Rooms.layers.layers.freeCount, pooled + 4);
            for (CInstance* instance : std::vector<CInstance*>(m_instances)) Remove(instance);
        }
    }
}

// An instance alone on a layer made for its depth that is taken out of the room while it draws
// empties that layer, which goes with it; the layers below still draw.
TEST_F(LayerDraw, AnInstanceThatEmptiesItsDepthsLayerWhileItDrawsEndsNoWalk) {
    CLayer* dynamic = Layer_CreateAtDepth(m_room, 0);
    CLayer* low = Layer_Create(m_room, -10, "low");
    Sprite(low, 0x0000B0, 20, 20);
    CInstance* churning = Add(kObjLayerChurn, 100001, dynamic);
    const int32_t dynamicId = dynamic->m_id;
    g_drawChurn = [&] { m_room->RemoveInstance(churning, true); };
    Room_DrawLayers(kLayerView);
    EXPECT_EQ(Drawn(), (DrawLines{"churn", Quad(0x0000B0, -10)}));
    EXPECT_EQ(Layer_FindById(m_room, dynamicId), nullptr);
    EXPECT_EQ(m_room->m_layersFirst, low);
    EXPECT_EQ(m_room->m_layersLast, low);
}

// layer_destroy_instances destroys the instances the layer holds as the call finds it, walking it
// on the list's places with the layer held: an instance a Destroy event makes on the layer (at its
// head, behind the walk) stays; a Destroy event that destroys the layer ends the walk, the rest of
// its instances gone with it. (Walking on from the head after each destruction, the call destroyed
// what the Destroy events made, a Destroy event that made one each time without end.)
TEST_F(LayerDraw, LayerDestroyInstancesLeavesWhatItsDestroyEventsMakeOnTheLayer) {
    enum class Act { MakeOne, DestroyTheLayer };
    const struct {
        const char* name;
        Act act;
    } cases[] = {{"an instance made on the layer", Act::MakeOne}, {"the layer destroyed", Act::DestroyTheLayer}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLayer* layer = Layer_Create(m_room, 0, "doomed");
        CLayer* other = Layer_Create(m_room, 10, "other");
        const int32_t layerId = layer->m_id;
        std::vector<CInstance*> doomed;
        for (int32_t id = 100003; id >= 100001; --id) doomed.push_back(Add(kObjLayerDoomed, id, layer));
        Sprite(layer, 0x0000A0, 20, 20);
        CInstance* bystander = Add(kObjLayerDoomed, 100009, other);
        CInstance* made = nullptr;
        g_drawChurn = [&] {
            if (c.act == Act::MakeOne)
                made = Add(kObjLayerPlain, 100010, Layer_FindById(m_room, layerId));
            else
                Layer_Destroy(m_room, layerId);
        };
        RValue result = CallBuiltin("layer_destroy_instances", {RValue_Number(layerId)});
        RValue_Free(&result);
        EXPECT_EQ(Drawn(), (DrawLines{"churn", "churn", "churn"})) << "each doomed instance's Destroy event, once";
        for (CInstance* instance : doomed) EXPECT_FALSE(m_room->Holds(instance)) << instance->i_id;
        EXPECT_TRUE(m_room->Holds(bystander));
        if (c.act == Act::MakeOne) {
            ASSERT_NE(made, nullptr);
            EXPECT_TRUE(m_room->Holds(made));
            CLayer* kept = Layer_FindById(m_room, layerId);
            ASSERT_NE(kept, nullptr);
            ASSERT_EQ(kept->m_elements.count, 2) << "the made instance and the sprite";
            EXPECT_EQ(static_cast<CLayerInstanceElement*>(kept->m_elements.first)->m_instance, made);
        } else {
            EXPECT_EQ(Layer_FindById(m_room, layerId), nullptr);
            EXPECT_EQ(m_room->m_layerCount, 1);
        }
        Layer_ClearRoom(m_room);
        for (CInstance* instance : std::vector<CInstance*>(m_instances)) Remove(instance);
    }
}

} // namespace
