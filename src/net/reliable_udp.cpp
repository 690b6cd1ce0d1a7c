#include "net/reliable_udp.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <strings.h>

#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "foundation/text/crc32.h"
#include "net/socket_table.h"
#include "net/wire_format.h"

namespace {

constexpr int32_t kRing = 255;
// A peer heard from no longer than this is forgotten, so that the list of peers stays bounded.
constexpr int64_t kPeerForgetMicroseconds = 60 * 1000000LL;
// A datagram still unacknowledged this long after its first send, and sent this many times by
// then, gives its peer up: a peer that went silent would otherwise be sent every datagram again
// for as long as the game runs, and each one kept. Both bounds hold, so that neither a resend time
// of 0 (every frame) nor one of 30 seconds gives a peer up after a pause of a moment or a single
// try.
constexpr int64_t kGiveUpMicroseconds = 30 * 1000000LL;
constexpr int32_t kLeastSendsBeforeGivingUp = 5;

struct RelyPeer {
    std::string address;
    int32_t port;
    int32_t socketId;
    uint32_t received[kRing];
    uint8_t start;
    uint8_t write;
    int64_t lastAck;
    int64_t lastHeard;
};

struct RelyResend {
    uint32_t sequence;
    std::vector<uint8_t> datagram;
    std::string host;
    int32_t port;
    int32_t socketId;
    int64_t lastSent;
    int64_t firstSent;
    int32_t sends;
};

struct RelyState {
    uint32_t sequence = 1;
    std::list<RelyPeer> peers;
    std::list<RelyResend> resends; // oldest send first
    float resendTime = 3.0f;
    float ackSendTime = 1.0f;
};
RelyState Rely;

int32_t PendingAcks(const RelyPeer& peer) { return peer.write >= peer.start ? peer.write - peer.start : peer.write + kRing - peer.start; }

int64_t Seconds(float seconds) { return static_cast<int64_t>(static_cast<double>(seconds) * 1000000.0); }

// Builds and sends one datagram, and keeps a data datagram for resending; the send's result. An
// acknowledgement is sent once: when it is lost, the data it answers comes again and is
// acknowledged again, so keeping it would only resend it, for ever, to a peer that went silent.
int32_t SendSequenced(int32_t socketId, const char* host, int32_t port, const uint8_t* payload, int32_t size, uint32_t type) {
    const uint32_t sequence = Rely.sequence++;
    std::vector<uint8_t> datagram(static_cast<size_t>(size) + RELY_HEADER_SIZE);
    if (size > 0) memcpy(datagram.data() + RELY_HEADER_SIZE, payload, static_cast<size_t>(size));
    Rely_WriteHeader(datagram.data(), size, type, sequence);
    const int32_t sent = Rely_SendRaw(socketId, host, port, datagram.data(), static_cast<int32_t>(datagram.size()));
    if (type == RELY_DATA) {
        const int64_t now = Timing_Time();
        Rely.resends.push_back(RelyResend{sequence, std::move(datagram), host, port, socketId, now, now, 1});
    }
    return sent;
}

bool GivesUp(const RelyResend& record, int64_t now) {
    return record.sends >= kLeastSendsBeforeGivingUp && now - record.firstSent >= kGiveUpMicroseconds;
}

// Drops every datagram still waiting for the peer of `record` (taken out of the list already), with
// the line that says so: the peer is lost, as a connection is.
void GiveUpPeer(const RelyResend& record) {
    int32_t dropped = 1;
    for (auto it = Rely.resends.begin(); it != Rely.resends.end();) {
        if (it->socketId == record.socketId && it->port == record.port && it->host == record.host) {
            it = Rely.resends.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    OutputConsole->Output("RELY: no acknowledgement from %s:%d in %d seconds, giving up on it: %d packets dropped\n",
                          record.host.c_str(), static_cast<int>(record.port),
                          static_cast<int>(kGiveUpMicroseconds / 1000000), static_cast<int>(dropped));
}

void SendAcks(RelyPeer& peer) {
    const int32_t pending = PendingAcks(peer);
    if (pending == 0) return;
    std::vector<uint8_t> words(static_cast<size_t>(pending) * 4);
    ByteWriter out(words.data(), words.size());
    int32_t index = peer.start;
    for (int32_t i = 0; i < pending; ++i) {
        out.U32(peer.received[index]);
        index = (index + 1) % kRing;
    }
    SendSequenced(peer.socketId, peer.address.c_str(), peer.port, words.data(), static_cast<int32_t>(words.size()), RELY_ACK);
    peer.start = peer.write;
    peer.lastAck = Timing_Time();
}

RelyPeer* FindPeer(int32_t socketId, const char* sender, int32_t port) {
    for (RelyPeer& peer : Rely.peers) {
        if (peer.socketId == socketId && peer.port == port && peer.address == sender) return &peer;
    }
    return nullptr;
}

void QueueAck(RelyPeer& peer, uint32_t sequence) {
    peer.received[peer.write] = sequence;
    peer.write = static_cast<uint8_t>((peer.write + 1) % kRing);
    // A full ring would wrap and lose every pending acknowledgement: send them now instead.
    if (PendingAcks(peer) == kRing - 1) SendAcks(peer);
}

} // namespace

void Rely_WriteHeader(uint8_t* datagram, int32_t payloadLength, uint32_t type, uint32_t sequence) {
    ByteWriter out(datagram, RELY_HEADER_SIZE);
    out.U32(0);
    out.U32(type);
    out.U32(sequence);
    out.PatchU32(0, Crc32_Bytes(datagram + 4, payloadLength + RELY_HEADER_SIZE - 4));
}

int32_t Rely_SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* bytes, int32_t length) {
    return Network_SendUdp(socketId, host, port, bytes, length, false);
}

int32_t Rely_SendData(int32_t socketId, const char* host, int32_t port, const uint8_t* payload, int32_t size) {
    const int32_t sent = SendSequenced(socketId, host, port, payload, size, RELY_DATA);
    if (sent < 0) return sent;
    return sent >= RELY_HEADER_SIZE + 1 ? sent - RELY_HEADER_SIZE : -4;
}

bool Rely_RecordReceipt(int32_t socketId, const char* sender, int32_t senderPort, uint32_t sequence) {
    RelyPeer* peer = FindPeer(socketId, sender, senderPort);
    const int64_t now = Timing_Time();
    if (peer == nullptr) {
        Rely.peers.push_back(RelyPeer{sender, senderPort, socketId, {}, 0, 0, now, now});
        peer = &Rely.peers.back();
    } else {
        peer->lastHeard = now;
        for (uint32_t entry : peer->received) {
            if (entry != sequence) continue;
            OutputConsole->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence), sender, senderPort);
            // Its acknowledgement may be what was lost: acknowledge it again, or the sender resends for ever.
            QueueAck(*peer, sequence);
            return false;
        }
    }
    QueueAck(*peer, sequence);
    return true;
}

const uint8_t* Rely_Receive(int32_t socketId, const uint8_t* datagram, int32_t length, const char* sender,
                            int32_t senderPort) {
    if (length < RELY_HEADER_SIZE) {
        OutputConsole->Output("RELY: malformed packet from %s:%d (too short).  discarding!\n", sender, senderPort);
        return nullptr;
    }
    ByteReader in(datagram, static_cast<size_t>(length));
    const uint32_t crc = in.U32();
    if (Crc32_Bytes(datagram + 4, length - 4) != crc) {
        OutputConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender, senderPort);
        return nullptr;
    }
    const auto type = static_cast<uint8_t>(in.U32()); // the low byte alone says it
    const uint32_t sequence = in.U32();
    switch (type) {
    case RELY_UNSEQUENCED:
        return datagram + 8;
    case RELY_DATA:
        return Rely_RecordReceipt(socketId, sender, senderPort, sequence) ? datagram + RELY_HEADER_SIZE : nullptr;
    case RELY_ACK: {
        if (!Rely_RecordReceipt(socketId, sender, senderPort, sequence)) return nullptr;
        // Whole words only: a trailing part of one is no acknowledgement.
        while (in.Remaining() >= 4) {
            const uint32_t acknowledged = in.U32();
            for (auto it = Rely.resends.begin(); it != Rely.resends.end(); ++it) {
                if (it->sequence != acknowledged) continue;
                Rely.resends.erase(it);
                break;
            }
        }
        return nullptr;
    }
    default:
        OutputConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, senderPort);
        return nullptr;
    }
}

void Rely_SetOption(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return;
    const float number = strtof(value, nullptr);
    if (strcasecmp(name, "resend_time") == 0 && number <= 30.0f) Rely.resendTime = number;
    if (strcasecmp(name, "ack_send_time") == 0 && number <= 10.0f) Rely.ackSendTime = number;
}

void Rely_Service() {
    const int64_t now = Timing_Time();
    for (auto it = Rely.peers.begin(); it != Rely.peers.end();) {
        if (now - it->lastAck > Seconds(Rely.ackSendTime)) SendAcks(*it);
        if (now - it->lastHeard > kPeerForgetMicroseconds && PendingAcks(*it) == 0) {
            it = Rely.peers.erase(it);
        } else {
            ++it;
        }
    }
    while (!Rely.resends.empty() && now - Rely.resends.front().lastSent > Seconds(Rely.resendTime)) {
        RelyResend record = std::move(Rely.resends.front());
        Rely.resends.pop_front();
        if (GivesUp(record, now)) {
            GiveUpPeer(record);
            continue;
        }
        const int32_t sent = Rely_SendRaw(record.socketId, record.host.c_str(), record.port, record.datagram.data(),
                                          static_cast<int32_t>(record.datagram.size()));
        if (sent < 0) continue;
        record.lastSent = now;
        ++record.sends;
        Rely.resends.push_back(std::move(record));
    }
}

void Rely_Reset() { Rely = RelyState{}; }

int32_t Rely_PeerCount() { return static_cast<int32_t>(Rely.peers.size()); }
int32_t Rely_ResendCount() { return static_cast<int32_t>(Rely.resends.size()); }
uint32_t Rely_NextSequence() { return Rely.sequence; }

bool Rely_Awaits(uint32_t sequence) {
    for (const RelyResend& record : Rely.resends) {
        if (record.sequence == sequence) return true;
    }
    return false;
}
