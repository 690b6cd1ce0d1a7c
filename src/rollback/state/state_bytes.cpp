#include "rollback/state/state_bytes.h"

#include <cstring>

#include "script/errors/runtime_error.h"

void StateByteWriter::String(const char* text) {
    if (text != nullptr) Raw(text, std::strlen(text));
    m_out.push_back(0);
}

void StateByteWriter::Raw(const void* bytes, size_t size) {
    if (size == 0) return;
    const auto* first = static_cast<const uint8_t*>(bytes);
    // Fields are a few bytes each: appended one by one into the room the vector keeps from save
    // to save, they cost less than the general range insert.
    if (size <= 8) {
        for (size_t i = 0; i < size; ++i) m_out.push_back(first[i]);
        return;
    }
    m_out.insert(m_out.end(), first, first + size);
}

void StateByteWriter::PatchS32(size_t position, int32_t value) {
    std::memcpy(m_out.data() + position, &value, sizeof value);
}

template <typename T>
T StateByteReader::Read() {
    T value{};
    if (!m_ok || m_size - m_position < sizeof(T)) {
        m_ok = false;
        return value;
    }
    std::memcpy(&value, m_data + m_position, sizeof(T));
    m_position += sizeof(T);
    return value;
}

uint8_t StateByteReader::U8() { return Read<uint8_t>(); }
int16_t StateByteReader::S16() { return Read<int16_t>(); }
uint32_t StateByteReader::U32() { return Read<uint32_t>(); }
int32_t StateByteReader::S32() { return Read<int32_t>(); }
uint64_t StateByteReader::U64() { return Read<uint64_t>(); }
float StateByteReader::F32() { return Read<float>(); }
double StateByteReader::F64() { return Read<double>(); }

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
