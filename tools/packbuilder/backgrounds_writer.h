#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// One BGND record: its name, flags and frame (TPAG's page entry, by name), then the tile-set data
// (its version, and from version 2, read only in the newer package format, the grid, the animation
// and the tile ids, tile count x frames per tile words).
struct BackgroundEntry {
    bool empty = false; // the slot's offset is 0
    std::string name;
    int32_t transparent = 0, smooth = 0, preload = 0;
    std::string frame = "none";
    int32_t version = 2;
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t borderX = 0, borderY = 0;
    uint32_t columns = 0;
    int32_t framesPerTile = 1;
    std::optional<int32_t> tileCount; // ids / frames per tile unless given (damaged packages)
    int64_t frameLength = 0;
    std::vector<uint32_t> ids;
};

class BackgroundsWriter : public ChunkWriter {
public:
    std::vector<BackgroundEntry> backgrounds;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
