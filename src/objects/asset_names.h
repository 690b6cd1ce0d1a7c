#pragma once

#include <cstdint>

// The name of an asset by index and kind (0 object, 1 sprite, 2 sound, 3 room, 5 path, 6 script,
// 7 font, 8 timeline, 10 shader, 11 sequence, 12 animation curve; 4 and 9 the background table),
// or null for a kind outside 0 to 12 or an index its table does not hold. Each kind answers once
// its table exists; so far the objects, sprites, rooms, backgrounds, scripts and fonts do.
const char* Asset_GetName(int32_t index, int32_t kind);
