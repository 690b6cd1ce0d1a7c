#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// TGIN: a version, the groups' offsets, then each group's 24-byte record {name, page list,
// sprite list, skeleton sprite list, font list, tileset list} and its lists (a u32 count, then the
// values: TXTR indexes for pages, resource indexes for the rest).
struct TextureGroupEntry {
    std::string name;
    std::vector<uint32_t> lists[5]; // pages, sprites, skeleton sprites, fonts, tilesets
};

class TextureGroupsWriter : public ChunkWriter {
public:
    uint32_t version = 1;
    std::vector<TextureGroupEntry> groups;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

// EMBI: version 1, a count, then (name, page entry) pairs; the page entries are TPAG's, by name.
struct EmbeddedImageEntry {
    std::string name;
    std::string pageEntry; // "none" for offset 0
};

class EmbeddedImagesWriter : public ChunkWriter {
public:
    uint32_t version = 1;
    std::vector<EmbeddedImageEntry> images;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
