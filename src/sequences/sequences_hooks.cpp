/*
 * Hands the objects and assets layers tables and functions through which they reach sequences
 * without including this code.
 */
#include "sequences/sequences_hooks.h"

#include "assets/assets_hooks.h"
#include "objects/objects_hooks.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/playback/sequence_element_playback.h"
#include "sequences/playback/sprite_sequence.h"
#include "sequences/playback/sprite_sequence_animation.h"
#include "sequences/sequence_table.h"

namespace {

// Filled by position, so the order must match the members of SequenceAssetLookups. Static storage
// keeps the address valid after installation.
constexpr SequenceAssetLookups kSequenceLookups = {Sequence_GetName, Sequence_Find, AnimCurve_GetName, AnimCurve_Find, Sequence_IsLoaded};

} // namespace

void Sequences_InstallHooks() {
    ObjectsHooks_SetSequences(&kSequenceLookups);
    ObjectsHooks_SetSequencePlayback(Sequence_PlaybackHooks());
    ObjectsHooks_SetSpriteSequences(Sequence_SpriteAnimationHooks());
    AssetsHooks_SetSpriteSequenceReader(Sequence_LoadSpriteSequence);
}
