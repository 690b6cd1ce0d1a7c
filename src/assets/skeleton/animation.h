#pragma once

#include <cstdint>

#include "assets/skeleton/skeleton.h"

// Animations: timelines of keys that set bone, slot and constraint values over time. Bone keys
// are relative to the set-up pose (rotation, translation and shear added, scale multiplied);
// slot colours, attachments, draw orders and constraint values are absolute. Between two keys a
// value follows the earlier key's curve: linear, stepped (the earlier key's value until the
// next) or a cubic Bezier from (0, 0) to (1, 1) through (cx1, cy1) and (cx2, cy2), evaluated
// exactly (x solved for the time, y taken). Rotations go the short way between keys. Before
// its first key a timeline gives the set-up value; after its last, the last key's.
//
// Applying a timeline with alpha a blends: value = current + (keyed - current) a (rotations
// the short way); attachment and draw-order keys are taken whole.

struct SkEvent {
    SkEventData* data = nullptr;
    float time = 0;
    int32_t intValue = 0;
    float floatValue = 0;
    SkString stringValue;
    bool hasString = false; // else the data's string is the event's
    float volume = 1, balance = 0;
};

enum class SkTimelineType : uint8_t {
    Rotate,
    Translate,
    Scale,
    Shear,
    Attachment,
    Color,
    TwoColor,
    Deform,
    Event,
    DrawOrder,
    IkConstraint,
    TransformConstraint,
    PathConstraintPosition,
    PathConstraintSpacing,
    PathConstraintMix
};

enum class SkCurveType : uint8_t { Linear, Stepped, Bezier };

struct SkCurve {
    SkCurveType type = SkCurveType::Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
};

// How far (0..1) a curve has come at fraction x of its time.
float SkCurve_Percent(const SkCurve& curve, float x);

struct SkTimeline {
    SkTimelineType type = SkTimelineType::Rotate;
    int32_t target = 0; // bone, slot or constraint index
    int32_t valuesPerFrame = 1;
    SkVector<float> times;
    SkVector<float> values; // valuesPerFrame per key
    SkVector<SkCurve> curves; // per key, to the next
    // Attachment keys: the name (empty: none). Draw-order keys: the slot indices in draw order
    // (empty: the set-up order). Event keys. Deform keys: the vertices of each key (absolute for
    // an unweighted attachment, offsets per weight for a weighted one).
    SkVector<SkString> names;
    SkVector<char> hasName;
    SkVector<SkVector<int32_t>> drawOrders;
    SkVector<SkEvent*> events;
    SkVertexAttachment* attachment = nullptr;
    SkVector<SkVector<float>> deforms;
};

// A timeline as the apply loop first sees it, one per timeline in the same order. Bone timelines
// keyed at shared times are applied from this record and the animation's flat key arrays alone,
// so a pose walks a few contiguous blocks instead of every timeline's own; the rest go to the
// timeline.
struct SkTrack {
    SkTimelineType type = SkTimelineType::Rotate;
    uint8_t valuesPerFrame = 0;
    int16_t sharedTimes = -1; // index into the animation's shared key times; -1: the timeline's path
    int32_t target = 0;
    uint32_t values = 0; // of its first key, in trackValues
    uint32_t curves = 0; // of its first key, in trackCurves
};

struct SkAnimation {
    SkString name;
    float duration = 0;
    SkVector<SkTimeline*> timelines;
    SkVector<SkVector<float>> sharedTimes; // the distinct key times of its bone timelines
    // Copies of the timelines' hot parts made by SkAnimation_ShareKeyTimes (empty until then:
    // every timeline then takes its own path).
    SkVector<SkTrack> tracks;
    SkVector<float> trackValues;
    SkVector<SkCurveType> trackCurves;
    // The index of the first event timeline (-1: none), found with the tracks: every pose asks
    // for it.
    int32_t eventTimeline = -1;
};

// Lets bone timelines keyed at the same times share one key search per apply (exports mostly
// key a pose's bones together), packs their keys into the animation's flat arrays and notes the
// event timeline. Called
// once the timelines are read (they are not changed after); the number of distinct lists is
// capped, and a timeline past the cap searches its own keys.
void SkAnimation_ShareKeyTimes(SkAnimation* animation);

void SkAnimation_Dispose(SkAnimation* animation);
// True when both timelines drive the same value.
bool SkTimeline_SameProperty(const SkTimeline* left, const SkTimeline* right);
// Applies every timeline at time (seconds into the animation) with alpha; attachment and
// draw-order timelines are skipped when told.
void SkAnimation_Apply(const SkAnimation* animation, SkSkeleton* skeleton, float time, float alpha, bool skipAttachments);
void SkTimeline_Apply(const SkTimeline* timeline, SkSkeleton* skeleton, float time, float alpha);
// Blends the value the timeline drives toward its set-up value by alpha.
void SkTimeline_ApplySetup(const SkTimeline* timeline, SkSkeleton* skeleton, float alpha);
// The first event timeline; null when none.
const SkTimeline* SkAnimation_FindEventTimeline(const SkAnimation* animation);
