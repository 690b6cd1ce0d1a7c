// Any bytes received on a rollback session's socket: read as a peer datagram, either refused or
// accepted with every frame of an Input decodable inside its input size, the record written back
// at its type's size and read again to the same bytes; read as a relay message, written back at the
// size of its type's fields and read again to the same bytes. Nothing is read or written outside
// the datagram or the records, and no datagram reaches an assertion.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "rollback/net/relay_msg.h"
#include "rollback/net/udp_msg.h"

namespace {

UdpMsg g_read;
UdpMsg g_again;
uint8_t g_wire[kUdpMsgMaxSize];
uint8_t g_wireAgain[kUdpMsgMaxSize];

void CheckPeerDatagram(const uint8_t* data, size_t size) {
    if (ReadUdpMsg(data, size, &g_read) != nullptr) return;
    const uint32_t length = WriteUdpMsg(g_read, g_wire, sizeof g_wire);
    if (length > size) abort();
    if (g_read.type == static_cast<uint8_t>(UdpMsgType::Input)) {
        const auto& in = g_read.u.input;
        const int frames = CountInputFrames(in.bits, in.num_bits, in.input_size);
        if (frames < 0) abort();
        GameInput reference;
        std::memset(&reference, 0, sizeof reference);
        int decoded = 0;
        DecodeInputs(g_read, &reference, in.start_frame, [&](const GameInput& input) {
            if (input.size != in.input_size) abort();
            decoded++;
        });
        if (decoded != frames) abort();
    }
    if (ReadUdpMsg(g_wire, length, &g_again) != nullptr) abort();
    if (WriteUdpMsg(g_again, g_wireAgain, sizeof g_wireAgain) != length) abort();
    if (std::memcmp(g_wire, g_wireAgain, length) != 0) abort();
}

void CheckRelayDatagram(const uint8_t* data, size_t size) {
    const UdpRelayMsg msg = ReadRelayMsg(data, size);
    uint8_t wire[kRelayMsgBufferSize];
    ByteCursor cursor = ByteCursor::ForWriting(wire, sizeof wire);
    WriteRelayMsg(msg, &cursor);
    if (cursor.position < 16 || cursor.position > 44) abort();
    const UdpRelayMsg again = ReadRelayMsg(wire, cursor.position);
    uint8_t wireAgain[kRelayMsgBufferSize];
    ByteCursor cursorAgain = ByteCursor::ForWriting(wireAgain, sizeof wireAgain);
    WriteRelayMsg(again, &cursorAgain);
    if (cursorAgain.position != cursor.position || std::memcmp(wire, wireAgain, cursor.position) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (IsRelayDatagram(data, size))
        CheckRelayDatagram(data, size);
    else
        CheckPeerDatagram(data, size);
    // Both readers take any bytes: the other one too, as a hostile relay or peer might send them.
    CheckRelayDatagram(data, size);
    CheckPeerDatagram(data, size);
    return 0;
}
