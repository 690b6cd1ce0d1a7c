/*
 * Builds two chunks that share one layout: a count, a table of offsets, then the records those
 * offsets lead to. An offset is written before its target exists, so each one is tied to an anchor
 * that is placed later. Page entry anchors are kept by name in the build context, which lets other
 * chunks refer to an entry without knowing its position. The defined marks are set while
 * PageEntriesWriter writes, so PageEntryOffset has to run after it. The RawPage functions make
 * page images in memory that can serve as a page's data.
 */
#include "packbuilder/texture_pages_writer.h"

namespace packbuilder {

namespace {

std::string AnchorKey(const std::string& name) { return "page entry " + name; }
std::string DefinedKey(const std::string& name) { return "page entry defined " + name; }

} // namespace

uint32_t TexturePagesWriter::Tag() const { return TagFromText("TXTR"); }

void TexturePagesWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(static_cast<uint32_t>(pages.size()));
    std::vector<AnchorId> entries, data;
    for (size_t i = 0; i < pages.size(); ++i) {
        entries.push_back(context.NewAnchor());
        data.push_back(context.NewAnchor());
        out.Offset(entries.back());
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        out.Anchor(entries[i]);
        out.body.U32(pages[i].flags);
        out.body.U32(pages[i].mipLevels);
        out.body.U32(static_cast<uint32_t>(pages[i].data.size()));
        // An empty page writes a plain 0; its data anchor was made above but is neither referred
        // to nor placed.
        if (pages[i].data.empty()) {
            out.body.U32(0);
        } else {
            out.Offset(data[i]);
        }
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].data.empty()) continue;
        // The padding goes in before the anchor is placed, so the offset leads to the image and
        // not to the padding.
        out.body.AlignTo(4);
        out.Anchor(data[i]);
        out.body.Bytes(pages[i].data.data(), pages[i].data.size());
    }
}

uint32_t PageEntriesWriter::Tag() const { return TagFromText("TPAG"); }

void PageEntriesWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    out.body.U32(static_cast<uint32_t>(entries.size()));
    for (const PageEntry& entry : entries) {
        out.Offset(PageEntryAnchor(context, entry.name));
        // Only the key's presence is tested, by PageEntryDefined; the value 1 has no meaning.
        context.published[DefinedKey(entry.name)] = 1;
    }
    for (const PageEntry& entry : entries) {
        out.Anchor(PageEntryAnchor(context, entry.name));
        // The cast keeps the bits, so -1 is written as 0xFFFF.
        for (int16_t field : entry.fields) out.body.U16(static_cast<uint16_t>(field));
    }
}

AnchorId PageEntryAnchor(BuildContext& context, const std::string& name) {
    // The 0 is a placeholder that is replaced at once when the name is new. A reference and the
    // definition get the same anchor, whichever asks first.
    auto [it, added] = context.published.try_emplace(AnchorKey(name), 0);
    if (added) it->second = context.NewAnchor();
    return it->second;
}

bool PageEntryDefined(BuildContext& context, const std::string& name) {
    return context.published.count(DefinedKey(name)) != 0;
}

void PageEntryOffset(ChunkOutput& out, const std::string& name, const std::string& user) {
    // The word none is reserved here, so an entry with that name can't be reached through this
    // function.
    if (name == "none") {
        out.body.U32(0);
        return;
    }
    if (!PageEntryDefined(out.Context(), name))
        out.Context().Fail(user + " names the page entry " + name + ", which no tpag section defines");
    out.Offset(PageEntryAnchor(out.Context(), name));
}

std::vector<uint8_t> RawPage(uint32_t width, uint32_t height, uint32_t format, const std::vector<uint32_t>& pixels) {
    ByteBuffer page;
    page.Bytes("RAW ", 4);
    page.U32(width);
    page.U32(height);
    page.U32(format);
    // Each pixel is written as 32 bits whatever format says, and the caller must pass width *
    // height of them.
    for (uint32_t pixel : pixels) page.U32(pixel);
    return page.Data();
}

std::vector<uint8_t> RawPage(uint32_t width, uint32_t height, uint32_t format, uint32_t colour) {
    ByteBuffer page;
    page.Bytes("RAW ", 4);
    page.U32(width);
    page.U32(height);
    page.U32(format);
    // The product is taken in 64 bits; 65536 by 65536 would wrap to 0 in 32 and write no pixels.
    for (uint64_t i = 0; i < static_cast<uint64_t>(width) * height; ++i) {
        if (format == 1) {
            page.U16(static_cast<uint16_t>(colour));
        } else {
            page.U32(colour);
        }
    }
    return page.Data();
}

} // namespace packbuilder
