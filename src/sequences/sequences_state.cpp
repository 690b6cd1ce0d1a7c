/*
 * Holds the single state object of the sequences behind the g_Sequences reference, and empties it
 * for reuse.
 */
#include "sequences/sequences_state.h"

#include "script/gc/object_container.h"
#include "sequences/sequence.h"

namespace {
SequencesState g_state;
} // namespace

SequencesState& g_Sequences = g_state;

void Sequences_ResetState() {
    g_state.sequences.Clear();
    // The list is the record of which sprite sequences are rooted here, so the roots go before it
    // is cleared.
    for (CSequence* sequence : g_state.spriteSequences) GC_RemoveGlobalRoot(sequence);
    g_state.spriteSequences.clear();
    g_state.curves.Clear();
    g_state.sequences.trackIdMap.Clear();
    g_state.changeCounter = 1;
    g_state.trackCounter = 0;
    // Null slots make the next object of each class start from a fresh prototype.
    g_state.classPrototypes.fill(nullptr);
    g_state.curvePrototype = nullptr;
    g_state.channelPrototype = nullptr;
    g_state.pointPrototype = nullptr;
    g_state.stack.clear();
    g_state.pendingMessages.clear();
    g_state.pendingMoments.clear();
    g_state.pendingSpriteMessages.clear();
    // The holder goes with the roots of the package it was made in.
    if (g_state.pendingHeld != nullptr) GC_RemoveGlobalRoot(g_state.pendingHeld);
    g_state.pendingHeld = nullptr;
    g_state.stencilMasks.clear();
}
