#pragma once

#include <cstdint>

// What native libraries call to fill maps: the adders of the extension interface's table and of
// the hand-over to "RegisterCallbacks" exports. Each runs under "DsMutex" from any thread and
// answers whether the pair was added: false when the key was already there (the first value
// stays), for a null key, or for an index that names no live map (nothing is added then).
bool DsMap_AddReal(int32_t map, const char* key, double value);
bool DsMap_AddString(int32_t map, const char* key, const char* value);
bool DsMap_AddInt64(int32_t map, const char* key, int64_t value);
