/*
 * Fills g_GameHeader from the header chunk in two passes that share one bounds check. The start-up
 * pass stores the names, flags and run settings; the later pass adds the id counters, room order
 * and game speed, and reads the game ids and window again. The version byte decides which fields
 * exist and where the variable part begins, so both passes check the layout before they read any
 * field.
 */
#include "game/package/gen8_header.h"

#include "foundation/run/run_settings.h"

#include <cstdio>
#include <cstring>

#include "assets/textures/texture_debug.h"
#include "foundation/run/command_line_flags.h"
#include "rooms/room_table.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"

// The count follows the last fixed field, so each added field moves it: version 11 adds a u64 at
// 104, which takes the count from 104 to 112, and version 12 another at 112, which takes it to
// 120.
uint32_t Gen8_RoomCountOffset(uint8_t version) {
    if (version < 8) return 44;
    if (version < 10) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

bool Gen8_IsNewerFormat(const uint8_t* body, uint32_t length) {
    // The length test comes first because it also covers the version byte read after it.
    if (length < GEN8_FORMAT_WORD + 4 || body[GEN8_VERSION] < GEN8_FIRST_CURRENT_LAYOUT) return false;
    return Package_ReadU32(body + GEN8_FORMAT_WORD) >= 2;
}

namespace {

// Every field that either read touches, for the body's version, must lie inside the body.
bool CheckLayout(const uint8_t* body, uint32_t length) {
    if (!Chunk_CheckSize("GEN8", length, 2, "the header version")) return false;
    uint8_t version = body[GEN8_VERSION];
    uint32_t roomCount = Gen8_RoomCountOffset(version);
    char what[64];
    std::snprintf(what, sizeof(what), "a version %u header", version);
    // The fixed fields of a version all lie below its room count, so this one check covers them as
    // well as the count itself.
    if (!Chunk_CheckSize("GEN8", length, roomCount + 4ull, what)) return false;
    uint64_t rooms = Package_ReadU32(body + roomCount);
    // Kept in 64 bits so that a huge room count cannot wrap. For version 14 with 3 rooms the end
    // is 128 + 4 + 12 = 144, and the game speed must then fit in bytes 184 to 187.
    uint64_t end = roomCount + 4ull + 4 * rooms;
    std::snprintf(what, sizeof(what), "a room order of %llu rooms", static_cast<unsigned long long>(rooms));
    if (!Chunk_CheckSize("GEN8", length, end, what)) return false;
    if (version >= GEN8_FIRST_GAME_SPEED && Gen8_IsNewerFormat(body, length)) {
        if (!Chunk_CheckSize("GEN8", length, end + GEN8_SPEED_GAP + 4, "the game speed")) return false;
    }
    return true;
}

void ReadWindow(const uint8_t* body) {
    GameHeader& h = g_GameHeader;
    h.windowWidth = h.windowWidth2 = Package_ReadU32(body + GEN8_WINDOW_WIDTH);
    h.windowHeight = h.windowHeight2 = Package_ReadU32(body + GEN8_WINDOW_HEIGHT);
    h.infoFlags = Package_ReadU32(body + GEN8_INFO_FLAGS);
    // Both passes come through here, so the later one does not bring back the full-screen bit that
    // the command line turned off.
    if (g_CommandLine.inAWindow) h.infoFlags &= ~static_cast<uint32_t>(INFO_FULL_SCREEN);
}

void ReadGameIds(const uint8_t* body) {
    for (int i = 0; i < 5; ++i) g_GameHeader.gameId[i] = Package_ReadU32(body + GEN8_GAME_ID + 4 * i);
}

} // namespace

bool Gen8_ReadForStartup(uint8_t* body, uint32_t length) {
    if (!CheckLayout(body, length)) return false;
    const char* fileName;
    const char* configName;
    const char* gameName;
    const char* displayName = nullptr;
    uint8_t version = body[GEN8_VERSION];
    // All texts are checked before the first field is stored, so a damaged name leaves
    // g_GameHeader untouched.
    if (!Package_CheckText(Package_ReadU32(body + GEN8_FILE_NAME), "the header's file name", &fileName) ||
        !Package_CheckText(Package_ReadU32(body + GEN8_CONFIG_NAME), "the header's configuration name",
                           &configName) ||
        !Package_CheckText(Package_ReadU32(body + GEN8_GAME_NAME), "the header's game name", &gameName)) {
        return false;
    }
    if (version >= 10 && !Package_CheckText(Package_ReadU32(body + GEN8_DISPLAY_NAME),
                                            "the header's display name", &displayName)) {
        return false;
    }

    GameHeader& h = g_GameHeader;
    h.body = body;
    h.length = length;
    h.noDebugFlag = body[GEN8_NO_DEBUG];
    h.headerVersion = version;
    h.fileName = fileName;
    // A name may pass the check and still come back null; the fallbacks keep a null pointer out of
    // the header's strings.
    h.configName = configName != nullptr ? configName : "Default";
    h.gameName = gameName != nullptr ? gameName : "";
    ReadGameIds(body);
    if (displayName != nullptr) h.displayName = displayName;
    if (version >= 11) h.word104 = Package_ReadU64(body + GEN8_WORD_104);
    // Packages below version 12 store no feature flags and are treated as having every bit set.
    h.featureFlags = version >= 12 ? Package_ReadU64(body + GEN8_FEATURE_FLAGS) : ~0ull;
    if (version >= 13) h.word120 = Package_ReadU32(body + GEN8_WORD_120);
    if (version >= 14) h.debuggerPort = Package_ReadU32(body + GEN8_DEBUGGER_PORT);
    if (version >= GEN8_FIRST_CURRENT_LAYOUT) ReadWindow(body);
    // These must follow ReadWindow, which fills infoFlags. Below version 8 it is not called, and
    // the flags keep the value they had before.
    h.noExternalCalls = (h.infoFlags & INFO_NO_EXTERNAL_CALLS) != 0;
    h.roamingSaveArea = (h.infoFlags & INFO_ROAMING_SAVE_AREA) != 0;
    h.newCodeLayout = version >= GEN8_FIRST_NEW_CODE;
    h.newerFormat = Gen8_IsNewerFormat(body, length);
    RunSettings_SetNewPackageFormat(h.newerFormat);
    RunSettings_SetSteamMode(g_CommandLine.steam || h.noExternalCalls);
    return true;
}

// Sets the version and the layout flags again but not the names or the settings derived from
// infoFlags, which stay as the start-up pass left them.
bool GEN8_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    if (!CheckLayout(body, length)) return false;
    GameHeader& h = g_GameHeader;
    uint8_t version = body[GEN8_VERSION];
    h.body = body;
    h.length = length;
    h.headerVersion = version;
    h.newCodeLayout = version >= GEN8_FIRST_NEW_CODE;
    h.newerFormat = Gen8_IsNewerFormat(body, length);
    // A first byte of 0 means the package can be debugged; noDebugFlag holds the same byte with
    // the opposite sense.
    TextureDebug_SetPackageDebuggable(body[0] == 0);
    ReadGameIds(body);
    h.lastInstanceId = Package_ReadU32(body + GEN8_LAST_INSTANCE_ID);
    h.lastTileId = Package_ReadU32(body + GEN8_LAST_TILE_ID);
    // Placed instances and tiles take their ids on from the header's counters.
    Room_SetLastInstanceId(static_cast<int32_t>(h.lastInstanceId));
    Room_SetLastTileId(static_cast<int32_t>(h.lastTileId));
    if (version >= GEN8_FIRST_CURRENT_LAYOUT) {
        ReadWindow(body);
        h.word72 = Package_ReadU32(body + GEN8_WORD_72);
        std::memcpy(h.bytes76, body + GEN8_BYTES_76, sizeof(h.bytes76));
        h.rollbackValue = Package_ReadU64(body + GEN8_ROLLBACK_VALUE);
    }

    uint32_t at = Gen8_RoomCountOffset(version);
    uint32_t rooms = Package_ReadU32(body + at);
    h.roomOrder.clear();
    h.roomOrder.shrink_to_fit();
    // The layout check has bounded the count by the body's length, so a damaged count cannot ask
    // for a huge reservation here.
    h.roomOrder.reserve(rooms);
    for (uint32_t i = 0; i < rooms; ++i) h.roomOrder.push_back(Package_ReadU32(body + at + 4 + 4 * i));

    // Older packages follow the room speed; the frame-rate control reads this when it is set.
    h.hasGameSpeed = version >= GEN8_FIRST_GAME_SPEED && h.newerFormat;
    // Version 14 with 3 rooms reads at 128 + 4 + 12 + 40 = 184. The condition must stay the same
    // as in CheckLayout, which bounds this read only when it holds.
    if (h.hasGameSpeed) h.gameSpeed = Package_ReadF32(body + at + 4 + 4ull * rooms + GEN8_SPEED_GAP);
    return true;
}
