#include "sequences/sequences_hooks.h"

#include "objects/objects_hooks.h"
#include "sequences/anim_curve_table.h"

namespace {

constexpr SequenceAssetLookups kSequenceLookups = {nullptr, nullptr, AnimCurve_GetName, AnimCurve_Find};

} // namespace

void Sequences_InstallHooks() { ObjectsHooks_SetSequences(&kSequenceLookups); }
