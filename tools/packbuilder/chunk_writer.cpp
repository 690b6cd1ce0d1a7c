/*
 * Collects what a chunk body defines and refers to while it is being written, when no image offset
 * is known yet. A reference leaves a zero word in the body and a fixup that says which anchor
 * belongs there. Texts take the same path: interning gives each distinct text one entry and one
 * anchor, shared by all its users.
 */
#include "packbuilder/chunk_writer.h"

namespace packbuilder {

void ChunkOutput::Anchor(AnchorId id) { anchors.emplace_back(id, static_cast<uint32_t>(body.Size())); }

void ChunkOutput::AnchorAt(AnchorId id, uint32_t position) { anchors.emplace_back(id, position); }

// The fixup must be recorded before the placeholder, since the body's end is the field's position
// only until the word is added.
void ChunkOutput::Offset(AnchorId id, int64_t addend) {
    OffsetAt(static_cast<uint32_t>(body.Size()), id, addend);
    body.U32(0);
}

void ChunkOutput::OffsetAt(uint32_t position, AnchorId id, int64_t addend) {
    fixups.push_back(Fixup{position, id, addend, false});
}

void ChunkOutput::RelativeOffset(AnchorId id) {
    fixups.push_back(Fixup{static_cast<uint32_t>(body.Size()), id, 0, true});
    body.U32(0);
}

void ChunkOutput::Text(std::string_view text) { Offset(m_context.TextAnchor(text)); }

void ChunkOutput::TextAt(uint32_t position, std::string_view text) {
    OffsetAt(position, m_context.TextAnchor(text));
}

void ChunkOutput::OptionalText(const std::optional<std::string>& text) {
    if (text) {
        Text(*text);
    } else {
        body.U32(0);
    }
}

uint32_t BuildContext::Intern(std::string_view text) {
    auto found = m_stringIndex.find(text);
    if (found != m_stringIndex.end()) return found->second;
    // The index is the table's size before the push, so indices follow first use and stay fixed.
    auto index = static_cast<uint32_t>(m_strings.size());
    m_strings.push_back(StringEntry{std::string(text), NewAnchor()});
    m_stringIndex.emplace(std::string(text), index);
    return index;
}

uint32_t PackageLayout::ChunkOffset(uint32_t tag) const {
    for (const auto& [t, offset] : chunks) {
        if (t == tag) return offset;
    }
    return 0;
}

uint32_t PackageLayout::AnchorOffset(AnchorId id) const {
    auto found = anchors.find(id);
    return found == anchors.end() ? 0 : found->second;
}

uint32_t TagFromText(std::string_view text) {
    uint32_t tag = 0;
    // The first character takes the lowest byte, so "CODE" becomes 0x45444F43.
    for (size_t i = 0; i < 4 && i < text.size(); ++i) tag |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    return tag;
}

std::string TagToText(uint32_t tag) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(tag >> (8 * i));
    return text;
}

} // namespace packbuilder
