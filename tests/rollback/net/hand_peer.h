#pragma once

// The other side of an endpoint written by hand: the datagrams of the wire format built byte by
// byte from the layout tables, and a plain loopback socket that sends and drains them, for the
// tests of an endpoint and of a backend against a peer that may send anything.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rollback/net/wire_bytes.h"
#include "support/loopback_net.h"

// A frame's changes as (bit index, new value).
using FrameChanges = std::vector<std::pair<int, int>>;

inline uint32_t WireU32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; i--) value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + static_cast<size_t>(i)));
    return value;
}
inline uint16_t WireU16(const std::string& bytes, size_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) | (static_cast<uint8_t>(bytes.at(offset + 1)) << 8));
}
inline int WireType(const std::string& datagram) { return datagram.size() >= 12 ? static_cast<uint8_t>(datagram[9]) : -1; }

inline std::string AsString(const WireBytes& wire) { return {wire.bytes.begin(), wire.bytes.end()}; }

inline WireBytes WireHeader(size_t size, int type, uint16_t magic, uint16_t seq) {
    WireBytes wire(size);
    wire.Put(5, magic, 2).Put(7, seq, 2).Put(9, static_cast<uint64_t>(type), 1).Put(10, 1, 2);
    return wire;
}

// Frames packed as the peer would: per change 1, its value, its 8-bit index; then 0.
inline std::vector<uint8_t> PackFrames(const std::vector<FrameChanges>& frames, int* numBits) {
    std::vector<uint8_t> bits(512, 0);
    int offset = 0;
    auto put = [&](int bit) {
        if (bit) bits[static_cast<size_t>(offset / 8)] |= static_cast<uint8_t>(1u << (offset % 8));
        offset++;
    };
    for (const auto& frame : frames) {
        for (auto [index, value] : frame) {
            put(1);
            put(value);
            for (int b = 0; b < 8; b++) put((index >> b) & 1);
        }
        put(0);
    }
    *numBits = offset;
    bits.resize(static_cast<size_t>((offset + 7) / 8));
    return bits;
}

struct InputWire {
    uint16_t magic = 0;
    uint16_t seq = 0;
    int32_t generation = 0;
    int32_t startFrame = 0;
    int32_t ackGeneration = -1;
    int32_t ackFrame = -1;
    int inputSize = 1;
    std::vector<FrameChanges> frames;
    bool disconnect = false;
    int numBitsOverride = -1;
    uint32_t status[4] = {0, 0, 0, 0};

    std::string Bytes() const {
        int numBits = 0;
        const auto bits = PackFrames(frames, &numBits);
        WireBytes wire = WireHeader(47 + bits.size(), 3, magic, seq);
        for (int i = 0; i < 4; i++) wire.Put(12 + 4 * static_cast<size_t>(i), status[i], 4);
        wire.Put(28, static_cast<uint32_t>(generation), 4).Put(32, static_cast<uint32_t>(startFrame), 4);
        wire.Put(36, static_cast<uint32_t>(ackGeneration), 4);
        wire.Put(40, (static_cast<uint32_t>(ackFrame) << 1) | (disconnect ? 1u : 0u), 4);
        wire.Put(44, static_cast<uint64_t>(numBitsOverride >= 0 ? numBitsOverride : numBits), 2);
        wire.Put(46, static_cast<uint64_t>(inputSize), 1);
        for (size_t i = 0; i < bits.size(); i++) wire.Put(47 + i, bits[i], 1);
        return AsString(wire);
    }
};

// The other side written by hand on a plain socket.
struct HandPeer {
    LoopbackDatagrams socket;
    uint16_t magic = 0x5A5A;
    uint16_t seq = 0;

    void Send(uint16_t port, const std::string& bytes) { socket.SendTo(port, bytes); }
    // Every datagram already waiting (loopback delivers as the send returns).
    std::vector<std::string> Drain() {
        std::vector<std::string> got;
        for (std::string one = socket.Receive(nullptr, 0); !one.empty(); one = socket.Receive(nullptr, 0)) got.push_back(one);
        return got;
    }
    static std::vector<std::string> OfType(const std::vector<std::string>& datagrams, int type) {
        std::vector<std::string> out;
        for (const auto& d : datagrams)
            if (WireType(d) == type) out.push_back(d);
        return out;
    }
    std::string SyncReply(uint32_t random, uint16_t replyMagic) {
        return AsString(WireHeader(16, 2, replyMagic, seq++).Put(12, random, 4));
    }
    std::string Simple(int type, size_t size) { return AsString(WireHeader(size, type, magic, seq++)); }
};
