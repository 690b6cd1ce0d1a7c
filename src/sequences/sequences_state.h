#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sequences/anim_curve_table.h"
#include "sequences/sequence_script_classes.h"
#include "sequences/sequence_table.h"

class CSequence;
class CVObjectBase;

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
};

extern SequencesState& g_Sequences;

// Everything back to the start: the tables and the sprites' sequences emptied (their objects handed
// to the collector), the track-id map emptied, the counters at their start, the prototypes forgotten. The scratch pairs
// stay.
void Sequences_ResetState();
