#include "rollback/state/state_bytes.h"

#include <algorithm>
#include <cstring>

#include "script/errors/runtime_error.h"

void StateByteWriter::String(const char* text) {
    if (text != nullptr) Put(text, std::strlen(text));
    U8(0);
}

// The room a vector kept from an earlier save already has is taken at once: one fill, no copy.
void StateByteWriter::Grow(size_t size) {
    m_out.resize(std::max({m_out.size() * 2, m_at + size, size_t{256}, m_out.capacity()}));
    m_data = m_out.data();
    m_room = m_out.size();
}

const char* StateByteReader::String() {
    if (!m_ok) return "";
    const void* end = std::memchr(m_data + m_position, 0, m_size - m_position);
    if (end == nullptr) {
        m_ok = false;
        return "";
    }
    const char* text = reinterpret_cast<const char*>(m_data + m_position);
    m_position = static_cast<size_t>(static_cast<const uint8_t*>(end) - m_data) + 1;
    return text;
}

bool StateByteReader::Raw(void* out, size_t size) {
    if (!m_ok || m_size - m_position < size) {
        m_ok = false;
        return false;
    }
    if (size != 0) std::memcpy(out, m_data + m_position, size);
    m_position += size;
    return true;
}

void StateByteReader::ReportCutShort() { ReportRuntimeError("Rollback state ends before its last record"); }
