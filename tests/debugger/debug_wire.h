#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/link/debug_packets.h"

// Requests and expected replies of the debugger's link, built word by word, and one record
// answered in process as the server would answer it.

inline constexpr uint32_t kMagic = 0xBE11C0DE;

// Little-endian words, as the debugger lays out requests and replies.
class Le {
public:
    Le& U16(uint16_t value) {
        m_bytes.push_back(static_cast<uint8_t>(value));
        m_bytes.push_back(static_cast<uint8_t>(value >> 8));
        return *this;
    }
    Le& U32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<uint8_t>(value >> shift));
        return *this;
    }
    Le& S32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    Le& U64(uint64_t value) { return U32(static_cast<uint32_t>(value)).U32(static_cast<uint32_t>(value >> 32)); }
    Le& F32(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    Le& F64(double value) {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        return U64(bits);
    }
    // A text as the link writes one: its length with the zero, the bytes, the zero.
    Le& Text(const std::string& text) {
        U32(static_cast<uint32_t>(text.size() + 1));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return *this;
    }
    Le& Raw(const std::vector<uint8_t>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// A request: the header with its length word filled in, then the payload.
inline std::vector<uint8_t> RequestOf(uint32_t command, const Le& payload = Le()) {
    Le request;
    request.U32(kMagic).U32(44).U32(static_cast<uint32_t>(16 + payload.Get().size())).U32(command).Raw(payload.Get());
    return request.Get();
}

struct Sent {
    std::vector<std::vector<uint8_t>> replies;
};

inline int32_t Keep(void* context, const uint8_t* bytes, int32_t length) {
    static_cast<Sent*>(context)->replies.emplace_back(bytes, bytes + length);
    return length;
}

// Answers one record and gives every reply it sent.
inline std::vector<std::vector<uint8_t>> Answer(const std::vector<uint8_t>& record, int32_t length = -1) {
    Sent sent;
    ProcessDebugPacket(record.data(), length < 0 ? static_cast<int32_t>(record.size()) : length, Keep, &sent);
    return sent.replies;
}

// The body of a reading command's reply (after magic, length and command), or empty when no single
// reply came.
inline std::vector<uint8_t> BodyOf(uint32_t command, const Le& payload = Le()) {
    const auto replies = Answer(RequestOf(command, payload));
    if (replies.size() != 1 || replies[0].size() < 12) return {};
    return std::vector<uint8_t>(replies[0].begin() + 12, replies[0].end());
}

// A reply's words read in order.
class WireReader {
public:
    explicit WireReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
        return value;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    uint64_t U64() {
        const uint64_t low = U32();
        return low | static_cast<uint64_t>(U32()) << 32;
    }
    float F32() {
        const uint32_t bits = U32();
        float value = 0;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    double F64() {
        const uint64_t bits = U64();
        double value = 0;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    std::string Text() {
        const uint32_t size = U32();
        std::string text;
        for (uint32_t i = 0; i < size && m_at < m_bytes.size(); ++i) text.push_back(static_cast<char>(Byte()));
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
    size_t Position() const { return m_at; }
    size_t Left() const { return m_at < m_bytes.size() ? m_bytes.size() - m_at : 0; }

private:
    uint8_t Byte() { return m_at < m_bytes.size() ? m_bytes[m_at++] : 0; }
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};
