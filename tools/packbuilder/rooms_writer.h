#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// ROOM: a count, then one record offset per room slot (0 for an empty slot). A record holds the
// room's settings and the offsets of its lists: backgrounds, views, placed instances, legacy tiles
// and, from record level 2, layers (level 3 adds a room sequence list, written empty). Lists are a
// count and entry offsets, with the entries after them. Every value is written as given, so that
// damaged rooms can be described as easily as sound ones.
struct RoomBackgroundEntry {
    int32_t visible = 0, foreground = 0, index = -1, x = 0, y = 0, tileH = 1, tileV = 1, hspeed = 0, vspeed = 0,
            stretch = 0;
};

struct RoomViewEntry {
    int32_t visible = 0, x = 0, y = 0, width = 640, height = 480, portX = 0, portY = 0, portWidth = 640,
            portHeight = 480, borderX = 32, borderY = 32, speedX = -1, speedY = -1, followed = -1;
};

// A placed instance; its code fields name code entries (or numbers), empty for none (-1).
struct RoomInstanceEntry {
    int32_t x = 0, y = 0, object = 0, id = 0;
    std::string creationCode;
    float xscale = 1.0f, yscale = 1.0f, imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFFu;
    float angle = 0.0f;
    std::string preCreateCode;
};

// A 48-byte tile record, the room's legacy tiles and an asset layer's tiles alike.
struct RoomTileEntry {
    int32_t x = 0, y = 0, index = 0, left = 0, top = 0, width = 0, height = 0, depth = 0, id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

// A sprite or sequence record of an asset layer.
struct RoomAssetEntry {
    std::optional<std::string> name;
    int32_t index = 0, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float speed = 1.0f;
    int32_t speedType = 0;
    float position = 0.0f, angle = 0.0f;
};

struct RoomEffectParam {
    uint32_t type = 0; // 0 float, 1 colour, 2 sampler
    std::optional<std::string> name;
    std::optional<std::string> value;
};

struct RoomLayerEntry {
    std::optional<std::string> name;
    int32_t id = 0, kind = 0, depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    uint32_t visible = 1, effectEnabled = 1;
    std::optional<std::string> effectType;
    std::vector<RoomEffectParam> params;
    int32_t paramCount = -1; // written in place of the real count when not -1
    // kind 1
    struct {
        uint32_t visible = 1, foreground = 0;
        int32_t sprite = -1;
        uint32_t htiled = 0, vtiled = 0, stretch = 0, colour = 0xFFFFFFFFu;
        float imageIndex = 0.0f, imageSpeed = 1.0f;
        int32_t speedType = 0;
    } background;
    // kind 2
    std::vector<int32_t> instanceIds;
    // kind 3
    std::vector<RoomTileEntry> tiles;
    std::vector<RoomAssetEntry> sprites;
    std::vector<RoomAssetEntry> sequences;
    // kind 4: the size as written, and the cells actually written after it
    int32_t tileSet = 0, cellsWide = 0, cellsHigh = 0;
    std::vector<uint32_t> cells;
};

struct RoomEntry {
    bool empty = false;
    std::optional<std::string> name;
    std::optional<std::string> caption;
    int32_t width = 640, height = 480, speed = 30, persistent = 0;
    uint32_t colour = 0xC0C0C0;
    int32_t showColour = 1;
    std::string creationCode; // empty: -1
    uint32_t flags = 0;       // bits 0-15
    int32_t level = 2;        // bits 16-31
    std::vector<RoomBackgroundEntry> backgrounds = std::vector<RoomBackgroundEntry>(8);
    std::vector<RoomViewEntry> views = std::vector<RoomViewEntry>(8);
    std::vector<RoomInstanceEntry> instances;
    std::vector<RoomTileEntry> tiles;
    int32_t physics = 0;
    float gravityX = 0.0f, gravityY = 10.0f, pixelsToMetres = 0.1f;
    std::vector<RoomLayerEntry> layers;
    std::optional<std::vector<int32_t>> sequences; // level 3: the room's sequence list (none: offset 0)
};

class RoomsWriter : public ChunkWriter {
public:
    std::vector<RoomEntry> rooms;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
