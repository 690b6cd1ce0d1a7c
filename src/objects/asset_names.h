#pragma once

#include <cstdint>

// Assets by name and kind, the kinds of asset_get_type: 0 object, 1 sprite, 2 sound, 3 room,
// 4 background, 5 path, 6 script, 7 font, 8 timeline, 9 tileset, 10 shader, 11 sequence,
// 12 animation curve. Each kind answers once its table exists (the sounds through the table the
// audio floor installs, the sequences and curves through the sequence floor's, objects_hooks.h).
inline constexpr int32_t ASSET_OBJECT = 0;
inline constexpr int32_t ASSET_SPRITE = 1;
inline constexpr int32_t ASSET_SOUND = 2;
inline constexpr int32_t ASSET_ROOM = 3;
inline constexpr int32_t ASSET_BACKGROUND = 4;
inline constexpr int32_t ASSET_PATH = 5;
inline constexpr int32_t ASSET_SCRIPT = 6;
inline constexpr int32_t ASSET_FONT = 7;
inline constexpr int32_t ASSET_TIMELINE = 8;
inline constexpr int32_t ASSET_TILESET = 9;
inline constexpr int32_t ASSET_SHADER = 10;
inline constexpr int32_t ASSET_SEQUENCE = 11;
inline constexpr int32_t ASSET_ANIMCURVE = 12;

// The name of an asset by index and kind (4 and 9 both the background table), or null for a kind
// outside 0 to 12 or an index its table does not hold.
const char* Asset_GetName(int32_t index, int32_t kind);

// The index of the first asset with exactly that name and its kind, trying the tables in this
// order: objects, sprites, sounds, backgrounds (kind 9 in the newer package format, 4 otherwise),
// paths, fonts, timelines, scripts, rooms, shaders, sequences, animation curves. -1 (the kind
// left as it was) when none has it.
int32_t Asset_FindByName(const char* name, int32_t* kind);
