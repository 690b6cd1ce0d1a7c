#pragma once

#include <cstdint>

// Every asynchronous result reaches scripts as a ds_map. Producers on any thread build one with
// `CreateDsMap` and hand its index on; the map is private to them until the call returns and
// complete from then on.

// A new map of `count` entries, each three arguments: a key text, a real, and a text or null (the
// value is the text when one is given, else the real). The keys are strings; of two equal keys the
// first wins. Answers the map's index (never -1 while memory lasts); a count of 0 or less gives an
// empty map.
int32_t CreateDsMap(int32_t count, ...);

// One pair added to an existing map by index with `CDS_Map::Add`: false, adding nothing, for a
// null key, an index outside the pool or a free slot; true otherwise (also when the key was there
// and kept its value). The slot is read under "DsMutex"; callers off the game thread's step hold
// "DsMutex" around the whole call.
bool DsMap_TryAddReal(int32_t index, const char* key, double value);
bool DsMap_TryAddBool(int32_t index, const char* key, bool value);
bool DsMap_TryAddString(int32_t index, const char* key, const char* value);
bool DsMap_TryAddPtr(int32_t index, const char* key, void* value);
