/*
 * Drives the script builtins that set and read GPU state, calling each by name as a script would
 * and then checking both the getter's answer and the raw value held in the GPU state. Two layouts
 * matter throughout: render states sit in one array indexed by id, and sampler states in one flat
 * array of ten ids per stage. Large tables cover single setters and argument-count errors, and
 * separate tests cover stage ranges, blend presets, fog, the ds_map form and the push and pop
 * stack. State carries over from one call to the next within a test, so the order of table rows
 * and calls is part of what is checked.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_free_all.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/async_maps.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/gpu_state_map.h"
#include "matrix_and_gpu_fixture.h"
#include "script/errors/runtime_error.h"
#include "support/console_capture.h"
#include "support/scope_end.h"

namespace {

// Adds ds clean-up to the shared fixture, because the state map tests create ds_maps through
// gpu_get_state and CreateDsMap and do not destroy them themselves.
class GpuStateBuiltins : public MatrixAndGpuBuiltins {
protected:
    // The ds structures go first and the base fixture's own teardown runs last, so an override
    // that adds steps here must keep the call to the base.
    void TearDown() override {
        DS_FreeAll();
        MatrixAndGpuBuiltins::TearDown();
    }
};

// Each setter with one value, and the getter that reads it back: what the getter answers, and the
// state the setter wrote.
TEST_F(GpuStateBuiltins, SettersAndGettersRoundTrip) {
    // Rows run in order on the same state, and the checks after the loop read what the last rows
    // left. The colour mask and the separate blend rows therefore have to stay the final writers
    // of their states, or those checks need new values.
    const struct {
        const char* set;
        // For the _ext sampler setters the first argument is the stage, so {6, 1.25} writes 1.25
        // to stage 6. The forms without _ext take the value alone.
        std::vector<double> args;
        const char* get;
        std::vector<double> getArgs;
        // The number the getter should answer, which can differ from the stored value: a blend
        // enable of 7 is stored as 7 but reads back as 1. Here -1 marks a getter whose answer is
        // an array, and the loop then skips the number comparison.
        double read;
        // For a setter that writes all stages this is just one sample stage, varied from row to
        // row; a later test checks every stage.
        int32_t stage; // -1: a render state
        // An RS_ id when stage is -1 and an SS_ id otherwise; the two sets index different arrays.
        int32_t id;
        // The raw 32-bit value. Mip bias and the mip limits are stored as the bits of a float,
        // hence the bit casts. Repeat is stored inverted as an address mode: repeat 1 gives 0 and
        // repeat 0 gives 1. The colour mask packs four flags from the lowest bit up, so {1, 0, 1,
        // 0} is 1 + 4 = 5, and {0, 2, 0, 1} is 2 + 8 = 10 because any nonzero flag counts as one.
        uint32_t stored;
    } cases[] = {
        {"gpu_set_blendenable", {0}, "gpu_get_blendenable", {}, 0, -1, RS_BLENDENABLE, 0},
        {"gpu_set_blendenable", {7}, "gpu_get_blendenable", {}, 1, -1, RS_BLENDENABLE, 7},
        {"gpu_set_ztestenable", {1}, "gpu_get_ztestenable", {}, 1, -1, RS_ZTESTENABLE, 1},
        {"gpu_set_zfunc", {3}, "gpu_get_zfunc", {}, 3, -1, RS_ZFUNC, 3},
        {"gpu_set_zwriteenable", {0.7}, "gpu_get_zwriteenable", {}, 1, -1, RS_ZWRITEENABLE, 1},
        {"gpu_set_cullmode", {2}, "gpu_get_cullmode", {}, 2, -1, RS_CULLMODE, 2},
        {"gpu_set_alphatestenable", {1}, "gpu_get_alphatestenable", {}, 1, -1, RS_ALPHATESTENABLE, 1},
        {"gpu_set_alphatestref", {128}, "gpu_get_alphatestref", {}, 128, -1, RS_ALPHATESTREF, 128},
        {"gpu_set_texfilter", {1}, "gpu_get_texfilter", {}, 1, 7, SS_MINFILTER, 1},
        {"gpu_set_tex_filter", {0}, "gpu_get_tex_filter", {}, 0, 5, SS_MAGFILTER, 0},
        {"gpu_set_texfilter_ext", {2, 1}, "gpu_get_texfilter_ext", {2}, 1, 2, SS_MINFILTER, 1},
        {"gpu_set_texrepeat", {1}, "gpu_get_texrepeat", {}, 1, 6, SS_ADDRESSV, 0},
        {"gpu_set_tex_repeat", {0}, "gpu_get_tex_repeat", {}, 0, 3, SS_ADDRESSU, 1},
        {"gpu_set_texrepeat_ext", {4, 0}, "gpu_get_texrepeat_ext", {4}, 0, 4, SS_ADDRESSV, 1},
        {"gpu_set_tex_repeat_ext", {4, 1}, "gpu_get_tex_repeat_ext", {4}, 1, 4, SS_ADDRESSU, 0},
        {"gpu_set_tex_mip_filter", {2}, "gpu_get_tex_mip_filter", {}, 2, 7, SS_MIPFILTER, 2},
        {"gpu_set_tex_mip_filter_ext", {1, 1}, "gpu_get_tex_mip_filter_ext", {1}, 1, 1, SS_MIPFILTER, 1},
        {"gpu_set_tex_mip_bias", {-0.5}, "gpu_get_tex_mip_bias", {}, -0.5, 3, SS_MIPBIAS, std::bit_cast<uint32_t>(-0.5f)},
        {"gpu_set_tex_mip_bias_ext", {6, 1.25}, "gpu_get_tex_mip_bias_ext", {6}, 1.25, 6, SS_MIPBIAS,
         std::bit_cast<uint32_t>(1.25f)},
        {"gpu_set_tex_min_mip", {2}, "gpu_get_tex_min_mip", {}, 2, 0, SS_MIPMIP, std::bit_cast<uint32_t>(2.0f)},
        {"gpu_set_tex_min_mip_ext", {5, 3}, "gpu_get_tex_min_mip_ext", {5}, 3, 5, SS_MIPMIP, std::bit_cast<uint32_t>(3.0f)},
        {"gpu_set_tex_max_mip", {9}, "gpu_get_tex_max_mip", {}, 9, 2, SS_MAXMIP, std::bit_cast<uint32_t>(9.0f)},
        {"gpu_set_tex_max_mip_ext", {0, 4}, "gpu_get_tex_max_mip_ext", {0}, 4, 0, SS_MAXMIP, std::bit_cast<uint32_t>(4.0f)},
        {"gpu_set_tex_max_aniso", {16}, "gpu_get_tex_max_aniso", {}, 16, 7, SS_MAXANISO, 16},
        {"gpu_set_tex_max_aniso_ext", {3, 4}, "gpu_get_tex_max_aniso_ext", {3}, 4, 3, SS_MAXANISO, 4},
        {"gpu_set_tex_mip_enable", {1}, "gpu_get_tex_mip_enable", {}, 1, 4, SS_MIPENABLE, 1},
        {"gpu_set_tex_mip_enable_ext", {7, 2}, "gpu_get_tex_mip_enable_ext", {7}, 2, 7, SS_MIPENABLE, 2},
        {"gpu_set_colorwriteenable", {1, 0, 1, 0}, "gpu_get_colourwriteenable", {}, -1, -1, RS_COLORWRITEENABLE, 5},
        {"gpu_set_colourwriteenable", {0, 2, 0, 1}, "gpu_get_colorwriteenable", {}, -1, -1, RS_COLORWRITEENABLE, 10},
        {"gpu_set_blendmode_ext", {2, 9}, "gpu_get_blendmode_src", {}, 2, -1, RS_SRCBLENDALPHA, 2},
        {"gpu_set_blendmode_ext", {3, 8}, "gpu_get_blendmode_destalpha", {}, 8, -1, RS_SEPALPHAENABLE, 0},
        {"gpu_set_blendmode_ext_sepalpha", {5, 6, 2, 1}, "gpu_get_blendmode_srcalpha", {}, 2, -1, RS_SEPALPHAENABLE, 1},
        {"gpu_set_blendmode_ext_sepalpha", {5, 6, 2, 1}, "gpu_get_blendmode_dest", {}, 6, -1, RS_DESTBLENDALPHA, 1},
    };
    // Each row checks three things: the setter's own result, the getter's answer and the stored
    // value. A setter and getter that shared the same mistake would agree with each other, and
    // only the stored value would show it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " then " + c.get);
        std::vector<RValue> args, getArgs;
        for (double v : c.args) args.push_back(RValue_Number(v));
        for (double v : c.getArgs) getArgs.push_back(RValue_Number(v));
        // Setters answer -1 on success too, so this result alone does not tell success from
        // failure.
        EXPECT_EQ(CallBuiltinReal(c.set, args), -1);
        if (c.read != -1) {
            EXPECT_EQ(CallBuiltinReal(c.get, getArgs), c.read);
        }
        // The sign of the stage picks the array, since a render state has no stage.
        const uint32_t stored = c.stage < 0 ? GPUState_GetRenderState(c.id) : GPUState_GetSamplerState(c.stage, c.id);
        EXPECT_EQ(stored, c.stored);
    }
    // The colour write mask reads back as four flags.
    EXPECT_EQ(CallBuiltinArray("gpu_get_colorwriteenable", {}), (std::vector<double>{0, 1, 0, 1}));
    // The last two rows set 5, 6, 2, 1. The short form answers only the colour pair, 5 and 6, even
    // though separate alpha factors are in force.
    EXPECT_EQ(CallBuiltinArray("gpu_get_blendmode_ext", {}), (std::vector<double>{5, 6}));
    EXPECT_EQ(CallBuiltinArray("gpu_get_blendmode_ext_sepalpha", {}), (std::vector<double>{5, 6, 2, 1}));
}

// The whole-stage setters write every stage, the _ext ones only theirs; a stage outside 0 to 7
// changes nothing and reports nothing.
TEST_F(GpuStateBuiltins, StagesAreWrittenAsAsked) {
    // Every stage gets 2 first, so that the value 1 sent to bad stages below would show up if it
    // landed on any stage's mip filter.
    CallBuiltin("gpu_set_tex_mip_filter", Numbers({2}));
    for (int32_t stage = 0; stage < kSamplerStages; ++stage) EXPECT_EQ(GPUState_GetSamplerState(stage, SS_MIPFILTER), 2u);
    // Taken by value, so the calls below cannot alter it; a reference would leave nothing to
    // compare with.
    const GPUState before = GPUState_Get();
    for (const char* name : {"gpu_set_texrepeat_ext", "gpu_set_texfilter_ext", "gpu_set_tex_mip_filter_ext"}) {
        // An empty error text means that no script error was raised. The stages tried lie on both
        // sides of the range: 9 is above it and -1 below.
        for (double stage : {9.0, -1.0}) EXPECT_EQ(CallBuiltinError(name, Numbers({stage, 1})), "") << name;
    }
    const GPUState& after = GPUState_Get();
    // Compares the whole flat array, so a bad stage that spilled into a neighbouring stage's slots
    // is caught as well.
    for (int32_t slot = 0; slot < kSamplerSlots; ++slot) EXPECT_EQ(after.currentSampler[slot], before.currentSampler[slot]);
    // Getters do not agree on their answer for a bad stage: the filter getter gives 0 and the
    // anisotropy getter gives -1.
    EXPECT_EQ(CallBuiltinReal("gpu_get_texfilter_ext", Numbers({9})), 0);
    EXPECT_EQ(CallBuiltinReal("gpu_get_tex_max_aniso_ext", Numbers({9})), -1);
}

// A value out of range is refused with a console line and not a script error, and the old value
// stays.
TEST_F(GpuStateBuiltins, AnisotropyTakesOneToSixteen) {
    // 4 differs from all the refused values and from the limits 1 and 16, so a clamped or written
    // value could not pass for the old one.
    CallBuiltin("gpu_set_tex_max_aniso", Numbers({4}));
    for (double refused : {0.0, 17.0, -3.0}) {
        // Made anew for each value, so the output compared holds just the two lines of this round.
        ConsoleCapture consoles;
        EXPECT_EQ(CallBuiltinError("gpu_set_tex_max_aniso", Numbers({refused})), "");
        EXPECT_EQ(CallBuiltinError("gpu_set_tex_max_aniso_ext", Numbers({1, refused})), "");
        // Both lines carry the same name: the _ext setter reports under the name of the plain one.
        EXPECT_EQ(consoles.Output(), "gpu_set_tex_max_aniso() - value must be between 1 and 16\n"
                                     "gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        EXPECT_EQ(GPUState_GetSamplerState(1, SS_MAXANISO), 4u) << refused;
    }
    // The upper limit itself is accepted.
    CallBuiltin("gpu_set_tex_max_aniso", Numbers({16}));
    EXPECT_EQ(GPUState_GetSamplerState(1, SS_MAXANISO), 16u);
}

// A preset mode writes a source and destination pair, and the getter works back from the stored
// factors to the mode, answering -1 when no preset fits.
TEST_F(GpuStateBuiltins, BlendModesAndTheirReverseMapping) {
    // Modes 0 to 3 each have their own pair. A mode outside them, here 7 and -1, falls back to the
    // pair 5 and 6 of mode 0 and so reads back as 0, not as the number passed in.
    const struct {
        double mode;
        uint32_t source, destination;
        double readBack;
    } cases[] = {{1, 5, 2, 1}, {2, 5, 4, 2}, {3, 1, 4, 3}, {0, 5, 6, 0}, {7, 5, 6, 0}, {-1, 5, 6, 0}};
    for (const auto& c : cases) {
        // Fills all four factors with 9 and turns separate alpha on, so that the checks below
        // prove the preset replaced the alpha factors and cleared the separate flag, rather than
        // finding leftovers of the row before.
        CallBuiltin("gpu_set_blendmode_ext_sepalpha", Numbers({9, 9, 9, 9}));
        CallBuiltin("gpu_set_blendmode", Numbers({c.mode}));
        EXPECT_EQ(GPUState_GetRenderState(RS_SRCBLEND), c.source) << c.mode;
        EXPECT_EQ(GPUState_GetRenderState(RS_DESTBLENDALPHA), c.destination) << c.mode;
        EXPECT_EQ(GPUState_GetRenderState(RS_SEPALPHAENABLE), 0u) << c.mode;
        EXPECT_EQ(CallBuiltinReal("gpu_get_blendmode", {}), c.readBack) << c.mode;
    }
    // Separate pairs, and a pair no preset has.
    CallBuiltin("gpu_set_blendmode_ext_sepalpha", Numbers({5, 6, 5, 2}));
    // The colour pair 5, 6 is mode 0 and the alpha pair 5, 2 is mode 1, but as the two differ no
    // single mode describes them.
    EXPECT_EQ(CallBuiltinReal("gpu_get_blendmode", {}), -1);
    CallBuiltin("gpu_set_blendmode_ext", Numbers({2, 2}));
    EXPECT_EQ(CallBuiltinReal("gpu_get_blendmode", {}), -1);
    // The array forms: two or more elements for the pair, exactly four for the separate pairs.
    const ScriptArray three({5, 4, 99});
    // The first two elements, 5 and 4, are used and the 99 is ignored, which gives mode 2.
    CallBuiltin("gpu_set_blendmode_ext", {three.value()});
    EXPECT_EQ(CallBuiltinReal("gpu_get_blendmode", {}), 2);
    // The same three elements fail here, where the length must be exactly four.
    EXPECT_EQ(CallBuiltinError("gpu_set_blendmode_ext_sepalpha", {three.value()}),
              "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
}

// Fog takes four numbers or one array of four. The colour is stored with its top byte set to FF,
// so 0x0000FF reads back as 0xFF0000FF, which is 4278190335.
TEST_F(GpuStateBuiltins, FogIsEnableColourStartAndEnd) {
    CallBuiltin("gpu_set_fog", Numbers({1, 0x0000FF, 10, 20}));
    EXPECT_EQ(CallBuiltinArray("gpu_get_fog", {}), (std::vector<double>{1, 4278190335.0, 10, 20}));
    // Switching it off leaves the rest.
    CallBuiltin("gpu_set_fog", Numbers({0, 255, 0, 100}));
    // The call passed 0 and 100 as start and end, yet 10 and 20 are still there: with enable at 0
    // only the enable state is written.
    EXPECT_EQ(CallBuiltinArray("gpu_get_fog", {}), (std::vector<double>{0, 4278190335.0, 10, 20}));
    const ScriptArray fog({1, 0x123456, -5, 2.5});
    CallBuiltin("gpu_set_fog", {fog.value()});
    // Start and end keep their sign and fraction, and the colour again gains the FF top byte.
    EXPECT_EQ(CallBuiltinArray("gpu_get_fog", {}), (std::vector<double>{1, 0xFF123456, -5, 2.5}));
    const ScriptArray three({1, 2, 3});
    EXPECT_EQ(CallBuiltinError("gpu_set_fog", {three.value()}), "gpu_set_fog() - invalid array (must be 4 values)");
}

// The argument-count messages, word for word (form feeds included), and the result each leaves.
TEST_F(GpuStateBuiltins, WrongArgumentCountsAreReported) {
    // The form feed stands where a backslash and the "f" of "false" were.
    const std::string tf = std::string("true") + '\f' + "alse";
    // The error texts are compared exactly, so they record quirks too. Alternative spellings
    // report under one shared name, for example gpu_set_tex_repeat as gpu_set_texrepeat(), and
    // gpu_get_colourwriteenable names gpu_get_colorwriteenable_r().
    const struct {
        const char* name;
        // How many arguments to pass, each of them the number 1. For setters that also accept an
        // array, a count of 1 selects the array form, and as a number is not an array the message
        // is about an invalid array instead of the count.
        size_t count;
        std::string error;
        // What the builtin answers after reporting. Setters give -1, while getters are split
        // between 0 and -1, so the value has to be looked up per builtin.
        double result;
    } cases[] = {
        {"gpu_set_blendenable", 0, "gpu_set_blendenable() - wrong number of parameters (takes a single " + tf + " parameter)", -1},
        {"gpu_set_ztestenable", 2, "gpu_set_ztestenable() - wrong number of parameters (takes a single " + tf + " parameter)", -1},
        {"gpu_set_zfunc", 0, "gpu_set_zfunc() - should be passed a single parameter", -1},
        {"gpu_set_zwriteenable", 2, "gpu_set_zwriteenable() - wrong number of parameters (takes a single " + tf + " parameter)", -1},
        {"gpu_set_fog", 3, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))", -1},
        {"gpu_set_cullmode", 0, "gpu_set_cullmode() - should be passed a single parameter", -1},
        {"gpu_set_blendmode", 2, "gpu_set_blendmode() - should be passed a single parameter", -1},
        {"gpu_set_blendmode_ext", 3, "gpu_set_blendmode_ext() - should be passed two parameters", -1},
        {"gpu_set_blendmode_ext", 1, "gpu_set_blendmode_ext() - invalid array (must be 2 values)", -1},
        {"gpu_set_blendmode_ext_sepalpha", 2, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters", -1},
        {"gpu_set_colorwriteenable", 3, "gpu_set_colourwriteenable() - should be passed four parameters", -1},
        {"gpu_set_colourwriteenable", 1, "gpu_set_colourwriteenable() - invalid array (must be 4 values)", -1},
        {"gpu_set_alphatestenable", 0, "gpu_set_alphatestenable() - wrong number of parameters (takes a single " + tf + " parameter)", -1},
        {"gpu_set_alphatestref", 0, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)", -1},
        {"gpu_set_texfilter", 0, "gpu_set_texfilter() - should be passed a single parameter", -1},
        {"gpu_set_tex_filter_ext", 1, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)", -1},
        {"gpu_set_tex_repeat", 2, "gpu_set_texrepeat() - should be passed a single parameter", -1},
        {"gpu_set_texrepeat_ext", 3, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)", -1},
        {"gpu_set_tex_mip_filter", 0, "gpu_set_texmipfilter() - should be passed a single parameter", -1},
        {"gpu_set_tex_mip_filter_ext", 1, "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)", -1},
        {"gpu_set_tex_mip_bias", 0, "gpu_set_texmipbias() - should be passed a single parameter", -1},
        {"gpu_set_tex_mip_bias_ext", 1, "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)", -1},
        {"gpu_set_tex_min_mip", 0, "gpu_set_texminmip() - should be passed a single parameter", -1},
        {"gpu_set_tex_min_mip_ext", 1, "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)", -1},
        {"gpu_set_tex_max_mip", 0, "gpu_set_texmaxmip() - should be passed a single parameter", -1},
        {"gpu_set_tex_max_mip_ext", 1, "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)", -1},
        {"gpu_set_tex_max_aniso", 0, "gpu_set_texmaxaniso() - should be passed a single parameter", -1},
        {"gpu_set_tex_max_aniso_ext", 1, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)", -1},
        {"gpu_set_tex_mip_enable", 0, "gpu_set_texmipenable() - should be passed a single parameter", -1},
        {"gpu_set_tex_mip_enable_ext", 1, "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)", -1},
        {"gpu_get_blendenable", 1, "gpu_get_blendenable() - shouldn't take any arguments", 0},
        {"gpu_get_ztestenable", 1, "gpu_get_ztestenable() - shouldn't take any arguments", 0},
        {"gpu_get_zfunc", 1, "gpu_get_zfunc() - shouldn't take any arguments", 0},
        {"gpu_get_zwriteenable", 1, "gpu_get_zwriteenable() - shouldn't take any arguments", 0},
        {"gpu_get_cullmode", 1, "gpu_get_cullmode() - shouldn't take any arguments", 0},
        {"gpu_get_blendmode", 1, "gpu_get_blendmode() - shouldn't take any arguments", -1},
        {"gpu_get_blendmode_ext", 1, "gpu_get_blendmode_ext() - shouldn't take any arguments", -1},
        {"gpu_get_blendmode_ext_sepalpha", 1, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments", -1},
        {"gpu_get_blendmode_src", 1, "gpu_get_blendmode_src() - shouldn't take any arguments", 0},
        {"gpu_get_blendmode_dest", 1, "gpu_get_blendmode_dest() - shouldn't take any arguments", 0},
        {"gpu_get_blendmode_srcalpha", 1, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments", 0},
        {"gpu_get_blendmode_destalpha", 1, "gpu_get_blendmode_destalpha() - shouldn't take any arguments", 0},
        {"gpu_get_colourwriteenable", 1, "gpu_get_colorwriteenable_r() - shouldn't take any arguments", 0},
        {"gpu_get_alphatestenable", 1, "gpu_get_alphatestenable() - shouldn't take any arguments", 0},
        {"gpu_get_alphatestref", 1, "gpu_get_alphatestref() - shouldn't take any arguments", 0},
        {"gpu_get_tex_filter", 1, "gpu_get_texfilter() - shouldn't take any arguments", 0},
        {"gpu_get_texfilter_ext", 0, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index", 0},
        {"gpu_get_texrepeat", 1, "gpu_get_texrepeat() - shouldn't take any arguments", 0},
        {"gpu_get_tex_repeat_ext", 2, "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index", 0},
        {"gpu_get_tex_mip_filter", 1, "gpu_get_texmipfilter() - shouldn't take any arguments", -1},
        {"gpu_get_tex_mip_filter_ext", 0, "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index", -1},
        {"gpu_get_tex_mip_bias", 1, "gpu_get_texmipbias() - shouldn't take any parameters", -1},
        {"gpu_get_tex_mip_bias_ext", 0, "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index", -1},
        {"gpu_get_tex_min_mip", 1, "gpu_get_texminmip() - shouldn't take any parameters", -1},
        {"gpu_get_tex_min_mip_ext", 0, "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index", -1},
        {"gpu_get_tex_max_mip", 1, "gpu_get_texmaxmip() - shouldn't take any parameters", -1},
        {"gpu_get_tex_max_mip_ext", 0, "gpu_get_texmaxmip_ext() - should take stage index", -1},
        {"gpu_get_tex_max_aniso", 1, "gpu_get_texmaxaniso() - shouldn't take any parameters", -1},
        {"gpu_get_tex_max_aniso_ext", 0, "gpu_get_texmaxaniso_ext() - should take stage index", -1},
        {"gpu_get_tex_mip_enable", 1, "gpu_get_texmipenable() - shouldn't take any parameters", -1},
        {"gpu_get_tex_mip_enable_ext", 0, "gpu_get_texmipenable_ext() - should take stage index", -1},
        {"gpu_set_state", 0, "gpu_set_state() - wrong number of arguments - should take ds_map", -1},
    };
    // Each row is called twice, once to collect the message and once to read the result, because
    // the two helpers return different things.
    for (const auto& c : cases) {
        const std::vector<RValue> args(c.count, RValue_Number(1));
        EXPECT_EQ(CallBuiltinError(c.name, args), c.error) << c.name;
        // The result the report leaves, with the error only recorded.
        const ErrorCaptureScope capture;
        EXPECT_EQ(CallBuiltinReal(c.name, args), c.result) << c.name;
        // Confirms that the second call failed as well, so the result above really is the one left
        // by an error.
        EXPECT_TRUE(capture.Failed()) << c.name;
    }
    const GPUState& state = GPUState_Get();
    // Every argument was 1, so a blend pair setter that wrote before checking its count would have
    // left a source factor of 1 here.
    EXPECT_EQ(state.currentRender[RS_SRCBLEND], 5u) << "nothing was written";
}

// Every stage's samplers and the 18 render states go into the map and come back from it.
TEST_F(GpuStateBuiltins, TheStateMapRestoresEveryStage) {
    // Gives each stage its own values, anisotropy 1 to 8 and bias 0 to 1.75 in steps of 0.25, so
    // that stages mixed up on the way into or out of the map would not compare equal.
    for (int32_t stage = 0; stage < kSamplerStages; ++stage) {
        CallBuiltin("gpu_set_tex_max_aniso_ext", Numbers({static_cast<double>(stage), static_cast<double>(stage + 1)}));
        CallBuiltin("gpu_set_tex_mip_bias_ext", Numbers({static_cast<double>(stage), 0.25 * stage}));
    }
    CallBuiltin("gpu_set_fog", Numbers({1, 0x00FF00, 3, 7}));
    CallBuiltin("gpu_set_blendmode_ext_sepalpha", Numbers({5, 6, 2, 1}));
    // A copy taken before the reset, as the state it describes is about to be overwritten.
    const GPUState saved = GPUState_Get();
    const int32_t map = static_cast<int32_t>(CallBuiltinReal("gpu_get_state", {}));
    {
        // The lock covers the direct access to the map and ends with this block, before the next
        // builtins run.
        const DsMutexGuard lock;
        ASSERT_NE(DS_GetMap(map), nullptr);
        // Render states have one key each, while each sampler key appears once per stage. An exact
        // count catches both a missing key and an extra one.
        EXPECT_EQ(DS_GetMap(map)->Size(), kGpuMapRenderKeys + kGpuMapSamplerKeys * kSamplerStages);
    }
    // The reset and the filter change move the live state away from the saved one; without them
    // the comparison would pass even if gpu_set_state did nothing.
    GPUState_Reset();
    CallBuiltin("gpu_set_texfilter", Numbers({1}));
    EXPECT_EQ(CallBuiltinReal("gpu_set_state", Numbers({static_cast<double>(map)})), -1);
    const GPUState& restored = GPUState_Get();
    // All sampler slots are compared, including those this test never set. The failure message
    // splits a slot into stage and id by ten, so slot 23 is stage 2, id 3.
    for (int32_t slot = 0; slot < kSamplerSlots; ++slot)
        EXPECT_EQ(restored.currentSampler[slot], saved.currentSampler[slot]) << "stage " << slot / 10 << " id " << slot % 10;
    // Limited to the render states that the fog and blend calls above wrote, since those are the
    // ones moved off their reset values.
    for (int32_t id : {RS_FOGENABLE, RS_FOGCOLOR, RS_FOGSTART, RS_FOGEND, RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA,
                       RS_DESTBLENDALPHA, RS_SEPALPHAENABLE})
        EXPECT_EQ(restored.currentRender[id], saved.currentRender[id]) << "render state " << id;
}

// Keys set the state they name: a sampler key without a number is stage 0, one past stage 7 sets
// nothing, and keys that are not strings or name nothing are skipped.
TEST_F(GpuStateBuiltins, MapKeysSelectStatesAndStages) {
    // A map built by hand holds only a few keys, which shows that gpu_set_state changes just the
    // states named and leaves the others as they were.
    const int32_t map = CreateDsMap(0);
    DsMap_TryAddReal(map, "magfilter", 0);
    // The digits after the name are read as the stage, so this asks for stage 12, which does not
    // exist.
    DsMap_TryAddReal(map, "maxaniso12", 9);
    // The value goes in as it is, without the inversion done by the repeat setters, so 2 is
    // expected in the slot.
    DsMap_TryAddReal(map, "addressv3", 2);
    DsMap_TryAddReal(map, "fogend", 12.5);
    DsMap_TryAddReal(map, "nothing", 4);
    {
        const DsMutexGuard lock;
        // Adds an entry whose key is a number, which DsMap_TryAddReal cannot do as it takes its
        // key as text. Such a key must be skipped and not read as a state id.
        const RValue key = RValue_Number(24), value = RValue_Number(0);
        DS_GetMap(map)->Add(&key, &value);
    }
    const GPUState before = GPUState_Get();
    CallBuiltin("gpu_set_state", Numbers({static_cast<double>(map)}));
    const GPUState& after = GPUState_Get();
    EXPECT_EQ(GPUState_GetSamplerState(0, SS_MAGFILTER), 0u);
    // Stage 1 starts at slot 10. A key without a number must not spread to all stages the way
    // gpu_set_tex_filter does.
    EXPECT_EQ(GPUState_GetSamplerState(1, SS_MAGFILTER), before.currentSampler[10 + SS_MAGFILTER]);
    EXPECT_EQ(GPUState_GetSamplerState(3, SS_ADDRESSV), 2u);
    EXPECT_EQ(GPUState_GetRenderState(RS_FOGEND), std::bit_cast<uint32_t>(12.5f));
    // The colour write mask has to survive the entry with the number key and the value 0.
    EXPECT_EQ(GPUState_GetRenderState(RS_COLORWRITEENABLE), before.currentRender[RS_COLORWRITEENABLE]);
    int32_t changed = 0;
    // Counts the slots that differ, so a stray write to any other stage or id raises the total.
    // The fog end is a render state and does not count.
    for (int32_t slot = 0; slot < kSamplerSlots; ++slot) changed += after.currentSampler[slot] != before.currentSampler[slot];
    EXPECT_EQ(changed, 2) << "the stage 0 filter and the stage 3 address";
    // Only one map was made here, so the next index has none behind it. A missing map and a
    // negative index give the same error.
    EXPECT_EQ(CallBuiltinError("gpu_set_state", Numbers({static_cast<double>(map + 1)})),
              "gpu_set_state() - ds_map index is invalid");
    EXPECT_EQ(CallBuiltinError("gpu_set_state", Numbers({-1})), "gpu_set_state() - ds_map index is invalid");
}

// The changes after the push touch both a render state and a sampler stage, so a pop that restored
// only one of the two kinds would fail one of the checks below.
TEST_F(GpuStateBuiltins, PushAndPopSaveTheWholeState) {
    CallBuiltin("gpu_set_blendmode", Numbers({1}));
    CallBuiltin("gpu_push_state", {});
    CallBuiltin("gpu_set_blendmode", Numbers({3}));
    CallBuiltin("gpu_set_tex_repeat_ext", Numbers({2, 1}));
    CallBuiltin("gpu_pop_state", {});
    EXPECT_EQ(CallBuiltinReal("gpu_get_blendmode", {}), 1);
    // Stage 2 was not set before the push, so 0 is the value it started with, and the 1 written in
    // between is gone.
    EXPECT_EQ(CallBuiltinReal("gpu_get_texrepeat_ext", Numbers({2})), 0);
}

} // namespace
