#include "sequences/sequences_hooks.h"

#include "assets/assets_hooks.h"
#include "objects/objects_hooks.h"
#include "sequences/anim_curve_table.h"
#include "sequences/sequence_element_playback.h"
#include "sequences/sequence_table.h"
#include "sequences/sprite_sequence.h"
#include "sequences/sprite_sequence_animation.h"

namespace {

constexpr SequenceAssetLookups kSequenceLookups = {Sequence_GetName, Sequence_Find, AnimCurve_GetName, AnimCurve_Find, Sequence_IsLoaded};

} // namespace

void Sequences_InstallHooks() {
    ObjectsHooks_SetSequences(&kSequenceLookups);
    ObjectsHooks_SetSequencePlayback(Sequence_PlaybackHooks());
    ObjectsHooks_SetSpriteSequences(Sequence_SpriteAnimationHooks());
    AssetsHooks_SetSpriteSequenceReader(Sequence_LoadSpriteSequence);
}
