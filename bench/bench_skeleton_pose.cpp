// Skeleton states in a step: 1,000 instances of one 32-bone skeleton sprite (a chain, each bone
// keyed by a rotate timeline over one second, a bounding box on the root), each posed once by the
// step at its next frame and asked twice more in the same step without a change (an image_index
// read, `CInstance::GetImageIndex`, and a bounding-box query, which poses again with the same
// values and reads the box). Beside it, in the same run, a plain loop posing each instance once.
// The counter "ratio" is the step's time over the plain loop's (goal at most 1.1x: repeated
// queries in a step cost one pose). One item is one instance's step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/skeleton/bounds.h"
#include "assets/skeleton/skeleton_payload.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "bench_main.h"
#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "objects/skeleton/skeleton_instance.h"
#include "script/gc/collector.h"

namespace {

constexpr int32_t kBones = 32;
constexpr int32_t kInstances = 1000;

std::string ChainSkeleton() {
    std::string bones = "{\"name\": \"b0\"}";
    std::string timelines;
    for (int32_t i = 1; i < kBones; ++i) {
        bones += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) +
                 "\", \"x\": 4, \"length\": 4}";
    }
    for (int32_t i = 0; i < kBones; ++i) {
        if (i > 0) timelines += ", ";
        timelines += "\"b" + std::to_string(i) + "\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, {\"time\": 0.5, \"angle\": " +
                     std::to_string(5 + i % 7) + "}, {\"time\": 1, \"angle\": 0}]}";
    }
    return "{\"skeleton\": {\"spine\": \"3.8.99\"}, \"bones\": [" + bones +
           "], \"slots\": [{\"name\": \"hit\", \"bone\": \"b0\", \"attachment\": \"box\"}],"
           " \"skins\": [{\"name\": \"default\", \"attachments\": {\"hit\": {\"box\": {\"type\": \"boundingbox\","
           " \"vertexCount\": 4, \"vertices\": [-8, -8, 8, -8, 8, 8, -8, 8]}}}}],"
           " \"animations\": {\"wave\": {\"bones\": {" +
           timelines + "}}}}";
}

const char kAtlas[] = "chain.png\nsize: 4, 4\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n";

// The sprite and its instances, each with its skeleton state.
struct Population {
    int32_t sprite = -1;
    std::vector<CInstance*> instances;

    Population() {
        MemoryManager_EnablePools();
        Sprite_Init();
        sprite = Sprite_AddEmpty();
        CSprite* data = Sprite_Data(sprite);
        data->m_kind = SPRITE_KIND_SKELETON;
        data->m_frameCount = 0x7FFFFFFF;
        const std::string json = ChainSkeleton();
        std::vector<uint8_t> text(json.begin(), json.end()), atlas(kAtlas, kAtlas + std::strlen(kAtlas));
        SkeletonText_Scramble(text.data(), text.size());
        SkeletonText_Scramble(atlas.data(), atlas.size());
        data->m_skeleton = new CSkeletonSprite();
        if (!data->m_skeleton->LoadPages(text.data(), static_cast<int32_t>(text.size()), atlas.data(),
                                         static_cast<int32_t>(atlas.size()), {}))
            std::abort();
        for (int32_t i = 0; i < kInstances; ++i) {
            auto* instance = new CInstance(static_cast<float>(i % 40) * 20, static_cast<float>(i / 40) * 20,
                                           100001 + i, -1, false);
            instance->SetSpriteIndex(sprite);
            instance->ImageIndex() = static_cast<float>(i % 30);
            if (instance->GetSkeletonInstance() == nullptr) std::abort();
            instances.push_back(instance);
        }
    }
    ~Population() {
        for (CInstance* instance : instances) GC_FreeObject(instance, false);
        Sprite_Free();
    }
};

// The step's pose of one instance at its image index.
void StepPose(CInstance* instance, const CSprite* sprite) {
    instance->ImageIndex() += 1.0f;
    instance->m_skeleton->Pose(instance->ImageIndex(), instance->i_x, instance->i_y, instance->i_imagescalex,
                               instance->i_imagescaley, instance->i_imageangle, nullptr, sprite);
}

double StepSeconds(Population& population, bool withQueries) {
    const CSprite* sprite = Sprite_Data(population.sprite);
    const auto start = std::chrono::steady_clock::now();
    for (CInstance* instance : population.instances) {
        StepPose(instance, sprite);
        if (!withQueries) continue;
        benchmark::DoNotOptimize(instance->GetImageIndex());
        CSkeletonInstance* state = instance->GetSkeletonInstance();
        state->Pose(instance->ImageIndex(), instance->i_x, instance->i_y, instance->i_imagescalex,
                    instance->i_imagescaley, instance->i_imageangle, nullptr, sprite);
        benchmark::DoNotOptimize(state->Bounds()->minX);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Steps alternate between the two loops so that both meet the same machine; the timed figure is
// the step with its queries, the ratio is over the plain loop's time in the same iterations.
void PoseStep(benchmark::State& state) {
    Population population;
    double withQueries = 0, plain = 0;
    for (auto _ : state) {
        const double step = StepSeconds(population, true);
        state.SetIterationTime(step);
        withQueries += step;
        state.PauseTiming();
        plain += StepSeconds(population, false);
        state.ResumeTiming();
    }
    state.counters["ratio"] = plain > 0 ? withQueries / plain : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInstances);
}

void PlainPose(benchmark::State& state) {
    Population population;
    for (auto _ : state) state.SetIterationTime(StepSeconds(population, false));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInstances);
}

} // namespace

BENCHMARK(PoseStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPose)->UseManualTime()->Unit(benchmark::kMicrosecond);

KESTLE_BENCHMARK_MAIN()
