// The sequences' step: Sequence_UpdateAll over 100 sequence elements of one sequence of 20 tracks
// (18 graphic tracks of 100 keys, each with position, rotation, colour and image-speed channels of
// 100 keys, and 2 sequence tracks nesting a small sequence), so 2,000 tracks move a step; beside it
// a plain loop in the same program that does the same work on flat arrays: for each track the
// active-key search, the search and interpolation of its eight channels, the image speed's integral
// since the key began, and the matrix build. One
// item is one track evaluated. The paused case pauses every instance; the unchanged case plays at
// speed 0, so that no head moves and no parameter is evaluated again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "bench_main.h"
#include "foundation/matrix.h"
#include "foundation/memory/memory_manager.h"
#include "rooms/layers/layer.h"
#include "rooms/layers/layer_pools.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "sequences/playback/sequence_instance.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/playback/sequence_playback.h"
#include "sequences/sequence.h"
#include "sequences/sequences_state.h"
#include "sequences/tracks/sequence_track.h"

namespace {

constexpr int kElements = 100;
constexpr int kTracks = 20;
constexpr int kKeys = 100;
constexpr float kLength = 1000;

CSequenceRealTrack* Channels(int32_t parameter, int channels, bool colour) {
    CSequenceParameterTrack* track = nullptr;
    if (colour) {
        auto* c = static_cast<CSequenceColorTrack*>(Track_Create(TRACK_TYPE_COLOUR));
        c->m_interpolation = 1;
        for (int k = 0; k < kKeys; ++k) {
            auto* key = new CColorTrackKey();
            key->m_channel = 0;
            key->m_colour = 0xFF000000u | static_cast<uint32_t>(k * 2654435761u & 0xFFFFFFu);
            c->EnsureKeyframes()->AddKeyframe(static_cast<float>(k * 10), 5, false, false, key);
        }
        track = c;
    } else {
        auto* r = static_cast<CSequenceRealTrack*>(Track_Create(TRACK_TYPE_REAL));
        r->m_interpolation = 1;
        for (int k = 0; k < kKeys; ++k) {
            std::map<int32_t, CRealTrackKey*> keys;
            for (int c = 0; c < channels; ++c) {
                auto* key = new CRealTrackKey();
                key->m_channel = c;
                key->m_value = static_cast<float>((k * 37 + c * 11) % 50);
                keys[c] = key;
            }
            r->EnsureKeyframes()->AddKeyframe(static_cast<float>(k * 10), 5, false, false, keys);
        }
        track = r;
    }
    track->m_subType = parameter;
    return static_cast<CSequenceRealTrack*>(track);
}

CSequence* BuildSequence() {
    CSequence* nested = g_Sequences.sequences.CreateSequence();
    nested->m_length = 50;
    nested->m_loopmode = SEQUENCE_LOOP;
    nested->m_playbackSpeedType = 1;
    nested->m_playbackSpeed = 1;
    nested->AddTrack(Track_Create(TRACK_TYPE_GROUP));
    CSequence* sequence = g_Sequences.sequences.CreateSequence();
    sequence->m_length = kLength;
    sequence->m_loopmode = SEQUENCE_LOOP;
    sequence->m_playbackSpeedType = 1;
    sequence->m_playbackSpeed = 1;
    for (int t = 0; t < kTracks; ++t) {
        if (t < 2) {
            auto* track = static_cast<CSequenceSequenceTrack*>(Track_Create(TRACK_TYPE_SEQUENCE));
            for (int k = 0; k < kKeys; ++k) {
                auto* key = new CSequenceTrackKey();
                key->m_channel = 0;
                key->m_sequence = nested->m_id;
                track->EnsureKeyframes()->AddKeyframe(static_cast<float>(k * 10), 10, false, false, key);
            }
            sequence->AddTrack(track);
            continue;
        }
        auto* track = static_cast<CSequenceGraphicTrack*>(Track_Create(TRACK_TYPE_GRAPHIC));
        for (int k = 0; k < kKeys; ++k) {
            auto* key = new CGraphicTrackKey();
            key->m_channel = 0;
            track->EnsureKeyframes()->AddKeyframe(static_cast<float>(k * 10), 10, false, false, key);
        }
        track->AddSubTrack(Channels(TRACK_PARAM_POSITION, 2, false));
        track->AddSubTrack(Channels(TRACK_PARAM_ROTATION, 1, false));
        track->AddSubTrack(Channels(TRACK_PARAM_BLEND_MULTIPLY, 1, true));
        track->AddSubTrack(Channels(TRACK_PARAM_IMAGE_SPEED, 1, false));
        sequence->AddTrack(track);
    }
    return sequence;
}

struct Scene {
    CRoom* room;
    std::vector<CSequenceInstance*> instances;
};

// Out of line, so that a profile of the measured steps can leave the set-up out
// (--toggle-collect on both the benchmark and this).
[[gnu::noinline]] Scene BuildScene(float speed, bool paused) {
    MemoryManager_EnablePools();
    Sequence_FreeAll();
    Layer_ResetState();
    Scene scene{new CRoom(), {}};
    CLayer* layer = Layer_Create(scene.room, 0, "seq");
    CSequence* sequence = BuildSequence();
    sequence->m_playbackSpeed = speed;
    for (int e = 0; e < kElements; ++e) {
        CSequenceInstance* instance = g_Sequences.sequences.CreateInstance();
        instance->m_sequence = sequence->m_id;
        instance->m_headPosition = static_cast<float>(e * 7);
        CLayerSequenceElement* element = Layer_NewSequenceElement();
        element->m_sequenceIndex = sequence->m_id;
        element->m_instanceId = instance->m_id;
        element->m_x = static_cast<float>(e);
        Layer_AddElement(scene.room, layer, element, true);
        scene.instances.push_back(instance);
    }
    // The first steps make the nodes (the nested sequences' once the heads have moved); the
    // measured ones keep them.
    Sequence_UpdateAll(&g_Sequences.sequences, scene.room);
    Sequence_UpdateAll(&g_Sequences.sequences, scene.room);
    if (paused)
        for (CSequenceInstance* instance : scene.instances) instance->Pause();
    return scene;
}

void UpdateAll(benchmark::State& state) {
    const bool paused = state.range(0) == 1;
    const float speed = state.range(0) == 2 ? 0.0f : 1.0f;
    Scene scene = BuildScene(speed, paused);
    for (auto _ : state) Sequence_UpdateAll(&g_Sequences.sequences, scene.room);
    state.SetItemsProcessed(state.iterations() * kElements * kTracks);
    state.SetLabel(paused ? "paused" : speed == 0.0f ? "unchanged" : "moving");
}

// The same work on flat arrays: keys and points as plain sorted frames and values.
struct FlatChannel {
    std::vector<float> x, value;
};
// Position (2), rotation, colour (4) and image speed: the channels one graphic track evaluates.
constexpr int kChannels = 8;
struct FlatTrack {
    std::vector<float> keyFrame, keyLength;
    FlatChannel channels[kChannels];
};

// The area under a channel from `from` to `to`, over the segments between.
float Integrate(const FlatChannel& c, float from, float to) {
    float total = 0;
    size_t i = static_cast<size_t>(std::upper_bound(c.x.begin(), c.x.end(), from) - c.x.begin());
    i = i == 0 ? 0 : i - 1;
    for (; i + 1 < c.x.size() && c.x[i] < to; ++i) {
        const float a = std::max(from, c.x[i]), b = std::min(to, c.x[i + 1]);
        if (b > a) total += (b - a) * 0.5f * (c.value[i] + c.value[i + 1]);
    }
    return total;
}

float Interpolate(const FlatChannel& c, float head) {
    if (head <= c.x.front()) return c.value.front();
    if (head >= c.x.back()) return c.value.back();
    const size_t i = static_cast<size_t>(std::upper_bound(c.x.begin(), c.x.end(), head) - c.x.begin()) - 1;
    const float t = (head - c.x[i]) / (c.x[i + 1] - c.x[i]);
    return c.value[i] + t * (c.value[i + 1] - c.value[i]);
}

void PlainLoop(benchmark::State& state) {
    std::vector<FlatTrack> tracks(kTracks);
    for (FlatTrack& track : tracks) {
        for (int k = 0; k < kKeys; ++k) {
            track.keyFrame.push_back(static_cast<float>(k * 10));
            track.keyLength.push_back(10);
            for (int c = 0; c < kChannels; ++c) {
                track.channels[c].x.push_back(static_cast<float>(k * 10));
                track.channels[c].value.push_back(static_cast<float>((k * 37 + c * 11) % 50));
                track.channels[c].x.push_back(static_cast<float>(k * 10 + 5));
                track.channels[c].value.push_back(static_cast<float>((k * 37 + c * 11) % 50));
            }
        }
    }
    std::vector<float> heads(kElements);
    for (int e = 0; e < kElements; ++e) heads[static_cast<size_t>(e)] = static_cast<float>(e * 7);
    std::vector<Matrix44> matrices(kElements * kTracks);
    for (auto _ : state) {
        for (int e = 0; e < kElements; ++e) {
            float& head = heads[static_cast<size_t>(e)];
            head = std::fmod(head + 1.0f, kLength);
            for (int t = 0; t < kTracks; ++t) {
                const FlatTrack& track = tracks[static_cast<size_t>(t)];
                const auto at = std::upper_bound(track.keyFrame.begin(), track.keyFrame.end(), head);
                benchmark::DoNotOptimize(at);
                float v[kChannels];
                for (int c = 0; c < kChannels; ++c) v[c] = Interpolate(track.channels[c], head);
                if (at != track.keyFrame.begin())
                    benchmark::DoNotOptimize(Integrate(track.channels[7], *(at - 1), head));
                Matrix44 rotation;
                Matrix_RotationZ(&rotation, v[2]);
                Matrix44 local = rotation;
                local.m[12] = v[0];
                local.m[13] = v[1];
                Matrix44 root = kMatrixIdentity;
                root.m[12] = static_cast<float>(e);
                Matrix_Multiply(&matrices[static_cast<size_t>(e * kTracks + t)], &local, &root);
            }
        }
        benchmark::DoNotOptimize(matrices.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements * kTracks);
}

} // namespace

BENCHMARK(UpdateAll)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(PlainLoop);
KESTLE_BENCHMARK_MAIN()
