#pragma once

#include <string>
#include <utility>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// A chunk written byte for byte: for tags that have no writer of their own yet, unknown tags
// and zero-length chunks. Text references are still laid out through the string table.
class RawChunkWriter : public ChunkWriter {
public:
    explicit RawChunkWriter(uint32_t tag) : m_tag(tag) {}

    ByteBuffer bytes;
    std::vector<std::pair<uint32_t, std::string>> texts; // body position, text

    uint32_t Tag() const override { return m_tag; }
    bool Padded() const override { return false; }
    void Write(ChunkOutput& out) override {
        out.body = bytes;
        for (const auto& [position, text] : texts) out.TextAt(position, text);
    }

private:
    uint32_t m_tag;
};

} // namespace packbuilder
