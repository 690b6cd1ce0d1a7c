// The skeletal-animation runtime: a chain of 16, 64 and 256 bones, each with a rotate and a
// translate timeline of five linear keys, posed by applying the animation and computing the
// world transforms (one item is one pose), beside a plain loop that finds the same keys,
// interpolates them the same way and composes the same 2 x 3 matrices parent to child (goal: at
// most 1.5x). Then the read of the 256-bone skeleton's JSON into skeleton data, beside json-c's
// parse of the same text alone (a figure).
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "assets/skeleton/animation.h"
#include "assets/skeleton/skeleton.h"
#include "assets/skeleton/skeleton_json.h"
#include "bench_main.h"
#include "foundation/memory/memory_manager.h"

namespace {

// Both sides pose from these five times. They must stay ascending, because PlainPoseOnce finds its
// key with a binary search.
constexpr float kKeyTimes[] = {0, 0.25f, 0.5f, 0.75f, 1};

// Angles run from -45 to 44. Bone 1, key 2 gives (37 + 106) % 90 - 45 = 8. Neighbouring keys of a
// bone differ by +53 or -37, so the shorter way round is always the direct one.
float RotateKey(int bone, int key) { return static_cast<float>((bone * 37 + key * 53) % 90) - 45; }
float TranslateKey(int bone, int key, int axis) { return static_cast<float>((bone * 11 + key * 7 + axis * 5) % 9) - 4; }

// The setup pose written here must match the arrays PlainPose fills: rotation i % 7 and x 10, with
// the root left at zero for both. If one changes without the other, the two loops pose different
// chains.
std::string ChainJson(int bones) {
    std::string json = R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "b0", "length": 10})";
    for (int i = 1; i < bones; ++i) {
        json += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) +
                "\", \"length\": 10, \"x\": 10, \"rotation\": " + std::to_string(i % 7) + "}";
    }
    json += R"(], "animations": {"move": {"bones": {)";
    for (int i = 0; i < bones; ++i) {
        json += (i ? ", " : "") + std::string("\"b") + std::to_string(i) + "\": {\"rotate\": [";
        for (int k = 0; k < 5; ++k) {
            // The std::string in the middle makes the + a concatenation; two bare literals would
            // be two pointers, which cannot be added.
            json += (k ? ", " : "") + std::string("{\"time\": ") + std::to_string(kKeyTimes[k]) +
                    ", \"angle\": " + std::to_string(RotateKey(i, k)) + "}";
        }
        json += "], \"translate\": [";
        for (int k = 0; k < 5; ++k) {
            json += (k ? ", " : "") + std::string("{\"time\": ") + std::to_string(kKeyTimes[k]) +
                    ", \"x\": " + std::to_string(TranslateKey(i, k, 0)) + ", \"y\": " + std::to_string(TranslateKey(i, k, 1)) + "}";
        }
        json += "]}";
    }
    json += "}}}}";
    return json;
}

// The reader lives only for this call, while the returned data outlives it and is the caller's to
// dispose.
SkSkeletonData* ReadChain(const std::string& json) {
    SkSkeletonJson* reader = SkSkeletonJson_Create(nullptr);
    SkSkeletonData* data = SkSkeletonJson_ReadData(reader, json.data(), json.size());
    SkSkeletonJson_Dispose(reader);
    return data;
}

// Times that walk the animation in an order unrelated to its keys.
std::vector<float> Times() {
    std::vector<float> times;
    // The product wraps modulo 2^32, which is well defined for unsigned, and the remainder keeps
    // each time in [0, 1). For i = 1 the remainder is 8962, a time of about 0.896; for i = 2 it is
    // 4993, about 0.499.
    for (int i = 0; i < 1024; ++i) times.push_back(static_cast<float>((i * 2654435761u) % 10007u) / 10007.0f);
    return times;
}

void RuntimePose(benchmark::State& state) {
    MemoryManager_EnablePools();
    const int bones = static_cast<int>(state.range(0));
    SkSkeletonData* data = ReadChain(ChainJson(bones));
    SkSkeleton* skeleton = SkSkeleton_Create(data);
    const SkAnimation* animation = data->animations[0];
    const std::vector<float> times = Times();
    size_t i = 0;
    for (auto _ : state) {
        // The mask cycles through the 1024 times without a division, and works only while that
        // count is a power of two.
        SkAnimation_Apply(animation, skeleton, times[i++ & 1023], 1, false);
        SkSkeleton_UpdateWorldTransform(skeleton);
        benchmark::DoNotOptimize(skeleton->bones.back()->worldX);
    }
    state.SetItemsProcessed(state.iterations());
    // The skeleton was created from the data, so it goes first.
    SkSkeleton_Dispose(skeleton);
    SkSkeletonData_Dispose(data);
}


// Brings an angle into (-180, 180], so that interpolation turns the shorter way: 270 becomes -90,
// and -180 becomes 180. fmod keeps the sign, so one correction by 360 is enough.
float WrapDegrees(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180.0f) degrees -= 360.0f;
    else if (degrees <= -180.0f) degrees += 360.0f;
    return degrees;
}

// One pose of the plain loop (out of line, so that an instruction count sees each pose).
__attribute__((noinline)) void PlainPoseOnce(float time, int bones, const float* setupRotation, const float* setupX,
                                             const float* rotate, const float* tx, const float* ty, float* world) {
    const float deg = 3.14159265358979323846f / 180.0f;
    // upper_bound finds the first key later than time, and one back is the key in force. Time 0.3
    // gives key 1, next 2 and percent 0.05 / 0.25 = 0.2. A time below 0 would give key -1 and read
    // before the arrays.
    const int key = static_cast<int>(std::upper_bound(std::begin(kKeyTimes), std::end(kKeyTimes), time) - std::begin(kKeyTimes)) - 1;
    const float percent = key < 4 ? (time - kKeyTimes[key]) / (kKeyTimes[key + 1] - kKeyTimes[key]) : 0;
    // At or past the last key, next stays at 4 and percent is 0, so the last key's value holds.
    const int next = std::min(key + 1, 4);
    for (int b = 0; b < bones; ++b) {
        const float* r = &rotate[b * 5];
        // Key values are offsets added to the setup pose, not replacements for it.
        const float rotation = setupRotation[b] + r[key] + WrapDegrees(r[next] - r[key]) * percent;
        const float x = setupX[b] + tx[b * 5 + key] + (tx[b * 5 + next] - tx[b * 5 + key]) * percent;
        const float y = ty[b * 5 + key] + (ty[b * 5 + next] - ty[b * 5 + key]) * percent;
        const float c = std::cos(rotation * deg), s = std::sin(rotation * deg);
        // Six floats a bone: the 2 x 2 part row by row, then the translation.
        float* w = &world[b * 6];
        if (b == 0) {
            w[0] = c, w[1] = -s, w[2] = s, w[3] = c, w[4] = x, w[5] = y;
        } else {
            // The parent is always the bone before, and its matrix was written in the previous
            // pass, so bones must be visited in ascending order.
            const float* p = &world[(b - 1) * 6];
            w[0] = p[0] * c + p[1] * s;
            w[1] = -p[0] * s + p[1] * c;
            w[2] = p[2] * c + p[3] * s;
            w[3] = -p[2] * s + p[3] * c;
            // The parent's matrix turns the local offset, then its own translation is added.
            w[4] = p[0] * x + p[1] * y + p[4];
            w[5] = p[2] * x + p[3] * y + p[5];
        }
    }
}

// The same keys interpolated and the same matrices composed, from plain arrays.
void PlainPose(benchmark::State& state) {
    const int bones = static_cast<int>(state.range(0));
    std::vector<float> setupRotation(bones), setupX(bones), rotate(bones * 5), tx(bones * 5), ty(bones * 5);
    for (int b = 0; b < bones; ++b) {
        setupRotation[b] = static_cast<float>(b % 7);
        setupX[b] = b ? 10.0f : 0.0f;
        for (int k = 0; k < 5; ++k) {
            rotate[b * 5 + k] = RotateKey(b, k);
            tx[b * 5 + k] = TranslateKey(b, k, 0);
            ty[b * 5 + k] = TranslateKey(b, k, 1);
        }
    }
    std::vector<float> world(bones * 6);
    const std::vector<float> times = Times();
    size_t i = 0;
    for (auto _ : state) {
        PlainPoseOnce(times[i++ & 1023], bones, setupRotation.data(), setupX.data(), rotate.data(), tx.data(), ty.data(), world.data());
        // The last bone depends on every bone before it through the chain.
        benchmark::DoNotOptimize(world.back());
    }
    state.SetItemsProcessed(state.iterations());
}

void ReadSkeletonJson(benchmark::State& state) {
    MemoryManager_EnablePools();
    const std::string json = ChainJson(256);
    for (auto _ : state) {
        SkSkeletonData* data = ReadChain(json);
        benchmark::DoNotOptimize(data);
        // Disposal is inside the timed loop, so the figure covers building and freeing the data.
        // ParseJsonAlone likewise frees its tree in each pass.
        SkSkeletonData_Dispose(data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

void ParseJsonAlone(benchmark::State& state) {
    const std::string json = ChainJson(256);
    for (auto _ : state) {
        json_tokener* tokener = json_tokener_new();
        json_object* root = json_tokener_parse_ex(tokener, json.data(), static_cast<int>(json.size()));
        benchmark::DoNotOptimize(root);
        // Drops the only reference to the root, which frees the whole tree; the tokener is
        // released separately.
        json_object_put(root);
        json_tokener_free(tokener);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}

} // namespace

// The same bone counts as PlainPose, so the results pair up row by row.
BENCHMARK(RuntimePose)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(PlainPose)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(ReadSkeletonJson);
BENCHMARK(ParseJsonAlone);
KESTLE_BENCHMARK_MAIN()
