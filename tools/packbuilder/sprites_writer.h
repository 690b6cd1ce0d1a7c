#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"
#include "packbuilder/sequences_writer.h"
#include "packbuilder/vector_sprite_writer.h"

namespace packbuilder {

// One SPRT entry, in the plain form (the frame count at 56) or the versioned form (-1 at 56, then
// version and kind; in the newer package format the playback speed and its type, from version 2
// the sequence offset, from version 3 the nine-slice offset). Bitmap sprites then list their
// frames' page entries (TPAG's, by name) and their masks, packed one bit a pixel; a sprite with its
// own sequence is followed by its sequence block.
// A kind-2 sprite's skeleton, written as the payload of its version: the JSON and atlas texts
// (scrambled as they are written) and the page images, one for versions 0 and 1, a list for 2 and 3.
struct SkeletonSource {
    std::optional<int32_t> version; // the entry's version when not given
    std::vector<uint8_t> json;
    std::vector<uint8_t> atlas;
    struct Page {
        std::vector<uint8_t> png;
        uint32_t width = 0, height = 0;
    };
    std::vector<Page> pages;
    std::optional<uint32_t> jsonLengthWord; // written in place of the JSON text's length (damaged packages)
};

struct SpriteEntry {
    bool empty = false; // the slot's offset is 0
    std::string name;
    int32_t width = 1, height = 1;
    int32_t bbox[4] = {0, 0, 0, 0}; // left, top, right, bottom (the entry stores left, right, bottom, top)
    int32_t transparent = 1, smooth = 0, preload = 1;
    int32_t bboxMode = 0;
    int32_t collisionKind = 1; // 1 precise, 2 rotated rectangle
    int32_t originX = 0, originY = 0;
    bool versioned = true;
    int32_t version = 3;
    int32_t kind = 0;
    float speed = 30.0f;
    int32_t speedType = 0;
    std::vector<std::string> frames;             // page entry names, "none" for a null frame
    std::vector<std::vector<std::string>> masks; // rows of '#' (solid) and '.', width by height
    std::optional<std::vector<int32_t>> nineSlice; // left, top, right, bottom, enabled, five tile modes
    std::optional<int32_t> frameCountWord;       // written in place of the frame count (damaged packages)
    std::vector<uint32_t> payload;               // the words of a kind other than 0, as they stand
    std::optional<VectorSpriteSource> vector;    // kind 1: the vector block written from text
    std::optional<SkeletonSource> skeleton;      // kind 2: the skeleton payload written from files
    std::optional<std::string> sequence;         // its own sequence, by name (a sequence section marked sprite)
    std::optional<uint32_t> sequenceOffsetWord;  // written in place of the sequence offset (damaged packages)
};

class SpritesWriter : public ChunkWriter {
public:
    std::vector<SpriteEntry> sprites;
    // The sprites' own sequences, each written in a sequence block (a word, then the record) after
    // the entry of every sprite that names it.
    std::vector<SequenceEntry> sequences;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_REFERENCES; }
    void Write(ChunkOutput& out) override;
};

// Whether the header makes the package one of the newer format, as the loader decides it.
bool IsNewerFormat(const Package& package);

} // namespace packbuilder
