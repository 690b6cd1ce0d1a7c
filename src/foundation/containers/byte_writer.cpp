#include "foundation/containers/byte_writer.h"

#include <algorithm>

// The room a vector kept from an earlier use already has is taken at once: one fill, no copy.
bool ByteWriter::Grow(size_t size) {
    if (m_out == nullptr || !m_ok) {
        // No write fits any more, and the position keeps the bytes written before.
        m_ok = false;
        m_room = m_at;
        return false;
    }
    m_out->resize(std::max({m_out->size() * 2, m_at + size, size_t{256}, m_out->capacity()}));
    m_data = m_out->data();
    m_room = m_out->size();
    return true;
}
