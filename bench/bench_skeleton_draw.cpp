// A skeleton posed and drawn into the vertex batch (no device: the batch is emptied after each
// draw), for chains of 16, 64 and 256 bones, each bone showing one region of one atlas page and
// keyed by a rotate timeline. Beside it, in the same run, a plain loop doing the same matrix work:
// each bone's world affine from its parent's and its local rotation and place, then the four
// corners of its region transformed and written as six 24-byte vertices. The counter "ratio" is
// the skeleton's time over the plain loop's (goal at most 2x from 64 bones on). One item is one
// bone drawn. Then the rectangle and sprite-mask tests against a skeleton of 8 bounding boxes, each
// posing the skeleton as a collision query does, missing every box (the whole list scanned) and
// meeting the last one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/skeleton/sk_runtime.h"
#include "assets/skeleton/skeleton_payload.h"
#include "assets/skeleton/skeleton_sprite.h"
#include "assets/sprites/sprite.h"
#include "bench_main.h"
#include "draw/sprites/skeleton_draw.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/vertex_batch.h"
#include "objects/skeleton/skeleton_instance.h"
#include "packbuilder/png_page.h"

namespace {

std::string ChainWithRegions(int32_t bones) {
    std::string list = "{\"name\": \"b0\"}", slots, attachments, timelines;
    for (int32_t i = 1; i < bones; ++i)
        list += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) +
                "\", \"x\": 4, \"length\": 4}";
    for (int32_t i = 0; i < bones; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0) slots += ", ", attachments += ", ", timelines += ", ";
        slots += "{\"name\": \"s" + n + "\", \"bone\": \"b" + n + "\", \"attachment\": \"quad\"}";
        attachments += "\"s" + n + "\": {\"quad\": {\"width\": 4, \"height\": 4}}";
        timelines += "\"b" + n + "\": {\"rotate\": [{\"time\": 0, \"angle\": 0}, {\"time\": 0.5, \"angle\": " +
                     std::to_string(5 + i % 7) + "}, {\"time\": 1, \"angle\": 0}]}";
    }
    return "{\"skeleton\": {\"spine\": \"3.8.99\"}, \"bones\": [" + list + "], \"slots\": [" + slots +
           "], \"skins\": [{\"name\": \"default\", \"attachments\": {" + attachments +
           "}}], \"animations\": {\"wave\": {\"bones\": {" + timelines + "}}}}";
}

const char kQuadAtlas[] = "page.png\nsize: 8, 8\nformat: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n"
                          "quad\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n";

// Loads the skeleton text with the one-region atlas over a white 8x8 page (kept in `png`).
void LoadSkeleton(const std::string& json, CSkeletonSprite* sprite, std::vector<uint8_t>* png) {
    MemoryManager_EnablePools();
    SkeletonSprite_InstallHooks();
    std::string error;
    if (!packbuilder::EncodeSolidPng(8, 8, 0xFFFFFFFFu, true, png, &error)) std::abort();
    std::vector<uint8_t> text(json.begin(), json.end()), atlas(kQuadAtlas, kQuadAtlas + std::strlen(kQuadAtlas));
    SkeletonText_Scramble(text.data(), text.size());
    SkeletonText_Scramble(atlas.data(), atlas.size());
    const SkeletonPageImage page{png->data(), static_cast<uint32_t>(png->size()), 8, 8};
    if (!sprite->LoadPages(text.data(), static_cast<int32_t>(text.size()), atlas.data(),
                           static_cast<int32_t>(atlas.size()), {page}))
        std::abort();
}

struct DrawnSkeleton {
    std::vector<uint8_t> png;
    CSkeletonSprite sprite;
    CSkeletonInstance* state = nullptr;

    explicit DrawnSkeleton(int32_t bones) {
        LoadSkeleton(ChainWithRegions(bones), &sprite, &png);
        state = new CSkeletonInstance(&sprite);
        if (state->Skeleton() == nullptr) std::abort();
        // Every bone's region reaches the batch, all in one reservation.
        GR_FlushBatch();
        VertexBatch_ResetCounters();
        state->Pose(0, 100, 100, 1, 1, 0, nullptr, nullptr);
        SkeletonDraw_Skeleton(sprite, state->Skeleton(), 0xFFFFFF, 1.0f);
        if (VertexBatch_Figures().reservations != 1 || VertexBatch_Pending().count != 6 * bones) std::abort();
        GR_FlushBatch();
    }
    ~DrawnSkeleton() {
        delete state;
        sprite.Free();
        GR_FlushBatch();
    }
};

// The plain loop's bones: local rotation (degrees) and place, the world affine.
struct PlainBone {
    int32_t parent;
    float x, y, rotation;
    float a, b, c, d, wx, wy;
};

double SkeletonSeconds(DrawnSkeleton& drawn, float frame) {
    const auto start = std::chrono::steady_clock::now();
    drawn.state->Pose(frame, 100, 100, 1, 1, 0, nullptr, nullptr);
    SkeletonDraw_Skeleton(drawn.sprite, drawn.state->Skeleton(), 0xFFFFFF, 1.0f);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    GR_FlushBatch();
    return seconds;
}

double PlainSeconds(std::vector<PlainBone>& bones, std::vector<TexturedVertex>& out, float frame) {
    const auto start = std::chrono::steady_clock::now();
    const float angle = std::fmod(frame, 30.0f) / 30.0f;
    for (size_t i = 0; i < bones.size(); ++i) {
        PlainBone& bone = bones[i];
        const float radians = (bone.rotation + angle * static_cast<float>(5 + i % 7)) * 0.017453292f;
        const float la = std::cos(radians), lc = std::sin(radians), lb = -lc, ld = la;
        if (bone.parent < 0) {
            bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld, bone.wx = 100 + bone.x, bone.wy = 100 + bone.y;
        } else {
            const PlainBone& p = bones[static_cast<size_t>(bone.parent)];
            bone.wx = p.a * bone.x + p.b * bone.y + p.wx;
            bone.wy = p.c * bone.x + p.d * bone.y + p.wy;
            bone.a = p.a * la + p.b * lc, bone.b = p.a * lb + p.b * ld;
            bone.c = p.c * la + p.d * lc, bone.d = p.c * lb + p.d * ld;
        }
        const float corners[4][2] = {{-2, -2}, {-2, 2}, {2, 2}, {2, -2}};
        float world[4][2];
        for (int k = 0; k < 4; ++k) {
            world[k][0] = bone.a * corners[k][0] + bone.b * corners[k][1] + bone.wx;
            world[k][1] = bone.c * corners[k][0] + bone.d * corners[k][1] + bone.wy;
        }
        static constexpr int order[6] = {0, 1, 2, 2, 3, 0};
        TexturedVertex* v = &out[i * 6];
        for (int k = 0; k < 6; ++k) v[k] = {0.0f, 0.0f, 0xFFFFFFFFu, world[order[k]][0], world[order[k]][1], 0.0f};
    }
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Draws alternate with the plain loop so that both meet the same machine.
void PoseAndDraw(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    DrawnSkeleton drawn(count);
    std::vector<PlainBone> bones(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) bones[static_cast<size_t>(i)] = {i - 1, i == 0 ? 0.0f : 4.0f, 0, 0, 1, 0, 0, 1, 0, 0};
    std::vector<TexturedVertex> out(static_cast<size_t>(count) * 6);
    double skeleton = 0, plain = 0;
    float frame = 0;
    for (auto _ : state) {
        frame += 1.0f;
        const double seconds = SkeletonSeconds(drawn, frame);
        state.SetIterationTime(seconds);
        skeleton += seconds;
        state.PauseTiming();
        plain += PlainSeconds(bones, out, frame);
        state.ResumeTiming();
    }
    state.counters["ratio"] = plain > 0 ? skeleton / plain : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}

// A chain of 8 bones 4 apart along x, each holding a 2x2 bounding box around its origin: posed at
// (100, 100) without turning, the boxes are x 99..101, 103..105, ... 127..129 and y 99..101, with
// gaps of 2 between them.
std::string ChainWithBoxes() {
    std::string list = "{\"name\": \"b0\"}", slots, attachments;
    for (int32_t i = 1; i < 8; ++i)
        list += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) +
                "\", \"x\": 4, \"length\": 4}";
    for (int32_t i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0) slots += ", ", attachments += ", ";
        slots += "{\"name\": \"s" + n + "\", \"bone\": \"b" + n + "\", \"attachment\": \"box\"}";
        attachments += "\"s" + n +
                       "\": {\"box\": {\"type\": \"boundingbox\", \"vertexCount\": 4, "
                       "\"vertices\": [-1, -1, 1, -1, 1, 1, -1, 1]}}";
    }
    return "{\"skeleton\": {\"spine\": \"3.8.99\"}, \"bones\": [" + list + "], \"slots\": [" + slots +
           "], \"skins\": [{\"name\": \"default\", \"attachments\": {" + attachments +
           "}}], \"animations\": {\"still\": {}}}";
}

struct BoxedSkeleton {
    std::vector<uint8_t> png;
    CSkeletonSprite sprite;
    CSkeletonInstance* state = nullptr;
    // A solid mask of one frame, 1 wide and 16 high, origin at its top.
    CSprite block;
    std::vector<uint8_t> mask = std::vector<uint8_t>(16, 0x80);

    BoxedSkeleton() {
        LoadSkeleton(ChainWithBoxes(), &sprite, &png);
        state = new CSkeletonInstance(&sprite);
        if (state->Skeleton() == nullptr || state->GetBoundsCount() != 8) std::abort();
        block.m_width = 1;
        block.m_height = 16;
        block.m_frameCount = 1;
        block.m_bbox = SpriteBox{0, 0, 0, 15};
        block.m_packedMasks = mask.data();
        block.m_packedMaskCount = 1;
    }
    ~BoxedSkeleton() {
        delete state;
        sprite.Free();
    }
};

// Arg 0: a thin rectangle (then the block) standing in the gap between the first two boxes, inside
// the boxes' span but meeting none, so every box is tested; arg 1: the same at x 128, meeting the
// last box only.
void CollideRectangle(benchmark::State& state) {
    BoxedSkeleton boxed;
    const bool meet = state.range(0) == 1;
    const float left = meet ? 128 : 102;
    const auto collide = [&] { return boxed.state->CollidesWithRectangle(0, 100, 100, 1, 1, 0, left, 92, left + 0.5f, 107); };
    for (auto _ : state) benchmark::DoNotOptimize(collide());
    if (collide() != meet) std::abort();
}

void CollideSprite(benchmark::State& state) {
    BoxedSkeleton boxed;
    const bool meet = state.range(0) == 1;
    const float left = meet ? 128 : 102;
    const auto collide = [&] {
        return boxed.state->CollidesWithSprite(0, 100, 100, 1, 1, 0, &boxed.block, left, 92, left, 107, 0, left, 92,
                                               1, 1, 0);
    };
    for (auto _ : state) benchmark::DoNotOptimize(collide());
    if (collide() != meet) std::abort();
}

} // namespace

BENCHMARK(PoseAndDraw)->Arg(16)->Arg(64)->Arg(256)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(CollideRectangle)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(CollideSprite)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

KESTLE_BENCHMARK_MAIN()
