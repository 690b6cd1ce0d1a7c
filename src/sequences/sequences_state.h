#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "draw/render_state_snapshot.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/sequence_table.h"
#include "sequences/tracks/track_path.h"

class CKeyframeBase;
class CSequence;
class CSequenceInstance;
class CVObjectBase;
class GCObjectContainer;

// A crossed message or moment key waiting for its delivery, with the element (or sprite) id it
// came from or the sequence instance that crossed it.
struct PendingKeyframe {
    CKeyframeBase* keyframe;
    int32_t id;
    CSequenceInstance* instance;
};

// The sequence subsystem's mutable state, in one record with one reset (`Sequences_ResetState`).
struct SequencesState {
    // The change counter of the whole family: every construction and every change takes its value
    // and advances it. Starts at 1.
    int32_t changeCounter = 1;
    // The next track number: every track takes one, and none is given twice in a package's run.
    int32_t trackCounter = 0;
    CSequenceManager sequences;
    // The sprites' own sequences, outside the table: each a global root, so that it lives as long
    // as the package whose sprite holds it.
    std::vector<CSequence*> spriteSequences;
    CAnimCurveManager curves;
    // The catmull-rom sampler's scratch pairs, shared by every channel: grown, never shrunk.
    std::vector<float> catmullRomScratch;
    // The native classes' prototypes (forgotten with the package, as every native class's is).
    CVObjectBase* curvePrototype = nullptr;
    CVObjectBase* channelPrototype = nullptr;
    CVObjectBase* pointPrototype = nullptr;
    std::array<CVObjectBase*, SEQUENCE_CLASS_COUNT> classPrototypes{};
    // What evaluation and drawing have entered, bottom first: the sequence, then each track, keyframe,
    // key and nested sequence on the way down. Its entries are the track path of the current place.
    std::vector<int64_t> stack;
    CTrackPath lookupPath; // the stack's entries for a lookup, kept for its capacity
    // The message and moment keys the last update crossed (emptied as the next update starts), and
    // the sprites' message keys of this step (emptied by the step after their broadcast).
    std::vector<PendingKeyframe> pendingMessages;
    std::vector<PendingKeyframe> pendingMoments;
    std::vector<PendingKeyframe> pendingSpriteMessages;
    // The keyframes and sequence instances of the three lists, held for the collector (a global
    // root while it exists): scripts run between a key's collection and its delivery, and a
    // collection then must not free what the lists still name. Made again as a list empties.
    GCObjectContainer* pendingHeld = nullptr;
    // The clip masks being drawn, innermost last: each holds the nine stencil and alpha-test states
    // in force when it was pushed. Empty outside a sequence's drawing.
    std::vector<RenderStateSnapshot> stencilMasks;
    // Set by a walk of the tracks that met what acts at every step, the head moved or not (an
    // audio or instance track, a sprite with a sequence of its own): such a walk is never skipped.
    bool walkActs = false;
};

extern SequencesState& g_Sequences;

// Everything back to the start: the tables and the sprites' sequences emptied (their objects handed
// to the collector), the track-id map emptied, the counters at their start, the prototypes forgotten. The scratch pairs
// stay.
void Sequences_ResetState();
