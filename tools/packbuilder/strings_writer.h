#pragma once

#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// STRG: every text that any chunk refers to, in order of first use; the texts listed here come
// first, so their indexes are 0, 1, 2... in this order.
class StringsWriter : public ChunkWriter {
public:
    std::vector<std::string> listed;

    uint32_t Tag() const override;
    WritePhase Phase() const override { return PHASE_STRINGS; }
    void Write(ChunkOutput& out) override;
};

} // namespace packbuilder
