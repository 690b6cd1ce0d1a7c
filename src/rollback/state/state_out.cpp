#include "rollback/state/state_out.h"

#include <algorithm>

void StateOut::Grow(size_t bytes) {
    const size_t capacity = std::max({m_capacity * 2, m_at + bytes, size_t{256}});
    // Not value-initialised: only the bytes written are ever read.
    std::unique_ptr<uint8_t[]> block(new uint8_t[capacity]);
    if (m_at != 0) std::memcpy(block.get(), m_block.get(), m_at);
    m_block = std::move(block);
    m_capacity = capacity;
}
