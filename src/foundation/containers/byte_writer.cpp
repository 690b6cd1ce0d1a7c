/*
 * Handles writes that outgrow the room left, as well as runs of zeros and patches. A vector writer
 * empties its stage and carries on; a fixed block fails.
 */
#include "foundation/containers/byte_writer.h"

#include <algorithm>

void ByteWriter::Flush() {
    if (m_out == nullptr || m_at == 0) return;
    m_out->insert(m_out->end(), m_stage, m_stage + m_at);
    m_flushed += m_at;
    m_at = 0;
}

bool ByteWriter::MakeRoom(size_t size) {
    if (m_out != nullptr && size <= kStage) {
        Flush();
        return true;
    }
    // No write fits any more, and the position keeps the bytes written before.
    m_ok = false;
    // With no room left, the header's inline checks send even a smaller later write back here.
    m_room = m_at;
    return false;
}

void ByteWriter::Large(const void* bytes, size_t size) {
    if (m_out == nullptr) {
        MakeRoom(size);
        return;
    }
    // Staged bytes go first, or a block inserted directly would land ahead of them.
    Flush();
    if (size <= kStage) {
        std::memcpy(m_stage, bytes, size);
        m_at = size;
        return;
    }
    const auto* from = static_cast<const uint8_t*>(bytes);
    m_out->insert(m_out->end(), from, from + size);
    m_flushed += size;
}

void ByteWriter::Zeros(size_t size) {
    if (m_out == nullptr && m_room - m_at < size) {
        MakeRoom(size);
        return;
    }
    while (size > 0) {
        // From an empty stage, 1200 zeros go out as 512, 512 and 176.
        if (m_room == m_at && !MakeRoom(1)) return;
        const size_t part = std::min(size, m_room - m_at);
        std::memset(m_data + m_at, 0, part);
        m_at += part;
        size -= part;
    }
}

void ByteWriter::PatchU32(size_t position, uint32_t value) {
    if (position > Position() || Position() - position < sizeof value) return;
    uint8_t bytes[sizeof value];
    StoreLittle(bytes, value);
    // The word may lie in the vector, in the stage, or across the two.
    for (size_t i = 0; i < sizeof value; ++i) {
        // With 512 bytes flushed, a patch at 510 changes two bytes in the vector and two at the
        // stage's start.
        const size_t at = position + i;
        if (at < m_flushed) {
            (*m_out)[at] = bytes[i];
        } else {
            m_data[at - m_flushed] = bytes[i];
        }
    }
}
