#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// TAGS: version, the tag names, then the offsets of the asset records, each {asset key (kind << 24
// | index), tag count, tag name text offsets}; the records follow the list in the same chunk.
struct TaggedAsset {
    int32_t kind;
    int32_t index;
    std::vector<std::string> tags;
};

class TagsWriter : public ChunkWriter {
public:
    uint32_t version = 1;
    std::vector<std::string> names;
    std::vector<TaggedAsset> assets;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
