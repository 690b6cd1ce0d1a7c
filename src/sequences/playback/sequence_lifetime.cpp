/*
 * Empties the sequence subsystem by resetting its shared state.
 */
#include "sequences/playback/sequence_lifetime.h"

#include "sequences/sequences_state.h"

void Sequence_FreeAll() { Sequences_ResetState(); }
