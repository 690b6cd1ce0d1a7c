/*
 * Follows effects at run time: descriptions from a loaded package become instances with a host
 * object, and room layers or script built-ins then work on those. The fixture builds kSource,
 * loads it and takes its room as the target. Some tests call EffectsManager_Init, which gives the
 * layers their effects as a game start does; others create an instance by name and keep it on a GC
 * root while they use it. To see which hosts are called, tests swap a host member for a native
 * routine that raises the shared counter g_calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/effects/effect_instance.h"
#include "graphics/effects/effects_manager.h"
#include "graphics/shaders/shaders.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_table.h"
#include "rooms/rooms_state.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/gc/global_object.h"
#include "script/gc/root_stack.h"
#include "script/structs/function_object.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "support/build_or_fail.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/pass_through_shader.h"

namespace {

// A filter with a shader of its own ("_filter_glow"), one described without a shader
// ("_filter_dark"), and one room whose layers ask for effects in each way: by the room data
// ("Data", "Hidden"), by their "filter_" name with and without a shader, and not at all ("Plain").
const std::string kSource = R"(
shader _filter_glow_shader {
)" + std::string(kPassThroughVertex) + R"(    pixel_block PixelGlobals 0
    pixel_uniform g_Tint float4
    pixel_uniform g_Count int
    pixel_uniform g_MaskDimensions float2
    pixel_sampler g_Mask 1
    pixel "#version 330 core"
    pixel "layout(std140) uniform PixelGlobals { vec4 g_Tint; int g_Count; vec2 g_MaskDimensions; };"
    pixel "uniform sampler2D g_Mask;"
    pixel "out vec4 target;"
    pixel "void main() { target = g_Tint * float(g_Count) + texture(g_Mask, g_MaskDimensions); }"
}
effect _filter_glow {
    text "{\"name\":\"_filter_glow\",\"type\":\"filter\",\"parameters\":["
    text "{\"name\":\"g_Tint\",\"type\":\"float\",\"elements\":4,\"default\":[0.5,0.25,1,1]},"
    text "{\"name\":\"g_On\",\"type\":\"bool\",\"elements\":1,\"default\":true},"
    text "{\"name\":\"g_Count\",\"type\":\"int\",\"elements\":1,\"default\":3},"
    text "{\"name\":\"g_Mask\",\"type\":\"sampler\",\"elements\":1,\"default\":\"spr_missing\"}]}"
}
effect _filter_dark {
    text "{\"name\":\"_filter_dark\",\"type\":\"filter\"}"
}
effect _effect_ripple {
    text "{\"name\":\"_effect_ripple\",\"type\":\"effect\",\"parameters\":["
    text "{\"name\":\"g_Strength\",\"type\":\"float\",\"elements\":1,\"default\":2}]}"
}
scripts {
    _effect_ripple vtl_Script__effect_ripple constructor
}
code vtl_Script__effect_ripple {
    push.i.e 7
    pop.v.i self.g_Made
    exit
}
room "rm_fx" {
    level 2
    layer 1 6 0 "Data"
    effect "_filter_glow"
    effect_param float "g_Count" "7"
    layer 2 6 10 "Hidden"
    effect "_filter_glow"
    layer_visible 0
    layer 3 3 20 "filter_glow"
    layer 4 3 30 "filter_dark"
    layer 5 3 40 "Plain"
}
)";

// One counter for whichever hosts a test has hooked, so expected values are sums over those hosts
// and grow through the test. SetUp sets it back to zero.
int g_calls = 0;
BUILTIN(F_CountCall, 0) {
    (void)result, (void)self, (void)other, (void)argc, (void)args;
    ++g_calls;
}

// Gives each test a freshly loaded package with no effects made yet; a test that wants the layers'
// effects calls EffectsManager_Init itself.
class EffectInstances : public testing::Test {
protected:
    void SetUp() override {
        // Has to come before the load: loading registers the package's descriptions, and
        // forgetting them afterwards would throw those away as well.
        EffectsManager_ForgetDescriptions();
        m_built = BuildOrFail(kSource);
        m_fixture = std::make_unique<PackageFixture>(m_built.bytes);
        ASSERT_TRUE(m_fixture->Load()) << m_fixture->Consoles().Error();
        room = Room_Find(0);
        ASSERT_NE(room, nullptr);
        // The layer built-ins get a layer id but no room, so the room they look in is chosen here.
        // It is the same room that the member above points at, and TearDown puts back -1.
        g_Rooms.layers.targetRoom = 0;
        g_calls = 0;
    }
    void TearDown() override {
        g_Rooms.layers.targetRoom = -1;
        // Shutting down takes the effects off the room's layers, as the restart test shows, so it
        // must run while the package and its room are still loaded.
        EffectsManager_Shutdown();
        m_fixture.reset();
    }

    // Callers use the result unchecked, so the name has to be that of a layer in kSource.
    CLayer* Layer(const char* name) { return Layer_FindByName(room, name); }
    // Null when the layer's value holds no effect, which several tests rely on to tell that a
    // layer got none.
    static EffectInstance* Fx(const CLayer* layer) { return Effect_InstanceFromValue(&layer->m_fxValue); }
    // The host's member replaced by a routine that counts its calls.
    static void CountCalls(EffectInstance* instance, const char* member) {
        // The real routine no longer runs after this, so a test sees just whether and how often
        // the host was called. Layers that share the instance share the replaced member too.
        instance->host->SetMemberObject(member, CreateNativeFunctionObject(F_CountCall, 0, false), 0);
    }
    // Turns a value into text that keeps its kind visible: the int 3 reads "i3", the real 7 reads
    // "7", a string is put in quotes, and a missing value reads "none". Arrays are written by
    // recursion, so four reals read "[0.5 0.25 1 1]". Comparing this text therefore checks kind
    // and value together.
    static std::string Shown(const RValue* value) {
        if (value == nullptr) return "none";
        if (RValue_Kind(value) == KIND_ARRAY) {
            std::string text = "[";
            for (int32_t i = 0; i < value->arr->m_length; ++i)
                text += (i > 0 ? " " : "") + Shown(&value->arr->m_items[i]);
            return text + "]";
        }
        if (RValue_Kind(value) == KIND_INT32) return "i" + std::to_string(value->i32);
        if (RValue_Kind(value) == KIND_NUMBER) {
            char text[32];
            // %g writes whole reals without a decimal point, which is why 7.0 is expected as "7".
            std::snprintf(text, sizeof text, "%g", value->real);
            return text;
        }
        if (RValue_Kind(value) == KIND_STRING) return std::string("\"") + RValue_GetText(value) + "\"";
        return "kind " + std::to_string(RValue_Kind(value));
    }
    static std::string Member(EffectInstance* instance, const char* name) {
        return Shown(Effect_HostMember(instance->host, name));
    }

    // Declared before the fixture made from it: members are destroyed in reverse order, so the
    // bytes outlast the package fixture even if TearDown did not reset it.
    packbuilder::BuildResult m_built;
    std::unique_ptr<PackageFixture> m_fixture;
    CRoom* room = nullptr;
};

// The layers that ask for an effect get one when the game starts; a "filter_" layer whose shader
// is missing, and a layer that asks for none, get none.
TEST_F(EffectInstances, LayersGetTheirEffectsAtGameStart) {
    EffectsManager_Init();
    ASSERT_NE(Fx(Layer("Data")), nullptr);
    EXPECT_EQ(Fx(Layer("Data"))->host->m_kind, OBJECT_KIND_FILTER_HOST);
    ASSERT_NE(Fx(Layer("filter_glow")), nullptr);
    // The layer's name has no leading underscore, yet it leads to the description that has one.
    EXPECT_EQ(Fx(Layer("filter_glow"))->info, EffectsManager_FindInfo("_filter_glow"));
    EXPECT_EQ(Fx(Layer("filter_dark")), nullptr);
    // The value stays undefined rather than becoming -1, although -1 is what the built-ins answer
    // for "no effect".
    EXPECT_EQ(RValue_Kind(&Layer("filter_dark")->m_fxValue), static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_NE(EffectsManager_FindInfo("_filter_dark"), nullptr) << "resolved for the layer";
    EXPECT_EQ(Fx(Layer("Plain")), nullptr);
    // "Data", "Hidden" and "filter_glow". Being invisible does not keep "Hidden" off the list.
    EXPECT_EQ(room->m_fxLayers.count, 3);
}

// Defaults and stored values become host members by type; the room data's value follows the
// defaults, and an effect layer works on everything below it.
TEST_F(EffectInstances, ParametersAsHostMembers) {
    EffectsManager_Init();
    // The "i" prefix separates the sources of g_Count: the room data's value arrives as the real
    // 7, while the description's default is stored as the int 3. The default of g_Mask names a
    // sprite that the package does not have, so the member becomes the int -1.
    const struct {
        const char* layer;
        const char* member;
        const char* shown;
    } cases[] = {
        {"Data", "g_Tint", "[0.5 0.25 1 1]"},
        {"Data", "g_On", "i1"},
        {"Data", "g_Count", "7"},
        {"filter_glow", "g_Count", "i3"},
        {"Data", "g_Mask", "i-1"},
        {"Data", kSingleLayerMember, "i0"},
        {"filter_glow", kSingleLayerMember, "i0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.layer) + " " + c.member);
        EXPECT_EQ(Member(Fx(Layer(c.layer)), c.member), c.shown);
    }
}

// Layers sharing one instance step it once a frame; hidden and disabled layers do not step theirs.
TEST_F(EffectInstances, SharedInstanceStepsOncePerFrame) {
    EffectsManager_Init();
    EffectInstance* shared = Fx(Layer("Data"));
    // A plain C++ pointer does not keep the instance from the collector, so it is rooted while it
    // is handed from layer to layer.
    GCRootScope root(shared);
    // After this loop three layers hold the one instance: "Data" from its room data, "filter_glow"
    // in place of its own effect, and "Plain", which had none.
    for (const char* name : {"filter_glow", "Plain"}) {
        RValue value{};
        RValue_SetObject(&value, shared);
        Layer_SetFxValue(Layer(name), &value);
    }
    CountCalls(shared, "step");
    // The hidden layer keeps an instance of its own. Its step is hooked as well, so a step taken
    // there would make the count 2 instead of 1.
    CountCalls(Fx(Layer("Hidden")), "step");
    Effects_Step(room);
    EXPECT_EQ(g_calls, 1);
    Effects_Step(room);
    // The second frame must add one more call: having been stepped in one frame may not block the
    // next.
    EXPECT_EQ(g_calls, 2);
}

// A layer's effect switched off during a frame keeps its flag until the next effects phase, which
// takes the switch and no longer steps it.
TEST_F(EffectInstances, DisablingTakesEffectAtTheNextStep) {
    EffectsManager_Init();
    CLayer* layer = Layer("filter_glow");
    CountCalls(Fx(layer), "step");
    // Two visible layers with separate instances, so the first frame counts 2. "Hidden" needs no
    // hook, since it is not stepped.
    CountCalls(Fx(Layer("Data")), "step");
    Effects_Step(room);
    EXPECT_EQ(g_calls, 2);
    // The -1 is this built-in's normal answer, not a sign of failure.
    EXPECT_EQ(CallBuiltinReal("layer_enable_fx", {RValue_Number(layer->m_id), RValue_Number(0)}), -1.0);
    EXPECT_EQ(layer->m_fxActive, 1);
    Effects_Step(room);
    EXPECT_EQ(layer->m_fxActive, 0);
    // 2 from the first frame plus 1 from "Data" in the second.
    EXPECT_EQ(g_calls, 3) << "only the enabled layer stepped";
}

TEST_F(EffectInstances, BroadcastToVisibleLayersOnly) {
    EffectsManager_Init();
    // The effect of "filter_glow" is reached by both broadcasts too, but it is not hooked and so
    // does not count. The totals are 1 for "Data" alone, then 1 + 2 = 3 once hidden layers are
    // included.
    CountCalls(Fx(Layer("Data")), "room_start");
    CountCalls(Fx(Layer("Hidden")), "room_start");
    Effects_BroadcastToLayers("room_start", room, true);
    EXPECT_EQ(g_calls, 1);
    Effects_BroadcastToLayers("room_start", room, false);
    EXPECT_EQ(g_calls, 3);
}

// A game's end and start again keep the descriptions and make the layers' effects anew.
TEST_F(EffectInstances, RestartKeepsDescriptionsAndRemakesEffects) {
    EffectsManager_Init();
    const int32_t descriptions = EffectsManager_InfoCount();
    // The serial is kept instead of the pointer, because the old instance may be gone after the
    // shutdown and a new one could be given the same address.
    const int32_t serial = Fx(Layer("Data"))->serial;
    EffectsManager_Shutdown();
    EXPECT_EQ(Fx(Layer("Data")), nullptr);
    EXPECT_EQ(room->m_fxLayers.count, 0);
    EffectsManager_Init();
    EXPECT_EQ(EffectsManager_InfoCount(), descriptions);
    ASSERT_NE(Fx(Layer("Data")), nullptr);
    EXPECT_NE(Fx(Layer("Data"))->serial, serial);
    // The value from the room data is applied again on the second start; the description's default
    // alone would show "i3".
    EXPECT_EQ(Member(Fx(Layer("Data")), "g_Count"), "7");
}

// The filter host's handles of the shader's uniforms and samplers, per parameter.
TEST_F(EffectInstances, FilterHostFindsItsShadersHandles) {
    EffectInstance* instance = EffectsManager_CreateInstance("_filter_glow");
    ASSERT_NE(instance, nullptr);
    // No layer holds this instance, as EffectsManager_Init was not called, so the root is what
    // keeps it alive here.
    GCRootScope root(instance);
    // The cast is unchecked and right just for a filter's instance: an effect built by a
    // constructor script has a plain struct as its host.
    auto* host = static_cast<FilterHost*>(instance->host);
    const CShader* shader = Shader_Get(Shader_FindByName("_filter_glow_shader"));
    ASSERT_EQ(host->shader, shader);
    // One handle per parameter, in the order of the description. The shader has no g_On, and its
    // -1 keeps the later handles at their parameters' places. The last one is a sampler index, not
    // a uniform index, so the parameter's type decides which table a handle belongs to.
    const std::vector<int32_t> parameters = {Shader_GetUniformIndex(shader, "g_Tint"), -1,
                                             Shader_GetUniformIndex(shader, "g_Count"),
                                             Shader_GetSamplerIndex(shader, "g_Mask")};
    EXPECT_EQ(host->parameterHandles, parameters);
    EXPECT_EQ(host->dimensionHandles[3], Shader_GetUniformIndex(shader, "g_MaskDimensions"));
    // Without this, the check above would also pass if both lookups had failed with -1.
    EXPECT_NE(host->dimensionHandles[3], -1);
    // The handles not declared by the shader are -1: no texel size for g_Mask, no dimensions for
    // g_Tint, no time.
    EXPECT_EQ(host->texelHandles[3], -1);
    EXPECT_EQ(host->dimensionHandles[0], -1);
    EXPECT_EQ(host->timeHandle, -1);
}

// An effect whose constructor script does not exist has no instance, whichever rule named it.
TEST_F(EffectInstances, EffectWithoutItsConstructor) {
    // Neither name is in the package, so the default rules describe both as effects. The failed
    // creation does not undo this: the description can still be found afterwards.
    for (const char* name : {"_effect_none", "effect_none"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(EffectsManager_CreateInstance(name), nullptr);
        EXPECT_EQ(EffectsManager_FindInfo(name)->kind, EFFECT_INFO_EFFECT);
    }
}

// A name first asked for at run time is described by the global variable NAME_info when the game
// has one; a text there that is not JSON is the game's runtime error, and the name stays described
// (empty) rather than asked again.
TEST_F(EffectInstances, DescriptionFromAnInfoVariable) {
    ASSERT_NE(GlobalObject, nullptr);
    const struct {
        const char* name;
        const char* text;
        const char* error;
        int32_t kind;
        size_t parameters;
    } cases[] = {
        {"_effect_told", R"({"name":"_effect_told","type":"effect","parameters":[{"name":"a"},{"name":"b"}]})", "",
         EFFECT_INFO_EFFECT, 2},
        {"_filter_garbled", "{\"name\":", "JSON parse error", EFFECT_INFO_NONE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalObject->SetMemberString((std::string(c.name) + "_info").c_str(), c.text, 0);
        // Cleared for each case, since the output is compared as a whole below.
        m_fixture->Consoles().Clear();
        std::string error;
        // The game's runtime error arrives here as a C++ exception. The string stays empty when
        // nothing is thrown, which is what the first case expects.
        try {
            EffectsManager_GetInfo(c.name);
        } catch (const CVVTLException& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.error);
        // The text is printed before it is parsed, so the garbled one appears in full as well.
        EXPECT_EQ(m_fixture->Consoles().Output(),
                  std::string("Info string found for filter/effect \"") + c.name + "\":\n" + c.text + "\n");
        // A plain lookup, which shows that the garbled name was registered even though GetInfo
        // left by the exception.
        const EffectInfo* info = EffectsManager_FindInfo(c.name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->kind, c.kind);
        EXPECT_EQ(info->parameters.size(), c.parameters);
    }
}

// An effect made from its constructor script: the script runs with the new host as self, and the
// description's defaults join what it set.
TEST_F(EffectInstances, EffectFromItsConstructorScript) {
    // The game prepares its scripts (their code made) before its start makes any effect.
    ASSERT_TRUE(Script_Prepare());
    EffectInstance* instance = EffectsManager_CreateInstance("_effect_ripple");
    ASSERT_NE(instance, nullptr) << m_fixture->Consoles().Error();
    GCRootScope root(instance);
    // The host is the struct that the constructor filled, not a filter host, so no shader handles
    // come with it.
    EXPECT_EQ(instance->host->m_kind, OBJECT_KIND_STRUCT);
    // g_Made comes from the script and g_Strength from the description. Finding both shows that
    // applying the defaults did not replace what the constructor set.
    EXPECT_EQ(Member(instance, "g_Made"), "7");
    EXPECT_EQ(Member(instance, "g_Strength"), "2");
    EXPECT_EQ(m_fixture->Consoles().Error(), "");
}

// The effect built-ins over an instance.
TEST_F(EffectInstances, EffectBuiltins) {
    RValue name{};
    RValue_InitString(&name, "_filter_glow");
    RValue fx = CallBuiltin("fx_create", {name});
    RValue_Free(&name);
    ASSERT_TRUE(Effect_IsInstanceValue(&fx));
    EffectInstance* instance = Effect_InstanceFromValue(&fx);
    GCRootScope root(instance);
    RValue text{};
    // Reuses one value for the string arguments: every use frees the string before it, so call it
    // at most once in an argument list. The last string is freed at the end of the test.
    auto Text = [&](const char* t) {
        RValue_Free(&text);
        RValue_InitString(&text, t);
        return text;
    };
    // Checked twice because -1 alone could hide an error: an unknown parameter answers -1 and
    // raises nothing.
    EXPECT_EQ(CallBuiltinReal("fx_get_parameter", {fx, Text("g_Missing")}), -1.0);
    EXPECT_EQ(CallBuiltinError("fx_get_parameter", {fx, Text("g_Missing")}), "");
    RValue missing = CallBuiltin("fx_create", {Text("_filter_dark")});
    EXPECT_EQ(Shown(&missing), "-1") << "no shader: no instance";
    RValue_Free(&missing);
    // Three numbers for a parameter of four elements give an array of three: the missing item is
    // neither filled with zero nor kept from the default.
    CallBuiltin("fx_set_parameter", {fx, Text("g_Tint"), RValue_Number(1), RValue_Number(2), RValue_Number(3)});
    EXPECT_EQ(Member(instance, "g_Tint"), "[1 2 3]");
    CallBuiltin("fx_set_parameter", {fx, Text("g_Count"), RValue_Number(9)});
    EXPECT_EQ(Member(instance, "g_Count"), "9");
    // The description has no g_Other, so the call must not create a host member for it.
    CallBuiltin("fx_set_parameter", {fx, Text("g_Other"), RValue_Number(9)});
    EXPECT_EQ(Member(instance, "g_Other"), "none");
    RValue names = CallBuiltin("fx_get_parameter_names", {fx});
    // The names follow the description, so g_On is listed although the shader has no such uniform.
    EXPECT_EQ(Shown(&names), "[\"g_Tint\" \"g_On\" \"g_Count\" \"g_Mask\"]");
    RValue_Free(&names);
    RValue got = CallBuiltin("fx_get_name", {fx});
    EXPECT_EQ(Shown(&got), "\"_filter_glow\"");
    RValue_Free(&got);
    EXPECT_EQ(CallBuiltinReal("fx_get_single_layer", {fx}), 0.0);
    CallBuiltin("fx_set_single_layer", {fx, RValue_Number(1)});
    EXPECT_EQ(CallBuiltinReal("fx_get_single_layer", {fx}), 1.0);
    RValue parameters = CallBuiltin("fx_get_parameters", {fx});
    ASSERT_EQ(RValue_Kind(&parameters), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_STREQ(parameters.obj->m_className, "EffectParameterObject");
    // The object carries the current value, set to 9 above, rather than the default 3.
    EXPECT_EQ(Shown(Effect_HostMember(parameters.obj, "g_Count")), "9");
    const RValue four = RValue_Number(4);
    // Changes the parameter object; fx_set_parameters then carries the new value to the host.
    parameters.obj->SetMemberValue("g_Count", &four, ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE);
    CallBuiltin("fx_set_parameters", {fx, parameters});
    EXPECT_EQ(Member(instance, "g_Count"), "4");
    RValue_Free(&parameters);
    RValue_Free(&text);
    RValue_Free(&fx);
}

TEST_F(EffectInstances, EffectBuiltinsRefuseWhatIsNoEffect) {
    const RValue number = RValue_Number(3);
    // The rows also fix the order of the checks. fx_set_parameter with two numbers complains about
    // the argument count although its first argument is no effect either, and layer_set_fx with
    // layer 99, which does not exist, still complains about the effect.
    const struct {
        const char* name;
        std::vector<RValue> arguments;
        const char* message;
    } cases[] = {
        {"fx_get_name", {number}, "fx_get_name() - parameter should be an FX object"},
        {"fx_get_parameter", {number, number}, "fx_get_parameter() - first parameter should be an FX object"},
        {"fx_get_parameter_names", {number}, "fx_get_parameter_names() - parameter should be an FX object"},
        {"fx_get_parameters", {number}, "fx_get_parameters() - parameter should be an FX object"},
        {"fx_get_single_layer", {number}, "fx_get_single_layer() - parameter should be an FX object"},
        {"fx_set_parameter", {number, number, number}, "fx_set_parameter() - first parameter should be an FX object"},
        {"fx_set_parameter", {number, number}, "fx_set_parameter() - wrong number of arguments"},
        {"fx_set_parameters", {number, number}, "fx_set_parameters() - first parameter should be an FX object"},
        {"fx_set_single_layer", {number, number}, "fx_set_single_layer() - first parameter should be an FX object"},
        {"fx_create", {}, "fx_create() - wrong number of arguments"},
        {"fx_get_name", {}, "fx_get_name() - wrong number of arguments"},
        {"layer_set_fx", {RValue_Number(1), number}, "layer_set_fx() - second parameter should be an FX object"},
        {"layer_set_fx", {RValue_Number(99), number}, "layer_set_fx() - second parameter should be an FX object"},
        {"layer_get_fx", {}, "layer_get_fx() - wrong number of arguments"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallBuiltinError(c.name, c.arguments), c.message);
    }
}

// layer_set_fx gives a layer an effect and lists it; layer_get_fx answers it, and -1 for a layer
// whose value is a number, as a saved game leaves it.
TEST_F(EffectInstances, LayerSetAndGetFx) {
    // EffectsManager_Init is not called here, so no layer has an effect yet and the list count of
    // 1 below comes from layer_set_fx alone.
    EffectInstance* instance = EffectsManager_CreateInstance("_filter_glow");
    GCRootScope root(instance);
    RValue fx{};
    RValue_SetObject(&fx, instance);
    CLayer* plain = Layer("Plain");
    // Success answers -1, just as the missing layer at the end does. The result says nothing about
    // whether the effect was set, so the layer itself is checked next.
    EXPECT_EQ(CallBuiltinReal("layer_set_fx", {RValue_Number(plain->m_id), fx}), -1.0);
    EXPECT_EQ(Fx(plain), instance);
    EXPECT_EQ(room->m_fxLayers.count, 1);
    RValue got = CallBuiltin("layer_get_fx", {RValue_Number(plain->m_id)});
    EXPECT_EQ(Effect_InstanceFromValue(&got), instance);
    RValue_Free(&got);
    const RValue saved = RValue_Number(-1);
    // Written straight into the layer, because layer_set_fx refuses a number.
    Layer_SetFxValue(plain, &saved);
    EXPECT_EQ(CallBuiltinReal("layer_get_fx", {RValue_Number(plain->m_id)}), -1.0);
    EXPECT_EQ(CallBuiltinReal("layer_set_fx", {RValue_Number(99), fx}), -1.0) << "a missing layer";
}

} // namespace
