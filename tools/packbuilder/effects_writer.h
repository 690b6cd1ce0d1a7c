#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// FEDS: a word the engine does not read, the entry count and the entries' offsets; each entry is
// {name text offset, description text offset}, the description a JSON text.
struct EffectDescription {
    std::string name;
    std::string text;
};

class EffectsWriter : public ChunkWriter {
public:
    uint32_t version = 1;
    std::vector<EffectDescription> descriptions;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
