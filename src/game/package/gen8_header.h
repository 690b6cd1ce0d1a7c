#pragma once

#include <cstdint>

#include "script/package/game_header.h"

// The header chunk (GEN8; GEN7 and GENL carry the same layout and mark an older package
// format). Its first byte says whether the package was built without debugging, its second is
// the header version, which picks this chunk's layout and that of several others. It is read
// twice: by the header scan, for what start-up needs before the window exists, and by the
// chunk walk, for the rest.

// Fixed offsets of the header body (from its first byte).
enum Gen8Offset : uint32_t {
    GEN8_NO_DEBUG = 0,
    GEN8_VERSION = 1,
    GEN8_FILE_NAME = 4,
    GEN8_CONFIG_NAME = 8,
    GEN8_LAST_INSTANCE_ID = 12,
    GEN8_LAST_TILE_ID = 16,
    GEN8_GAME_ID = 20, // five u32
    GEN8_GAME_NAME = 40,
    GEN8_FORMAT_WORD = 44, // version 8 on; below 8 it is the room count
    GEN8_WINDOW_WIDTH = 60,
    GEN8_WINDOW_HEIGHT = 64,
    GEN8_INFO_FLAGS = 68,
    GEN8_WORD_72 = 72,
    GEN8_BYTES_76 = 76, // 16 bytes
    GEN8_ROLLBACK_VALUE = 92,
    GEN8_DISPLAY_NAME = 100, // version 10 on
    GEN8_WORD_104 = 104,     // version 11 on, u64
    GEN8_FEATURE_FLAGS = 112, // version 12 on, u64
    GEN8_WORD_120 = 120,      // version 13 on
    GEN8_DEBUGGER_PORT = 124, // version 14 on
};

// Bytes after the room ids, before the game speed (version 14 on, newer format).
inline constexpr uint32_t GEN8_SPEED_GAP = 40;
// Versions from which the layout is the current one, code entries take their newer layout, and
// the game speed is stored.
inline constexpr uint8_t GEN8_FIRST_CURRENT_LAYOUT = 8;
inline constexpr uint8_t GEN8_FIRST_NEW_CODE = 15;
inline constexpr uint8_t GEN8_FIRST_GAME_SPEED = 14;

// Where the room-order count stands, by header version.
uint32_t Gen8_RoomCountOffset(uint8_t version);

// Whether a header body marks the newer package format: the format word of 2 or more. Headers
// below version 8 keep their room count there, so they are never of the newer format.
bool Gen8_IsNewerFormat(const uint8_t* body, uint32_t length);

// The header scan's part: the fields start-up needs. False (reported) when the body is damaged.
bool Gen8_ReadForStartup(uint8_t* body, uint32_t length);

// The chunk walk's reader.
bool GEN8_Load(uint8_t* body, uint32_t length, uint8_t* image);
