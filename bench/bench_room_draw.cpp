// The draw passes of one frame over a room of 200 layers holding 5,000 instances of a sprite, one of
// which (an instance of its own object) defines Draw GUI, on the null device: the Draw pass over
// every layer, then the seven instance-event passes (pre-draw with its clear, draw begin and end,
// post-draw, GUI begin, GUI and GUI end). While no layer script has run, the event passes serve the
// lone GUI instance through its own layer; once one has, they walk every layer and instance. Both
// are timed as whole frames and as the GUI pass alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench_main.h"
#include "bench_package.h"
#include "draw/room_draw/layer_draw.h"
#include "graphics/device/graphics_device.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "platform/gpu/graphics_device_layer.h"
#include "platform/window/window_layer.h"
#include "rooms/layers/layer_scripts.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "system/window/main_window.h"

namespace {

constexpr int32_t kLayers = 200;
constexpr int32_t kInstances = 5000;
constexpr int32_t kSize = 640;
constexpr float kView[4] = {0, 0, kSize, kSize};

const char* const kSource = "code gui {\n exit\n}\n"
                            "object obj_many {\n}\n"
                            "object obj_gui {\n event 8 64 gui\n}\n"
                            "tpag {\n entry box page 0 source 0 0 2 2\n}\n"
                            "texture_groups {\n group \"Default\" pages 0 sprites 0 fonts\n}\n"
                            "textures {\n page raw 2 2 pixels ffffffff ffffffff ffffffff ffffffff\n}\n"
                            "sprite spr_box {\n size 2 2\n origin 1 1\n bbox 0 0 1 1\n frames box\n}\n";

// The package, the null device and the room, made once for the whole program.
void MakeRoom() {
    static bool made = false;
    if (made) return;
    made = true;
    Bench_LoadPackage(kSource, "bench_room_draw");
    Object_BuildEventLists();
    WindowLayer_Install(&NullWindowLayer);
    WindowState_Reset();
    GraphicsDeviceLayer_Install(&NullGraphicsDeviceLayer);
    if (!Window_Create(kSize, kSize) || !GR_D3D_Init(kSize, kSize, 0)) {
        std::fprintf(stderr, "bench_room_draw: the null device does not open\n");
        std::abort();
    }
    Room_SetCurrent(new CRoom());
    CLayer* layers[kLayers];
    for (int32_t i = 0; i < kLayers; ++i) layers[i] = Layer_CreateAtDepth(Room_Current(), 1000 - 10 * i);
    for (int32_t i = 0; i < kInstances; ++i) {
        const float x = static_cast<float>((i * 37) % kSize), y = static_cast<float>((i * 91) % kSize);
        auto* instance = new CInstance(x, y, 100001 + i, i == kInstances / 2 ? 1 : 0, true);
        instance->m_instanceFlags |= INSTANCE_VISIBLE;
        instance->i_spriteindex = 0;
        Room_Current()->AddInstance(instance);
        Layer_AddInstance(Room_Current(), layers[i % kLayers], instance);
    }
}

void EventPasses() {
    Room_DrawLayerEventWithClear(kView, 8, 76, true);
    for (int subtype : {72, 73, 77, 74, 64, 75}) Room_DrawLayerEvent(kView, 8, subtype);
}

// Whether a layer script has run: the event passes' full walk.
void SetWalk(bool full) {
    if (full)
        Layer_MakeScriptInstance();
    else
        Layer_FreeScriptInstance();
}

void Frame(benchmark::State& state) {
    MakeRoom();
    SetWalk(state.range(0) != 0);
    for (auto _ : state) {
        Room_DrawLayers(kView);
        EventPasses();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
    state.SetLabel(state.range(0) != 0 ? "full walk" : "fast path");
}

void GuiPass(benchmark::State& state) {
    MakeRoom();
    SetWalk(state.range(0) != 0);
    for (auto _ : state) Room_DrawLayerEvent(kView, 8, 64);
    state.SetLabel(state.range(0) != 0 ? "full walk" : "fast path");
}

void EventPassesOnly(benchmark::State& state) {
    MakeRoom();
    SetWalk(state.range(0) != 0);
    for (auto _ : state) EventPasses();
    state.SetLabel(state.range(0) != 0 ? "full walk" : "fast path");
}

} // namespace

BENCHMARK(Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(EventPassesOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(GuiPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

KESTLE_BENCHMARK_MAIN()
