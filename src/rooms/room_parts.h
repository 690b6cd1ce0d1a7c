#pragma once

#include <cstdint>

// One of a room's eight legacy background slots.
struct CRoomBackground {
    bool visible;
    bool foreground;
    int32_t index; // -1 none
    float x, y;
    bool tileHorizontally, tileVertically;
    float hspeed, vspeed;
    float xscale, yscale;
    uint32_t blend; // 0x00BBGGRR
    float alpha;
};

// One of a room's eight views.
struct CRoomView {
    bool visible;
    float viewX, viewY, viewWidth, viewHeight; // room units
    int32_t portX, portY, portWidth, portHeight; // window pixels
    float angle;
    int32_t borderX, borderY;
    int32_t speedX, speedY; // -1 unlimited
    int32_t followed;       // object index, or instance id above 99999; -1 none
    int32_t surfaceId;      // -1 the window
    int32_t cameraId;       // -1 none
};

// One legacy tile.
struct CRoomTile {
    float x, y;
    int32_t index;
    int32_t left, top, width, height;
    float depth;
    int32_t id;
    float xscale, yscale;
    uint32_t blend;
    float alpha;
    bool visible;
};

// A placed-instance or legacy tile record: 48 bytes, in the package or in a room's own record.
constexpr uint32_t ROOM_PLACED_RECORD_BYTES = 48;

// The two code fields of a placed-instance record: package code indexes in the package, rewritten
// in place by the loader into indexes of the placed-instance code list (`Code_Add`).
constexpr uint32_t ROOM_INSTANCE_CREATION_CODE = 16;
constexpr uint32_t ROOM_INSTANCE_PRE_CREATE_CODE = 44;

// The other fields of a placed-instance record, by their byte offsets: integers but for the scales,
// the image speed and the angle (floats); the colour holds the blend and, in its top byte, the alpha.
constexpr uint32_t ROOM_INSTANCE_X = 0, ROOM_INSTANCE_Y = 4, ROOM_INSTANCE_OBJECT = 8, ROOM_INSTANCE_ID = 12,
                   ROOM_INSTANCE_XSCALE = 20, ROOM_INSTANCE_YSCALE = 24, ROOM_INSTANCE_IMAGE_SPEED = 28,
                   ROOM_INSTANCE_IMAGE_INDEX = 32, ROOM_INSTANCE_COLOUR = 36, ROOM_INSTANCE_ANGLE = 40;

// A counted list of record references: how the room keeps its placed instances and tiles.
struct RoomRecordList {
    int64_t count;
    uint8_t** records; // each a 48-byte record
    // Records the list's own block has room for (0 when it only refers to the package's records):
    // additions fill it before a larger one is made, so that n additions copy O(n) records.
    int64_t capacity = 0;
};

constexpr int32_t ROOM_VIEW_COUNT = 8;
constexpr int32_t ROOM_BACKGROUND_COUNT = 8;
