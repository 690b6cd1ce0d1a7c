#pragma once

#include <cstdint>
#include <vector>

#include "sequences/anim_curve_table.h"

class CVObjectBase;

// The sequence subsystem's mutable state, in one record with one reset (`Sequences_ResetState`).
struct SequencesState {
    // The change counter of the whole family: every construction and every change takes its value
    // and advances it. Starts at 1.
    int32_t changeCounter = 1;
    CAnimCurveManager curves;
    // The catmull-rom sampler's scratch pairs, shared by every channel: grown, never shrunk.
    std::vector<float> catmullRomScratch;
    // The native classes' prototypes (forgotten with the package, as every native class's is).
    CVObjectBase* curvePrototype = nullptr;
    CVObjectBase* channelPrototype = nullptr;
    CVObjectBase* pointPrototype = nullptr;
};

extern SequencesState& g_Sequences;

// Everything back to the start: the tables emptied (their objects handed to the collector), the
// counter at 1, the prototypes forgotten. The scratch pairs stay.
void Sequences_ResetState();
