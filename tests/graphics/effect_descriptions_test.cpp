/*
 * Checks how the JSON text of an effect description becomes an EffectInfo, and how the registry
 * stores and hands out those infos by name. The first tests give text straight to EffectInfo_Parse
 * and read the filled struct. The later ones go through the EffectsManager functions: asking for
 * unknown names, registering by hand, and loading a built package whose descriptions register
 * themselves. The registry outlives a single test, so the fixture empties it before and after; the
 * entry counts expected here rely on that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/effects/effect_info.h"
#include "graphics/effects/effects_manager.h"
#include "support/build_or_fail.h"
#include "support/console_capture.h"
#include "support/package_fixture.h"

namespace {

// Every test starts and ends with an empty registry.
class EffectDescriptions : public testing::Test {
protected:
    void SetUp() override { EffectsManager_ForgetDescriptions(); }
    void TearDown() override { EffectsManager_ForgetDescriptions(); }
};

// How one parameter of a description comes out of the JSON text.
TEST_F(EffectDescriptions, ParametersAsTheTextGivesThem) {
    // The defaults are compared exactly, as doubles. 0.1 has no exact binary form, so the expected
    // value is the double made from the nearest float; 0.25, 0.5 and 0.75 are exact and need no
    // cast. An int default drops its fraction (7.9 gives 7), and a bool number turns true
    // somewhere between 0.4 and 0.6. With 4 elements and an array size of 3 the list has 4 * 3 =
    // 12 items: the four given, then eight zeros.
    const struct {
        const char* what;
        const char* parameter; // the JSON object of the one parameter
        int32_t type;
        int32_t elements;
        int32_t arraySize;
        std::vector<double> defaults;
        bool repeat;
        bool filter;
    } cases[] = {
        {"four floats from a four-item array",
         R"({"name":"c","type":"float","elements":4,"default":[0.25,0.5,0.75,1]})", EFFECT_PARAM_FLOAT, 4, 0,
         {0.25, 0.5, 0.75, 1}, false, false},
        {"an array of three takes the first four of twelve",
         R"({"name":"c","type":"float","elements":4,"arraysize":3,"default":[0.25,0.5,0.75,1]})", EFFECT_PARAM_FLOAT, 4,
         3, {0.25, 0.5, 0.75, 1, 0, 0, 0, 0, 0, 0, 0, 0}, false, false},
        {"a plain number for a single float", R"({"name":"c","type":"float","elements":1,"default":0.1})",
         EFFECT_PARAM_FLOAT, 1, 0, {static_cast<float>(0.1)}, false, false},
        {"\"defaults\" before \"default\"",
         R"({"name":"c","type":"int","elements":2,"defaults":[7.9,-3],"default":[1,1]})", EFFECT_PARAM_INT, 2, 0,
         {7, -3}, false, false},
        {"bools by the script rule", R"({"name":"c","type":"bool","elements":3,"default":[true,0.4,0.6]})",
         EFFECT_PARAM_BOOL, 3, 0, {1, 0, 1}, false, false},
        {"a scalar default on several elements gives none", R"({"name":"c","type":"float","elements":2,"default":3})",
         EFFECT_PARAM_FLOAT, 2, 0, {}, false, false},
        {"both sampler options", R"({"name":"c","type":"sampler","elements":1,"options":"repeat|filter"})",
         EFFECT_PARAM_SAMPLER, 1, 0, {}, true, true},
        {"one sampler option among others", R"({"name":"c","type":"sampler","elements":1,"options":"x|filter|"})",
         EFFECT_PARAM_SAMPLER, 1, 0, {}, false, true},
        {"options on a float are ignored",
         R"({"name":"c","type":"float","elements":1,"default":2,"options":"repeat|filter"})", EFFECT_PARAM_FLOAT, 1, 0,
         {2}, false, false},
        {"an unknown type", R"({"name":"c","type":"vec4","elements":1})", EFFECT_PARAM_OTHER, 1, 0, {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EffectInfo info;
        // The joined string is a temporary that lives until the parse has returned, so its c_str()
        // holds for the call. EffectInfo_Parse must not be expected to work from this text later.
        ASSERT_TRUE(EffectInfo_Parse(&info, (std::string(R"({"name":"e","type":"filter","parameters":[)") +
                                             c.parameter + "]}")
                                                .c_str()));
        // Asserted rather than expected, because reading item 0 of an empty vector below would be
        // undefined.
        ASSERT_EQ(info.parameters.size(), 1u);
        const EffectParameter& p = info.parameters[0];
        EXPECT_EQ(p.name, "c");
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.elements, c.elements);
        EXPECT_EQ(p.arraySize, c.arraySize);
        EXPECT_EQ(p.defaults, c.defaults);
        EXPECT_EQ(p.repeat, c.repeat);
        EXPECT_EQ(p.filter, c.filter);
    }
}

// The kind comes from the exact type text; the implementation is the name, with "_shader" unless
// the description is an effect.
TEST_F(EffectDescriptions, KindAndImplementation) {
    // The type text is matched with its case: "Filter" gives no kind, yet the name still gets its
    // suffix, since the suffix depends on the description not being an effect rather than on its
    // being a filter. An effect without a name ends with an empty implementation.
    const struct {
        const char* text;
        int32_t kind;
        const char* implementation;
    } cases[] = {
        {R"({"name":"glow","type":"filter"})", EFFECT_INFO_FILTER, "glow_shader"},
        {R"({"name":"glow","type":"Filter"})", EFFECT_INFO_NONE, "glow_shader"},
        {R"({"name":"wobble","type":"effect"})", EFFECT_INFO_EFFECT, "wobble"},
        {R"({"name":"wobble"})", EFFECT_INFO_NONE, "wobble_shader"},
        {R"({"type":"effect"})", EFFECT_INFO_EFFECT, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EffectInfo info;
        ASSERT_TRUE(EffectInfo_Parse(&info, c.text));
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.implementation, c.implementation);
    }
}

// A parameter entry that is not an object is said and dropped; those after it move up.
TEST_F(EffectDescriptions, MalformedParameterIsDropped) {
    // Made before the parse, so that the message printed during it is caught.
    ConsoleCapture consoles;
    EffectInfo info;
    ASSERT_TRUE(EffectInfo_Parse(
        &info, R"({"name":"e","type":"filter","parameters":[{"name":"a"},3,{"name":"b","min":[1],"max":2}]})"));
    // The message names the description, not the bad entry. The whole output is compared, so "b",
    // whose "min" is an array and whose "max" is a plain number, must be read without a message of
    // its own.
    EXPECT_EQ(consoles.Output(), "Malformed parameter in filter/effect e\n");
    ASSERT_EQ(info.parameters.size(), 2u);
    EXPECT_EQ(info.parameters[1].name, "b");
}

TEST_F(EffectDescriptions, TextThatIsNotJsonLeavesTheInfo) {
    EffectInfo info;
    // A marker: a parser that cleared or filled the info before finding the text broken would lose
    // this name.
    info.name = "kept";
    EXPECT_FALSE(EffectInfo_Parse(&info, "{\"name\": "));
    EXPECT_EQ(info.name, "kept");
    EXPECT_TRUE(info.parameters.empty());
}

// Names no description was registered for: an effect for the "effect_" and "_effect_" prefixes,
// a filter with its "_shader" otherwise; each registered as it is made.
TEST_F(EffectDescriptions, DefaultRulesForNewNames) {
    // "_filter_invert" shows that a "_filter_" prefix has no rule of its own: it gets the same
    // kind and suffix as "anything".
    const struct {
        const char* name;
        int32_t kind;
        const char* implementation;
    } cases[] = {
        {"_effect_ripple", EFFECT_INFO_EFFECT, "_effect_ripple"},
        {"effect_ripple", EFFECT_INFO_EFFECT, "effect_ripple"},
        {"_filter_invert", EFFECT_INFO_FILTER, "_filter_invert_shader"},
        {"anything", EFFECT_INFO_FILTER, "anything_shader"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: FindInfo just looks, so it has to come back null before GetInfo makes
        // and registers the info. Afterwards both must return that same pointer, which shows that
        // a second request makes no new info.
        ASSERT_EQ(EffectsManager_FindInfo(c.name), nullptr);
        EffectInfo* info = EffectsManager_GetInfo(c.name);
        EXPECT_EQ(info->kind, c.kind);
        EXPECT_EQ(info->implementation, c.implementation);
        EXPECT_EQ(info->name, c.name);
        EXPECT_EQ(EffectsManager_FindInfo(c.name), info);
        EXPECT_EQ(EffectsManager_GetInfo(c.name), info);
    }
    // Four names, with two GetInfo calls for each, leave four entries.
    EXPECT_EQ(EffectsManager_InfoCount(), 4);
}

// The second registration of a name replaces the first (which the registry frees).
TEST_F(EffectDescriptions, SecondRegistrationReplaces) {
    // Both infos are allocated with new because the registry takes them over. Once the second
    // registration is done, the first pointer must not be used, so the check below goes through
    // the name.
    auto* first = new EffectInfo();
    first->implementation = "first";
    auto* second = new EffectInfo();
    second->implementation = "second";
    EffectsManager_Register("twice", first);
    EffectsManager_Register("twice", second);
    EXPECT_EQ(EffectsManager_InfoCount(), 1);
    EXPECT_EQ(EffectsManager_GetInfo("twice")->implementation, "second");
}

// The package's descriptions, registered under their entries' names; one that is not JSON is said
// on the error console and stays empty, and the load goes on.
TEST_F(EffectDescriptions, PackageDescriptions) {
    // The text is escaped twice, once for C++ and once for the package source. The two text lines
    // of "_filter_tint" are joined into one JSON object. The broken description stands between two
    // good ones, so finding "_effect_wave" afterwards proves that the load went on past it.
    const std::string source =
        "effect _filter_tint {\n"
        " text \"{\\\"name\\\":\\\"_filter_tint\\\",\\\"type\\\":\\\"filter\\\",\"\n"
        " text \"\\\"parameters\\\":[{\\\"name\\\":\\\"g_Tint\\\",\\\"type\\\":\\\"float\\\",\\\"elements\\\":4}]}\"\n"
        "}\n"
        "effect broken {\n text \"{\\\"name\\\": \"\n}\n"
        "effect _effect_wave {\n text \"{\\\"name\\\":\\\"_effect_wave\\\",\\\"type\\\":\\\"effect\\\"}\"\n}\n";
    packbuilder::BuildResult built = BuildOrFail(source);
    PackageFixture fixture(built.bytes);
    ASSERT_TRUE(fixture.Load()) << fixture.Consoles().Error();
    // An exact match: the two good descriptions must add nothing to the error console.
    EXPECT_EQ(fixture.Consoles().Error(), "JSON parse error in filter/effect broken\n");
    // The broken one counts too, as it is registered although nothing could be read from it.
    EXPECT_EQ(EffectsManager_InfoCount(), 3);
    const EffectInfo* tint = EffectsManager_FindInfo("_filter_tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint->kind, EFFECT_INFO_FILTER);
    ASSERT_EQ(tint->parameters.size(), 1u);
    EXPECT_EQ(tint->parameters[0].elements, 4);
    const EffectInfo* broken = EffectsManager_FindInfo("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->kind, EFFECT_INFO_NONE);
    EXPECT_TRUE(broken->parameters.empty());
    EXPECT_EQ(EffectsManager_FindInfo("_effect_wave")->kind, EFFECT_INFO_EFFECT);
}

} // namespace
