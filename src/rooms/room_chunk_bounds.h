#pragma once

#include <cstdint>

// Where the ROOM chunk lies in the package, for its reader's checks. Every record, list and cell
// array a room reaches must lie inside the chunk, and every text inside the package; each check
// reports the damage through Game_ReportLoadError, naming the chunk, the room and the field, and
// answers false.
struct RoomChunkBounds {
    uint64_t start; // image offset of the chunk's body
    uint64_t end;   // one past its last byte
    int32_t room;   // the room being read

    // `size` bytes at image offset `offset`; `field` names them ("the view list").
    bool Holds(uint64_t offset, uint64_t size, const char* field) const;
    // A counted list at `offset` (u32 count, then `entryBytes` per entry): the count and the whole
    // list. `count` receives the count.
    bool HoldsList(uint32_t offset, uint32_t entryBytes, const char* field, uint32_t* count) const;
    // A text offset (0: none); the text and its NUL must lie inside the package.
    bool Text(uint32_t offset, const char* field, const char** text) const;
};
