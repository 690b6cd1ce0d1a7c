#pragma once

#include <cstdint>
#include <vector>

#include "script/values/value.h"

class CSequenceBaseTrack;

// The checks of a whole "tracks" assignment (index: the one the script wrote): an index, an array
// without element storage or an entry that is not a track is reported, and so is an entry that
// is `owner` itself or one of its parents, which would make the tree a loop. A value that is not
// an array is ignored. True, with the tracks in array order, when the list may be replaced.
bool Property_TakeTrackList(const RValue* value, int32_t index, const CSequenceBaseTrack* owner,
                            std::vector<CSequenceBaseTrack*>* tracks);
