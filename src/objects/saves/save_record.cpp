/*
 * Writes and reads the typed values of a save through a buffer. The first failure turns the ok
 * flag false for good: later writes do nothing, and later reads give 0 or an empty text.
 * Fixed-size reads pay for their bytes in Take before they touch the buffer, while texts and
 * script values are read first and then charged for the length found.
 */
#include "objects/saves/save_record.h"

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_value.h"
#include "data/buffer/value_serialise.h"
#include "script/values/ref_string.h"

void SaveWriter::S32(int32_t value) {
    if (m_ok && m_buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, value)) != 0) m_ok = false;
}

void SaveWriter::U32(uint32_t value) {
    if (m_ok && m_buffer->Write(BUFFER_U32, BufferValue_FromInteger(BUFFER_U32, value)) != 0) m_ok = false;
}

void SaveWriter::F32(float value) {
    if (m_ok && m_buffer->Write(BUFFER_F32, BufferValue_FromReal(BUFFER_F32, value)) != 0) m_ok = false;
}

void SaveWriter::F64(double value) {
    if (m_ok && m_buffer->Write(BUFFER_F64, BufferValue_FromReal(BUFFER_F64, value)) != 0) m_ok = false;
}

void SaveWriter::String(const char* text) {
    if (m_ok && m_buffer->WriteString(text != nullptr ? text : "") != 0) m_ok = false;
}

void SaveWriter::Value(const RValue* value) {
    if (m_ok && !RValue_WriteToBuffer(value, m_buffer)) m_ok = false;
}

namespace {

int64_t RemainingBytes(const IBuffer* buffer) {
    if (buffer->kind == BUFFER_WRAP) return buffer->size;
    return buffer->size > buffer->position ? int64_t{buffer->size} - buffer->position : 0;
}

} // namespace

SaveReader::SaveReader(IBuffer* buffer) : m_buffer(buffer), m_budget(RemainingBytes(buffer)) {}

bool SaveReader::Take(int64_t bytes) {
    // The read that fails spends the budget too. With 6 bytes left, one s32 leaves 2 and a second
    // takes it to -2, so Read returns without touching the buffer.
    m_budget -= bytes;
    if (m_budget < 0) m_ok = false;
    return m_ok;
}

bool SaveReader::Read(int32_t type, RValue* out) {
    RValue_InitUndefined(out);
    if (!m_ok || !Take(Buffer_TypeSize(type))) return false;
    if (m_buffer->Read(type, out) != 0) m_ok = false;
    return m_ok;
}

int32_t SaveReader::S32() {
    RValue v;
    return Read(BUFFER_S32, &v) ? v.i32 : 0;
}

uint32_t SaveReader::U32() {
    RValue v;
    return Read(BUFFER_U32, &v) ? static_cast<uint32_t>(v.i64) : 0;
}

float SaveReader::F32() {
    RValue v;
    return Read(BUFFER_F32, &v) ? static_cast<float>(v.real) : 0.0f;
}

double SaveReader::F64() {
    RValue v;
    return Read(BUFFER_F64, &v) ? v.real : 0.0;
}

std::string SaveReader::String() {
    if (!m_ok) return {};
    RValue v;
    RValue_InitUndefined(&v);
    // A text with no terminator before the end of the buffer was cut short.
    if (m_buffer->Read(BUFFER_STRING, &v) != 0 || m_buffer->position > m_buffer->size) {
        RValue_SetUndefined(&v);
        m_ok = false;
        return {};
    }
    const char* text = RValue_GetText(&v);
    // Copied before v is released, since the text may belong to it.
    std::string copy = text != nullptr ? text : "";
    RValue_SetUndefined(&v);
    Take(static_cast<int64_t>(copy.size()) + 1);
    return m_ok ? copy : std::string();
}

bool SaveReader::Value(RValue* out) {
    RValue_InitUndefined(out);
    if (!m_ok) return false;
    const int32_t before = m_buffer->position;
    if (!RValue_ReadFromBuffer(out, m_buffer)) {
        m_ok = false;
        return false;
    }
    const int64_t used = int64_t{m_buffer->position} - before;
    // At least 4 bytes are charged: in a wrap buffer the position can end lower than it began, and
    // a value that cost nothing would put no limit on the number of reads.
    if (!Take(used >= 4 ? used : 4)) {
        RValue_SetUndefined(out);
        return false;
    }
    return true;
}

int32_t SaveReader::Count(int32_t bytesEach) {
    const int32_t count = S32();
    if (!m_ok) return 0;
    // Dividing the budget avoids a product that could overflow. With 20 bytes left and entries of
    // 8, 20 / 8 gives 2, so a count of 3 fails.
    if (count < 0 || (bytesEach > 0 && count > m_budget / bytesEach)) {
        m_ok = false;
        return 0;
    }
    return count;
}
