#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

// Reads a blob without ever passing its end: a read that would fails the reader, answers zero,
// and every later read fails too, so a record cut short is found once, at its end, by `Ok`.
class StateByteReader {
public:
    StateByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t U8() { return Read<uint8_t>(); }
    int16_t S16() { return Read<int16_t>(); }
    uint32_t U32() { return Read<uint32_t>(); }
    int32_t S32() { return Read<int32_t>(); }
    uint64_t U64() { return Read<uint64_t>(); }
    float F32() { return Read<float>(); }
    double F64() { return Read<double>(); }
    // The text up to its zero; a text with no zero before the end fails the reader. The pointer
    // is into the blob and lives as long as it.
    const char* String();
    // Copies `size` bytes; a short blob fails the reader and leaves `out` untouched.
    bool Raw(void* out, size_t size);

    // The next `size` bytes, passed over, for a reader of a run of fixed fields; null, with the
    // reader failed, when fewer are left. The pointer is into the blob and lives as long as it.
    const uint8_t* Take(size_t size) {
        if (!m_ok || m_size - m_position < size) {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* at = m_data + m_position;
        m_position += size;
        return at;
    }
    // The bytes at the position, for a reader that has checked `Remaining` first.
    const uint8_t* Peek() const { return m_data + m_position; }
    // Back to an earlier position of a reader that has not failed since (a look ahead that did
    // not find what it looked for).
    void Rewind(size_t position) { m_position = position; }

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_ok ? m_size - m_position : 0; }

    // The runtime error of a blob that ends before its last record.
    static void ReportCutShort();

private:
    template <typename T>
    T Read() {
        T value{};
        if (!m_ok || m_size - m_position < sizeof(T)) {
            m_ok = false;
            return value;
        }
        std::memcpy(&value, m_data + m_position, sizeof(T));
        m_position += sizeof(T);
        return value;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_ok = true;
};
