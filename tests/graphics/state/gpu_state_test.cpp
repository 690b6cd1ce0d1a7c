/*
 * Runs a table of edge cases against the record of render and sampler states and compares what a
 * flush hands down with what is expected. A state counts as dirty while its value differs from the
 * one last handed down, so many cases turn on whether a flush came between two changes. One test
 * walks the table: it resets and flushes the state, empties the recording, runs the case, then
 * closes the vertex batch. Reading the recording or the captured console also empties it, so the
 * cases call Take before the step they measure to drop what came earlier.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "data/buffer/buffer.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "support/console_capture.h"
#include "support/recording_gpu_state.h"

namespace {

using Handed = RecordingGpuState::Handed;

// Float states are held as their bit pattern in the same 32-bit slots as the integers, so 1.0f is
// expected as 0x3F800000 and not as 1.
constexpr uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// What a flush after a reset hands down: every render id, then every sampler slot stage by stage,
// each with its default.
std::vector<Handed> DefaultsInFlushOrder(uint32_t spare0) {
    // The position in the table is the render id. Id 0 comes from the caller because a reset does
    // not give it a default.
    const uint32_t render[kRenderStateCount] = {spare0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5,
                                                1, 0, 0, 0, 1, Bits(0.0f), Bits(1.0f), 0, 0, 0, 0, 3,
                                                15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6};
    const uint32_t sampler[kSamplerStatesPerStage] = {1, 1, 1, 1, 1, Bits(0.0f), Bits(16.0f), Bits(0.0f), 16, 2};
    std::vector<Handed> all;
    // Stage -1 marks a render state. With the 36 render ids first and 10 slots for each of 8
    // stages after them, the list has 116 entries.
    for (int32_t id = 0; id < kRenderStateCount; ++id) all.push_back({-1, id, render[id]});
    for (int32_t stage = 0; stage < kSamplerStages; ++stage)
        for (int32_t id = 0; id < kSamplerStatesPerStage; ++id) all.push_back({stage, id, sampler[id]});
    return all;
}

// The staging block made large enough for two runs of six, and the batch empty.
void PrimeBatch() {
    // The cases compare addresses between reservations, which only works while the block stays
    // where it is; 64 vertices of 16 bytes leave ample space for 12.
    void* room = GR_AllocVerts(kPrimitivePointList, nullptr, kVertexFormatColour, 64);
    std::memset(room, 0, 64 * 16);
    GR_FlushBatch();
}

// Returns bytes so that a case can work out addresses: six vertices further on is 6 * 16 = 96
// bytes.
uint8_t* Reserve(int32_t count) {
    return static_cast<uint8_t*>(GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatColour, count));
}

struct EdgeCase {
    const char* name;
    std::function<void(RecordingGpuState&, ConsoleCapture&)> run;
};

// Each case starts from a fresh record (empty stack, defaults, nothing dirty) whose flushes are
// recorded, with the consoles captured.
const EdgeCase kEdgeCases[] = {
    {"blendenable 0 then 1 between two reservations leaves the batch open",
     [](RecordingGpuState& device, ConsoleCapture&) {
         PrimeBatch();
         device.Take();
         uint8_t* first = Reserve(6);
         GPUState_SetRenderState(RS_BLENDENABLE, 0);
         EXPECT_TRUE(GPUState_AnyDirty());
         // Going back to the value last handed down clears the dirty mark without a flush, so the
         // next reservation has no reason to end the batch.
         GPUState_SetRenderState(RS_BLENDENABLE, 1);
         EXPECT_FALSE(GPUState_AnyDirty());
         EXPECT_EQ(Reserve(6), first + 6 * 16) << "the second run joins the first";
         EXPECT_TRUE(device.Take().empty());
         // A change that stays ends the batch: the next run starts a new one, and the change is
         // handed down at its end.
         GPUState_SetRenderState(RS_BLENDENABLE, 0);
         // Had the batch stayed open, this run would start 192 bytes after the first one.
         EXPECT_NE(Reserve(6), first + 12 * 16);
         EXPECT_EQ(device.Take(), (std::vector<Handed>{{-1, RS_BLENDENABLE, 0}}));
         GR_FlushBatch();
     }},
    {"after a reset the next reservation ends the empty batch and hands every state down in order",
     [](RecordingGpuState& device, ConsoleCapture&) {
         PrimeBatch();
         // 77 is flushed before the reset, so finding it again afterwards shows that the reset
         // kept it and still hands it down with the rest.
         GPUState_SetRenderState(RS_SPARE0, 77);
         GPUState_Flush();
         device.Take();
         GPUState_Reset();
         EXPECT_TRUE(GPUState_AnyDirty());
         std::memset(Reserve(3), 0, 3 * 16);
         EXPECT_EQ(device.Take(), DefaultsInFlushOrder(77)) << "render id 0 keeps its value";
         GR_FlushBatch();
     }},
    {"a pop back to the applied zfunc leaves it clean",
     [](RecordingGpuState& device, ConsoleCapture&) {
         GPUState_Push();
         GPUState_SetRenderState(RS_ZFUNC, 7);
         EXPECT_TRUE(GPUState_AnyDirty());
         // 7 was never flushed, so the device still has 4 and the restored value matches it.
         GPUState_Pop();
         EXPECT_EQ(GPUState_GetRenderState(RS_ZFUNC), 4u);
         EXPECT_FALSE(GPUState_AnyDirty());
         GPUState_Flush();
         EXPECT_TRUE(device.Take().empty());
     }},
    {"a pop to a zfunc other than the applied one dirties it",
     [](RecordingGpuState& device, ConsoleCapture&) {
         GPUState_Push();
         GPUState_SetRenderState(RS_ZFUNC, 7);
         // This flush makes 7 the applied value, so the 4 brought back by the pop is now a
         // difference and must be handed down once.
         GPUState_Flush();
         device.Take();
         GPUState_Pop();
         EXPECT_TRUE(GPUState_AnyDirty());
         GPUState_Flush();
         EXPECT_EQ(device.Take(), (std::vector<Handed>{{-1, RS_ZFUNC, 4}}));
     }},
    {"31 pushes succeed, the 32nd saves nothing and says so",
     [](RecordingGpuState&, ConsoleCapture& consoles) {
         // Each snapshot gets its own values: push i saves i and 100 + i, so the last of the 31
         // holds 30 and 130.
         for (uint32_t i = 0; i < kGpuStateStackDepth; ++i) {
             GPUState_SetRenderState(RS_ALPHATESTREF, i);
             GPUState_SetSamplerState(7, SS_MAXANISO, 100 + i);
             GPUState_Push();
         }
         EXPECT_EQ(consoles.Take(), "");
         EXPECT_EQ(GPUState_Get().depth, kGpuStateStackDepth);
         // These values are in no snapshot, as the push below fails. The next pop must replace
         // them with 30 and 130.
         GPUState_SetRenderState(RS_ALPHATESTREF, 99);
         GPUState_SetSamplerState(7, SS_MAXANISO, 999);
         GPUState_Push();
         EXPECT_EQ(consoles.Take(), "GPU state stack has run out of space\n");
         EXPECT_EQ(GPUState_Get().depth, kGpuStateStackDepth);
         GPUState_Pop();
         EXPECT_EQ(GPUState_GetRenderState(RS_ALPHATESTREF), 30u) << "the 31st snapshot";
         EXPECT_EQ(GPUState_GetSamplerState(7, SS_MAXANISO), 130u);
         GPUState_Pop();
         EXPECT_EQ(GPUState_GetRenderState(RS_ALPHATESTREF), 29u);
         EXPECT_EQ(consoles.Take(), "");
     }},
    {"a pop of the empty stack says so and goes back to the first snapshot",
     [](RecordingGpuState&, ConsoleCapture& consoles) {
         GPUState_SetRenderState(RS_CULLMODE, 2);
         GPUState_Push();
         GPUState_Pop();
         GPUState_SetRenderState(RS_CULLMODE, 1);
         EXPECT_EQ(consoles.Take(), "");
         // The earlier pop left the first snapshot's contents in place, so this one restores cull
         // mode 2 over the 1 just set, while the depth stays at 0.
         GPUState_Pop();
         EXPECT_EQ(consoles.Take(), "Attempting to drop below bottom of GPU state stack\n");
         EXPECT_EQ(GPUState_Get().depth, 0);
         EXPECT_EQ(GPUState_GetRenderState(RS_CULLMODE), 2u);
     }},
    {"stages and ids outside the tables are ignored",
     [](RecordingGpuState& device, ConsoleCapture&) {
         // Both sides of each bound are tried: 8 and -1 for the stage, 10 and -1 for the id.
         // Setters do nothing there and getters return 0.
         GPUState_SetSamplerState(8, SS_MAGFILTER, 0);
         GPUState_SetSamplerState(-1, SS_MAGFILTER, 0);
         GPUState_SetSamplerState(0, 10, 0);
         GPUState_SetSamplerState(0, -1, 0);
         GPUState_SetRenderState(kRenderStateCount, 5);
         GPUState_SetRenderState(-1, 5);
         EXPECT_FALSE(GPUState_AnyDirty());
         GPUState_Flush();
         EXPECT_TRUE(device.Take().empty());
         EXPECT_EQ(GPUState_GetRenderState(kRenderStateCount), 0u);
         EXPECT_EQ(GPUState_GetRenderState(-1), 0u);
         EXPECT_EQ(GPUState_GetSamplerState(8, SS_MAGFILTER), 0u);
         EXPECT_EQ(GPUState_GetSamplerState(0, 10), 0u);
         EXPECT_EQ(GPUState_GetAppliedSamplerState(8, SS_MAGFILTER), 0u);
         EXPECT_EQ(GPUState_GetAppliedSamplerState(0, SS_MAXMIP), Bits(16.0f));
         EXPECT_EQ(GPUState_GetSamplerState(7, SS_MIPENABLE), 2u) << "the last slot is inside";
     }},
    {"blend presets, kind 7 as kind 0",
     [](RecordingGpuState&, ConsoleCapture&) {
         // Kinds 7 and -1 follow presets with other factors, so their 5 and 6 cannot be left over
         // from the call before.
         const struct {
             int32_t kind;
             uint32_t source;
             uint32_t destination;
         } presets[] = {{1, 5, 2}, {0, 5, 6}, {2, 5, 4}, {3, 1, 4}, {1, 5, 2}, {7, 5, 6}, {3, 1, 4}, {-1, 5, 6}};
         for (const auto& p : presets) {
             GPUState_SetBlendModePreset(p.kind);
             EXPECT_EQ(GPUState_GetRenderState(RS_SRCBLEND), p.source) << p.kind;
             EXPECT_EQ(GPUState_GetRenderState(RS_SRCBLENDALPHA), p.source) << p.kind;
             EXPECT_EQ(GPUState_GetRenderState(RS_DESTBLEND), p.destination) << p.kind;
             EXPECT_EQ(GPUState_GetRenderState(RS_DESTBLENDALPHA), p.destination) << p.kind;
         }
     }},
    {"the debugger's dump writes render ids 1 to 35",
     [](RecordingGpuState&, ConsoleCapture&) {
         // Value 1000 + id makes a shifted dump visible: the first word must be 1001, from id 1,
         // and the 35 words end at byte 140.
         for (int32_t id = 0; id < kRenderStateCount; ++id) GPUState_SetRenderState(id, 1000 + id);
         IBuffer buffer(4, BUFFER_GROW, 1);
         EXPECT_EQ(GPUState_WriteRenderStates(&buffer), 35);
         ASSERT_EQ(buffer.position, 35 * 4);
         for (int32_t i = 0; i < 35; ++i) {
             uint32_t value;
             std::memcpy(&value, buffer.data + 4 * i, 4);
             EXPECT_EQ(value, 1001u + i) << i;
         }
     }},
    {"a flush of everything hands every state down, clean ones too",
     [](RecordingGpuState& device, ConsoleCapture&) {
         GPUState_SetRenderState(RS_SPARE0, 5);
         GPUState_FlushAll();
         EXPECT_EQ(device.Take(), DefaultsInFlushOrder(5));
         EXPECT_FALSE(GPUState_AnyDirty());
     }},
    {"interpolation, repeat and lighting write every stage",
     [](RecordingGpuState& device, ConsoleCapture&) {
         GPUState_SetTextureInterpolation(false);
         GPUState_SetTextureRepeat(true);
         GPUState_SetLighting(true);
         EXPECT_FALSE(GR_GetTextureInterpolation());
         EXPECT_TRUE(GR_GetTextureRepeat());
         GPUState_Flush();
         // The flush goes by slot and not by call: lighting is set last but comes first, followed
         // by four sampler states for each of the 8 stages, 33 entries in all.
         std::vector<Handed> expected{{-1, RS_LIGHTINGENABLE, 1}};
         for (int32_t stage = 0; stage < kSamplerStages; ++stage) {
             expected.push_back({stage, SS_MAGFILTER, 0});
             expected.push_back({stage, SS_MINFILTER, 0});
             expected.push_back({stage, SS_ADDRESSU, 0});
             expected.push_back({stage, SS_ADDRESSV, 0});
         }
         EXPECT_EQ(device.Take(), expected);
         GPUState_SetTextureInterpolation(true);
         EXPECT_TRUE(GR_GetTextureInterpolation());
     }},
    {"a reset leaves the stack as it was",
     [](RecordingGpuState&, ConsoleCapture&) {
         GPUState_SetRenderState(RS_FILLMODE, 1);
         GPUState_Push();
         GPUState_Push();
         GPUState_Reset();
         EXPECT_EQ(GPUState_Get().depth, 2);
         // The reset puts the current value back to 3, yet the pop below still finds the 1 saved
         // before it.
         EXPECT_EQ(GPUState_GetRenderState(RS_FILLMODE), 3u);
         GPUState_Pop();
         EXPECT_EQ(GPUState_GetRenderState(RS_FILLMODE), 1u);
     }},
};

TEST(GpuState, EdgeCases) {
    for (const EdgeCase& edge : kEdgeCases) {
        SCOPED_TRACE(edge.name);
        // Made anew for each case and before the reset, so that the flush below goes to this
        // recording and nothing carries over from the last case.
        RecordingGpuState device;
        ConsoleCapture consoles;
        GraphicsState_Reset();
        // A reset leaves the states dirty. Flushing makes the defaults the applied values, without
        // which the checks for a clean state would fail from the start.
        GPUState_Flush();
        device.Take();
        // A failed ASSERT inside a case returns from its lambda only, so the steps below still run
        // and the next case starts properly.
        edge.run(device, consoles);
        // Ends a batch the case left open while its recording still exists.
        GR_FlushBatch();
        VertexBatch_Reset();
    }
    GraphicsState_Reset();
}

} // namespace
