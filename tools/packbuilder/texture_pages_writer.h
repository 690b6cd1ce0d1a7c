#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packbuilder/chunk_writer.h"

namespace packbuilder {

// TXTR: the texture pages, each a 16-byte entry {flags (bit 0 scalable), mip levels, data size,
// data offset} and its page image, written after the entries.
struct TexturePage {
    uint32_t flags = 0;
    uint32_t mipLevels = 0;
    std::vector<uint8_t> data; // a whole page image ("RAW ", PNG or anything else); empty gives offset 0
};

class TexturePagesWriter : public ChunkWriter {
public:
    std::vector<TexturePage> pages;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

// TPAG: the page entries (22 bytes each) that place frames on the pages, named so that sprites,
// fonts and embedded images refer to them (PageEntryAnchor).
struct PageEntry {
    std::string name;
    int16_t fields[11] = {}; // source x, y, w, h; target x, y, w, h; frame w, h; page index
};

class PageEntriesWriter : public ChunkWriter {
public:
    std::vector<PageEntry> entries;

    uint32_t Tag() const override;
    void Write(ChunkOutput& out) override;
};

// The anchor of a named page entry, made on first use. Chunks that refer to page entries write in
// the references phase, after TPAG has defined its names (PageEntryDefined tells them).
AnchorId PageEntryAnchor(BuildContext& context, const std::string& name);
bool PageEntryDefined(BuildContext& context, const std::string& name);
// Writes the u32 offset of a named page entry, or 0 for "none"; fails the build for a name TPAG
// does not define. `user` names the referring record in the message.
void PageEntryOffset(ChunkOutput& out, const std::string& name, const std::string& user);

// A "RAW " page of one colour: 32-bit pixels (0xAABBGGRR), or with `format` 1 16-bit ones
// (the colour's low 16 bits).
std::vector<uint8_t> RawPage(uint32_t width, uint32_t height, uint32_t format, uint32_t colour);
// A 32-bit "RAW " page of those pixels (0xAABBGGRR, rows top to bottom).
std::vector<uint8_t> RawPage(uint32_t width, uint32_t height, uint32_t format, const std::vector<uint32_t>& pixels);

} // namespace packbuilder
