#pragma once

#include <cstdint>

#include "rollback/state/state_reuse.h"

class ByteReader;

// Puts a saved state's instance part back into the running game (the reader positioned after the
// frame; `idList` the state's id list: the count, then each saved instance's id in record order,
// `idListBytes` long). Managed instances the state does not hold are destroyed at once without
// their Destroy event, except those waiting for a rollback destruction stamped at the current
// frame or before; each saved instance is read over the live instance of its id (its object kept),
// moved back onto its saved layer, and re-sorted when its depth changed; a saved instance that
// was deactivated since comes back active; one that is gone altogether is made again with its id
// after the runtime error "Trying to resurrect an instance which has been deleted!" (which
// returns only while errors are captured). Instance members that name instances made later in the
// load are filled in at its end.
//
// `reuse` says what of the live arrays, structs and member orders the load may keep (nothing by
// default). False after a runtime error (malformed or cut-short data); what was read up to there
// stays.
bool Rollback_ReadInstances(ByteReader& in, const int32_t* idList, int32_t idListBytes, const StateReuse& reuse = {});
