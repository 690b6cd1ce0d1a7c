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

void StateBytes_ReportCutShort() { ReportRuntimeError("Rollback state ends before its last record"); }

bool StateBytes_CheckSize(size_t bytes) {
    if (bytes <= kMostStateBytes) return true;
    ReportRuntimeError("Rollback state of %llu bytes is larger than the largest a session keeps, %llu bytes",
                       static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(kMostStateBytes));
    return false;
}
