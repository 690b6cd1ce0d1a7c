#pragma once

#include <cstdint>
#include <string>

#include "script/values/value.h"

class IBuffer;

// The typed values of a game save, written and read in order at the buffer's position with the
// buffer's own typed writes and reads (so a script buffer's alignment applies on both sides).
//
// A saved game comes from a file, so the reader trusts nothing: every value read past the end of
// the bytes fails the whole record, and every count is checked against the bytes that remain
// before anything is made for it. The reader keeps a budget of those bytes (for a wrap buffer,
// whose reads never end, its size), spent by every value read, so that no file, however made,
// asks for more work or memory than its own length pays for.

class SaveWriter {
public:
    explicit SaveWriter(IBuffer* buffer) : m_buffer(buffer) {}

    void S32(int32_t value);
    void U32(uint32_t value);
    void F32(float value);
    void F64(double value);
    void Flag(bool value) { S32(value ? 1 : 0); }
    // A null text is written as an empty one.
    void String(const char* text);
    // A script value's record (value_serialise.h).
    void Value(const RValue* value);

    // False once the buffer refused a write or a value could not be stored whole.
    bool Ok() const { return m_ok; }
    IBuffer* Buffer() const { return m_buffer; }

private:
    IBuffer* m_buffer;
    bool m_ok = true;
};

class SaveReader {
public:
    explicit SaveReader(IBuffer* buffer);

    // Each answers 0 (an empty text) once the record has failed.
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    // An s32 read back as a truth: above 0.5.
    bool Flag() { return S32() > 0; }
    std::string String();
    // A script value's record into a fresh slot; false (the slot undefined) when it is damaged.
    bool Value(RValue* out);
    // An s32 count of entries of at least `bytesEach` bytes each: negative counts and counts the
    // remaining bytes cannot hold fail the record and answer 0.
    int32_t Count(int32_t bytesEach);

    bool Ok() const { return m_ok; }
    // Marks the record damaged (a value out of its range).
    void Fail() { m_ok = false; }
    int64_t Budget() const { return m_budget; }
    IBuffer* Buffer() const { return m_buffer; }

private:
    bool Take(int64_t bytes);
    bool Read(int32_t type, RValue* out);

    IBuffer* m_buffer;
    int64_t m_budget;
    bool m_ok = true;
};
