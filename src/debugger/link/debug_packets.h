#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/byte_reader.h"
#include "foundation/containers/byte_writer.h"

// The debugger's packets. A request is the 16-byte header (0xBE11C0DE, 44, the record's length,
// the command) and a payload; a reply is 0xBE11C0DE, its own length and, except for the
// debug-information reply, the command echoed, then the body. All words are little-endian.

// Reads a request's payload, from offset 16, never past the record's end: a word the record
// holds only part of, and every read after it, answers zero, so a request shorter than its payload
// is still answered and never reads bytes it does not own.
class DebugRequest {
public:
    DebugRequest(const uint8_t* record, int32_t length);
    // The command word (offset 12); 0 for a record too short to carry one.
    uint32_t Command() const { return m_command; }
    uint32_t U32() { return m_in.U32(); }
    int32_t S32() { return m_in.S32(); }
    uint64_t U64() { return m_in.U64(); }
    double F64() { return m_in.F64(); }
    // Up to `count` bytes, as many as the record still holds.
    std::vector<uint8_t> Bytes(uint32_t count);
    // Bytes of the record not yet read.
    int32_t Remaining() const { return static_cast<int32_t>(m_in.Remaining()); }

private:
    ByteReader m_in;
    uint32_t m_command = 0;
};

// Builds a reply in a reused byte vector: the header with its length word left at 0 until
// `Finish` patches it. Until then the vector's size is the writer's room, not the reply's.
class DebugReply {
public:
    DebugReply(std::vector<uint8_t>& bytes, bool withCommand, uint32_t command);
    void U16(uint16_t value) { m_out.U16(value); }
    void U32(uint32_t value) { m_out.U32(value); }
    void S32(int32_t value) { m_out.S32(value); }
    void U64(uint64_t value) { m_out.U64(value); }
    void F32(float value) { m_out.F32(value); }
    void F64(double value) { m_out.F64(value); }
    void Bytes(const uint8_t* bytes, uint32_t count) { m_out.Bytes(bytes, count); }
    // A text as the link writes one: u32 length with its zero, the bytes, the zero; null is
    // written as "<null>".
    void String(const char* text);
    int32_t Position() const { return static_cast<int32_t>(m_out.Position()); }
    void PatchU32(int32_t offset, uint32_t value) { m_out.PatchU32(static_cast<size_t>(offset), value); }
    // Patches the length word; the finished reply's bytes and length (the vector now holds them).
    const uint8_t* Finish(int32_t* length);

private:
    std::vector<uint8_t>& m_bytes;
    ByteWriter m_out;
};

// Sends one reply whole (one write on the debugger's connection); the result of the write.
using DebugSendFn = int32_t (*)(void* context, const uint8_t* bytes, int32_t length);

// Answers one debugger record: at most one reply, sent through `send`, built in the link's reply
// buffer. Commands without a reply change the link's state; an unknown command is printed on the
// error console and gets nothing.
void ProcessDebugPacket(const uint8_t* record, int32_t length, DebugSendFn send, void* context);

// Writes the body of one reading command (alone, or one entry of a batch) from its payload.
// A command it does not know writes nothing and is printed on the output console.
void Debug_ReadCommand(uint32_t command, DebugReply& reply, DebugRequest& request);
