#pragma once

#include <cstdint>
#include <string>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "objects/saves/save_record.h"

// One list of a saved record's fields serves writing, reading and the size check, so that the
// three cannot drift apart. A field list is a function template
//
//     template <typename Walk, typename Record>
//     void Fields(Walk& walk, Record& r) { walk.S32(r.index); walk.F32(r.x); walk.Flag(r.visible); }
//
// walked with a SaveFieldWriter (the record const), a SaveFieldReader, or SaveFieldBytes, which
// counts the smallest record the list makes: each number 4 bytes, each text its terminator, a grid
// of words nothing. The readers' counts check entries against that figure (SaveReader::Count).

class SaveFieldWriter {
public:
    explicit SaveFieldWriter(SaveWriter& out) : m_out(out) {}

    // Any 32-bit integer, as an s32.
    template <typename T>
    void S32(const T& value) {
        m_out.S32(static_cast<int32_t>(value));
    }
    void U32(uint32_t value) { m_out.U32(value); }
    void F32(float value) { m_out.F32(value); }
    // A truth written as 1 or 0, read back as true above 0.
    template <typename T>
    void Flag(const T& value) {
        m_out.Flag(value != 0);
    }
    // A truth written as the number it holds, read back as true when not 0.
    template <typename T>
    void Nonzero(const T& value) {
        m_out.S32(static_cast<int32_t>(value));
    }
    // A float stored in whole units.
    void Whole(float value) { m_out.S32(static_cast<int32_t>(value)); }
    void Text(const char* text) { m_out.String(text); }
    void Text(const std::string& text) { m_out.String(text.c_str()); }
    // A text the record does not own: written, and passed over when read.
    void UnownedText(const char* text) { m_out.String(text); }
    // Width x height words, row after row: none for a side below 1, zeros for absent words.
    void Grid(const uint32_t* words, int32_t width, int32_t height) {
        const int64_t count = int64_t{width > 0 ? width : 0} * (height > 0 ? height : 0);
        for (int64_t i = 0; i < count; ++i) m_out.U32(words != nullptr ? words[i] : 0);
    }

private:
    SaveWriter& m_out;
};

class SaveFieldReader {
public:
    explicit SaveFieldReader(SaveReader& in) : m_in(in) {}

    template <typename T>
    void S32(T& value) {
        value = static_cast<T>(m_in.S32());
    }
    void U32(uint32_t& value) { value = m_in.U32(); }
    void F32(float& value) { value = m_in.F32(); }
    template <typename T>
    void Flag(T& value) {
        value = static_cast<T>(m_in.Flag());
    }
    template <typename T>
    void Nonzero(T& value) {
        value = static_cast<T>(m_in.S32() != 0);
    }
    void Whole(float& value) { value = static_cast<float>(m_in.S32()); }
    // An owned text (memory manager), replaced by the one read.
    void Text(char*& owned) {
        const std::string text = m_in.String();
        MemoryManager_Free(owned);
        owned = String_Duplicate(text.c_str());
    }
    void Text(std::string& text) { text = m_in.String(); }
    void UnownedText(const char* /*text*/) { m_in.String(); }
    // The sides were read before: a negative side, or more words than the bytes left can hold,
    // fails the record; otherwise the words are read into a new array (none for no words).
    void Grid(uint32_t*& words, int32_t width, int32_t height) {
        const int64_t count = int64_t{width} * height;
        if (m_in.Ok() && (width < 0 || height < 0 || count > m_in.Budget() / 4)) m_in.Fail();
        if (!m_in.Ok() || count == 0) return;
        words = static_cast<uint32_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(count) * sizeof(uint32_t)));
        for (int64_t i = 0; i < count; ++i) words[i] = m_in.U32();
    }

private:
    SaveReader& m_in;
};

class SaveFieldBytes {
public:
    template <typename T>
    constexpr void S32(const T&) {
        m_bytes += 4;
    }
    constexpr void U32(uint32_t) { m_bytes += 4; }
    constexpr void F32(float) { m_bytes += 4; }
    template <typename T>
    constexpr void Flag(const T&) {
        m_bytes += 4;
    }
    template <typename T>
    constexpr void Nonzero(const T&) {
        m_bytes += 4;
    }
    constexpr void Whole(float) { m_bytes += 4; }
    constexpr void Text(const char*) { m_bytes += 1; }
    constexpr void Text(const std::string&) { m_bytes += 1; }
    constexpr void UnownedText(const char*) { m_bytes += 1; }
    constexpr void Grid(const uint32_t*, int32_t, int32_t) {}

    constexpr int32_t Bytes() const { return m_bytes; }

private:
    int32_t m_bytes = 0;
};

// The bytes of the smallest record that a field list makes.
template <typename Record>
int32_t SaveFields_SmallestBytes(void (*fields)(SaveFieldBytes&, const Record&)) {
    SaveFieldBytes walk;
    const Record record{};
    fields(walk, record);
    return walk.Bytes();
}
