/*
 * Builds the header chunk by sizing the body, filling it with zeros and then placing each field at
 * a fixed offset. The header's version sets where the room count lies and which fields are
 * written; skipped fields and absent texts leave zeros. The room count, the room list and, when
 * the header calls for it, the game speed come last. The size computed at the start has to cover
 * every later store, because the stores go through a raw pointer.
 */
#include "packbuilder/gen8_writer.h"

#include <cstring>

#include "game/package/gen8_header.h"

namespace packbuilder {

// Write asks this twice, once for the size and once for the store, and the answers have to agree
// or the store would run past the body. Both conditions count: with format 1 no speed is stored at
// any version.
bool Gen8_WritesGameSpeed(const Gen8Header& h) {
    return h.version >= GEN8_FIRST_GAME_SPEED && h.format >= 2;
}

uint32_t Gen8Writer::Tag() const { return TagFromText(header.tag); }

void Gen8Writer::Write(ChunkOutput& out) {
    const Gen8Header& h = header;
    uint32_t roomCount = Gen8_RoomCountOffset(h.version);
    // The count takes one word and each room another, so 3 rooms end 16 bytes after roomCount.
    uint32_t size = roomCount + 4 + 4 * static_cast<uint32_t>(h.rooms.size());
    if (Gen8_WritesGameSpeed(h)) size += GEN8_SPEED_GAP + 4;

    // The fields are placed by offset, from the same table the engine reads them with.
    out.body.Zeros(size);
    // The pointer holds only while the body's storage stays put, so all the space is made by Zeros
    // beforehand. The offsets also assume that the body was empty until then.
    uint8_t* b = out.body.Data().data();
    auto text = [&](uint32_t at, const std::optional<std::string>& value) {
        if (value) out.TextAt(at, *value);
    };
    b[GEN8_NO_DEBUG] = h.debugDisabled;
    b[GEN8_VERSION] = h.version;
    text(GEN8_FILE_NAME, h.fileName);
    text(GEN8_CONFIG_NAME, h.configName);
    PutU32(b + GEN8_LAST_INSTANCE_ID, h.lastInstanceId);
    PutU32(b + GEN8_LAST_TILE_ID, h.lastTileId);
    for (int i = 0; i < 5; ++i) PutU32(b + GEN8_GAME_ID + 4 * i, h.gameId[i]);
    text(GEN8_GAME_NAME, h.gameName);
    if (h.version >= GEN8_FIRST_CURRENT_LAYOUT) {
        PutU32(b + GEN8_FORMAT_WORD, h.format);
        PutU32(b + GEN8_WINDOW_WIDTH, h.windowWidth);
        PutU32(b + GEN8_WINDOW_HEIGHT, h.windowHeight);
        PutU32(b + GEN8_INFO_FLAGS, h.infoFlags);
        PutU32(b + GEN8_WORD_72, h.word72);
        std::memcpy(b + GEN8_BYTES_76, h.bytes76, sizeof(h.bytes76));
        // 64-bit values are stored as two words, the low one first: 0x0000000100000002 gives 2,
        // then 1.
        PutU32(b + GEN8_ROLLBACK_VALUE, static_cast<uint32_t>(h.rollbackValue));
        PutU32(b + GEN8_ROLLBACK_VALUE + 4, static_cast<uint32_t>(h.rollbackValue >> 32));
    }
    if (h.version >= 10) text(GEN8_DISPLAY_NAME, h.displayName);
    if (h.version >= 11) {
        PutU32(b + GEN8_WORD_104, static_cast<uint32_t>(h.word104));
        PutU32(b + GEN8_WORD_104 + 4, static_cast<uint32_t>(h.word104 >> 32));
    }
    if (h.version >= 12) {
        PutU32(b + GEN8_FEATURE_FLAGS, static_cast<uint32_t>(h.featureFlags));
        PutU32(b + GEN8_FEATURE_FLAGS + 4, static_cast<uint32_t>(h.featureFlags >> 32));
    }
    if (h.version >= 13) PutU32(b + GEN8_WORD_120, h.word120);
    if (h.version >= 14) PutU32(b + GEN8_DEBUGGER_PORT, h.debuggerPort);

    PutU32(b + roomCount, static_cast<uint32_t>(h.rooms.size()));
    for (size_t i = 0; i < h.rooms.size(); ++i) PutU32(b + roomCount + 4 + 4 * i, h.rooms[i]);
    if (Gen8_WritesGameSpeed(h)) {
        uint32_t bits;
        // Copying the bytes gives the float's bit pattern without a numeric conversion: 60.0f
        // becomes 0x42700000, not 60.
        std::memcpy(&bits, &h.gameSpeed, sizeof(bits));
        // This is the last word of the body: its offset plus 4 equals the size computed above.
        PutU32(b + roomCount + 4 + 4 * h.rooms.size() + GEN8_SPEED_GAP, bits);
    }
}

} // namespace packbuilder
