#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/containers/byte_reader.h"

// What the byte before an array's or a struct's body says: its first occurrence (a RefID and the
// body follow), an earlier one (its RefID), the record's owner instance, or a missing array (the
// body of an empty one follows).
enum StateRefKind : uint8_t { STATE_REF_FIRST = 0, STATE_REF_BACK = 1, STATE_REF_OWNER = 2, STATE_REF_MISSING = 3 };

// The bytes of a saved game state: little-endian numbers packed with no padding, and texts as
// their bytes and one zero, appended to a vector the caller keeps, so one save after another
// reuses its storage. The writer fills the vector's room through a cursor (growing it by
// doubling) and cuts it to what was written when it finishes (`Finish`, or when it goes); until
// then the vector's size is its room, not the bytes written.
class StateByteWriter {
public:
    explicit StateByteWriter(std::vector<uint8_t>& out)
        : m_out(out), m_data(out.data()), m_room(out.size()), m_at(out.size()) {}
    ~StateByteWriter() { Finish(); }
    StateByteWriter(const StateByteWriter&) = delete;
    StateByteWriter& operator=(const StateByteWriter&) = delete;

    void U8(uint8_t value) { Put(&value, sizeof value); }
    void S16(int16_t value) { Put(&value, sizeof value); }
    void U32(uint32_t value) { Put(&value, sizeof value); }
    void S32(int32_t value) { Put(&value, sizeof value); }
    void U64(uint64_t value) { Put(&value, sizeof value); }
    void F32(float value) { Put(&value, sizeof value); }
    void F64(double value) { Put(&value, sizeof value); }
    // A missing text is written as an empty one.
    void String(const char* text);
    void Raw(const void* bytes, size_t size) { Put(bytes, size); }

    size_t Position() const { return m_at; }
    // Writes `value` over the four bytes at `position`, which an earlier S32 wrote.
    void PatchS32(size_t position, int32_t value) { std::memcpy(m_data + position, &value, sizeof value); }
    // The vector holds exactly the bytes written.
    void Finish() {
        m_out.resize(m_at);
        m_data = m_out.data();
        m_room = m_at;
    }

private:
    void Put(const void* bytes, size_t size) {
        if (size == 0) return; // an empty block may have no storage at all
        if (m_room - m_at < size) Grow(size);
        std::memcpy(m_data + m_at, bytes, size);
        m_at += size;
    }
    void Grow(size_t size);

    std::vector<uint8_t>& m_out;
    // The vector's storage and size, kept here so that a write need not reach through `m_out`.
    uint8_t* m_data;
    size_t m_room;
    size_t m_at;
};

// A blob is read through a ByteReader (foundation/containers/byte_reader.h): a read that would
// pass its end fails the reader and answers zero, and so does every read after it, so a record cut
// short is found once, at its end, by `Ok`. Texts are read as their bytes up to the zero, in place.

// The runtime error of a blob that ends before its last record.
void StateBytes_ReportCutShort();

// The largest state a session keeps: it holds a state's size in 32 bits.
constexpr size_t kMostStateBytes = 0x7FFFFFFF;
// Whether a state of that size can be kept; past the limit, false and the runtime error that
// names the size and the limit.
bool StateBytes_CheckSize(size_t bytes);
