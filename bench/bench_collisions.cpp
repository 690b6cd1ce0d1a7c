// The collision tree's share of a collision pass: N boxes of 16 x 16 pixels in a room sized so
// that each box meets about two others, every box moving by up to 4 pixels a step. One pass
// takes each box out under its old rectangle and in under its new one, then searches the tree
// with every box and counts the pairs (each unordered pair once, as the pass does through its
// pass marks). Beside it, the brute-force pass tests every pair of boxes. "pairs" is the number
// found in the last pass (the two run different numbers of steps, so their rooms differ a little).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "foundation/memory_manager.h"
#include "objects/instance_rtree.h"

namespace {

struct Box;
using Tree = RTree<Box*, float, float, 6, 2>;

struct Box {
    float rect[4]; // left, top, right, bottom
    float dx, dy;
    int32_t index;
    int32_t passMark;
};

struct Field {
    std::vector<Box> boxes;
    float side;
    std::mt19937 random{1};

    explicit Field(int64_t count) {
        MemoryManager_EnablePools();
        // 16 x 16 boxes at a density where a box meets about two others.
        side = std::sqrt(static_cast<float>(count) * 16.0f * 16.0f * 2.0f);
        std::uniform_real_distribution<float> place(0.0f, side);
        std::uniform_real_distribution<float> speed(-4.0f, 4.0f);
        boxes.resize(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            const float x = place(random), y = place(random);
            boxes[i] = Box{{x, y, x + 16.0f, y + 16.0f}, speed(random), speed(random), static_cast<int32_t>(i), -1};
        }
    }

    // One step of motion, bouncing off the field's sides.
    void Move(Box& box) {
        if (box.rect[0] + box.dx < 0.0f || box.rect[2] + box.dx > side) box.dx = -box.dx;
        if (box.rect[1] + box.dy < 0.0f || box.rect[3] + box.dy > side) box.dy = -box.dy;
        box.rect[0] += box.dx;
        box.rect[2] += box.dx;
        box.rect[1] += box.dy;
        box.rect[3] += box.dy;
    }
};

struct PassContext {
    Box* self;
    int32_t pass;
    int64_t pairs;
};

bool CountPair(Box* other, void* context) {
    auto* pass = static_cast<PassContext*>(context);
    if (other != pass->self && other->passMark != pass->pass) ++pass->pairs;
    return true;
}

void TreePass(benchmark::State& state) {
    Field field(state.range(0));
    Tree tree(1024);
    for (Box& box : field.boxes) tree.Insert(&box.rect[0], &box.rect[2], &box);
    int32_t pass = 0;
    int64_t pairs = 0;
    for (auto _ : state) {
        for (Box& box : field.boxes) {
            const float old[4] = {box.rect[0], box.rect[1], box.rect[2], box.rect[3]};
            field.Move(box);
            if (tree.Remove(&old[0], &old[2], &box)) {
                const Tree::Rect cover = tree.Cover();
                tree.Remove(cover.min, cover.max, &box);
            }
            tree.Insert(&box.rect[0], &box.rect[2], &box);
        }
        PassContext context{nullptr, pass, 0};
        for (Box& box : field.boxes) {
            context.self = &box;
            tree.Search(&box.rect[0], &box.rect[2], CountPair, &context);
            box.passMark = pass;
        }
        ++pass;
        pairs = context.pairs;
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void BruteForcePass(benchmark::State& state) {
    Field field(state.range(0));
    int64_t pairs = 0;
    for (auto _ : state) {
        for (Box& box : field.boxes) field.Move(box);
        pairs = 0;
        const size_t n = field.boxes.size();
        for (size_t i = 0; i < n; ++i) {
            const float* a = field.boxes[i].rect;
            for (size_t j = i + 1; j < n; ++j) {
                const float* b = field.boxes[j].rect;
                if (!(a[0] > b[2] || b[0] > a[2] || a[1] > b[3] || b[1] > a[3])) ++pairs;
            }
        }
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

} // namespace

BENCHMARK(TreePass)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BruteForcePass)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
