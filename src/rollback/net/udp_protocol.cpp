/*
 * Drives one peer connection from handshake to shutdown on top of an unreliable datagram socket.
 * Outgoing messages pass through `SendMsg`, which stamps and queues them, and `PumpSendQueue`,
 * which puts them on the wire; incoming ones pass through the checks of `OnMsg` to one handler per
 * type. Handlers don't call the owner: they append to an event queue it drains with `GetEvent`.
 * `Init` and then `Synchronize` must come first, and `OnLoopPoll` must run regularly, since every
 * retry, report and time-out hangs on it. Local inputs stay pending and are sent again until an
 * acknowledgement releases them.
 */
#include "rollback/net/udp_protocol.h"

#include <sys/random.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "rollback/core/rollback_clock.h"
#include "rollback/core/rollback_log.h"

namespace {

// Unguessable values for the magic and the handshake: a peer that could predict them could
// answer a handshake it never saw.
uint32_t ProtocolRandom() {
    uint32_t value = 0;
    // An interrupted or short read is tried again, up to eight times; another error leaves the
    // loop at once. Either way the value then comes from `std::random_device`, so a caller gets a
    // number in every case that returns.
    for (int attempt = 0; attempt < 8; attempt++) {
        const ssize_t got = getrandom(&value, sizeof value, 0);
        if (got == static_cast<ssize_t>(sizeof value)) return value;
        if (got < 0 && errno != EINTR) break;
    }
    std::random_device device;
    return static_cast<uint32_t>(device());
}

GameInput BlankInput() {
    GameInput input;
    input.Init(nullptr, 1);
    return input;
}

// The span from `since` to `now` on the wrapping clock.
uint32_t Elapsed(uint32_t now, uint32_t since) { return now - since; }

} // namespace

UdpProtocol::UdpProtocol()
    : _last_received_input(BlankInput()), _last_sent_input(BlankInput()), _last_acked_input(BlankInput()),
      _received(std::make_unique<UdpMsg>()) {
    // Either value at zero or below leaves its half of the simulation in `PumpSendQueue` switched
    // off.
    _send_latency = GetConfigInt("rollback_network_delay");
    _oop_percent = GetConfigInt("rollback_oop_percent");
    for (auto& status : _peer_connect_status) status = ConnectStatus::Reset();
}

UdpProtocol::~UdpProtocol() = default;

void UdpProtocol::Init(Udp* udp, PollList* list, int32_t queue, uint32_t ip, uint16_t port, ConnectStatus* localStatus,
                       uint32_t sessionValue) {
    _udp = udp;
    _queue = queue;
    _local_connect_status = localStatus;
    _session_value = sessionValue;
    _peer_addr = NetAddress{ip, port};
    // Zero is kept out because `_remote_magic_number` uses it for "not known yet". A peer whose
    // magic were 0 would pass the magic check in `OnMsg` before any handshake had finished.
    do {
        _magic_number = static_cast<uint16_t>(ProtocolRandom());
    } while (_magic_number == 0);
    // The list holds a plain pointer to this object, so the endpoint has to stay alive and in
    // place for as long as the list is polled.
    list->push_back(this);
}

// Starts the handshake, and does nothing before `Init`. The first request goes out here;
// `OnSyncReply` sends the following ones and `OnLoopPoll` repeats one that gets no matching
// answer.
void UdpProtocol::Synchronize() {
    if (_udp == nullptr) return;
    _current_state = State::Syncing;
    _roundtrips_remaining = kNumSyncPackets;
    _sync_request_received = false;
    SendSyncRequest();
}

// `id` is used as an index unchecked and must lie from 0 to `UDP_MSG_MAX_PLAYERS` - 1. The answer
// is this peer's view of the player, as gathered from its Input messages by `OnInput`; `frame` is
// written in both cases.
bool UdpProtocol::GetPeerConnectStatus(int32_t id, int32_t* frame) const {
    const ConnectStatus& status = _peer_connect_status[id];
    *frame = status.LastFrame();
    return !status.Disconnected();
}

void UdpProtocol::SendInput(const GameInput& input) {
    if (_udp == nullptr) return;
    // Outside Running the input is not kept, yet a message still goes out: after `Disconnect` it
    // is the one that carries `disconnect_requested` to the peer.
    if (_current_state == State::Running) {
        _timesync.AdvanceFrame(input, _local_frame_advantage, _remote_frame_advantage);
        _pending_output.push_back(input);
    }
    SendPendingOutput();
}

// Sends everything not yet acknowledged, as far as one message holds it, and removes nothing from
// `_pending_output`. A lost datagram therefore needs no resend of its own: the next one repeats
// its frames. Only `DropAckedOutput` and `OnNewGeneration` shorten the queue.
void UdpProtocol::SendPendingOutput() {
    auto msg = NewMsg(UdpMsgType::Input);
    auto& in = msg->u.input;
    if (!_pending_output.empty()) {
        const GameInput& last = _last_acked_input;
        const GameInput& first = _pending_output.front();
        // The first pending frame is encoded as changes against the last acknowledged one, so
        // within a generation the two must be neighbours: after 9 is acknowledged the queue has to
        // start at 10. With a gap the peer would apply the changes to the wrong input.
        ROLLBACK_ASSERT(last.frame == -1 || last.generation != first.generation || (last.frame + 1) == first.frame);
        // The encoder wants consecutive frames in one array, which a deque does not give. The
        // scratch vector keeps its capacity from one send to the next. A message has a single
        // `start_generation`, so the copy ends where the generation changes.
        _frames.clear();
        for (const GameInput& pending : _pending_output) {
            // No message carries more frames than 4096 bits can hold at one bit each.
            if (pending.generation != first.generation || _frames.size() >= MAX_COMPRESSED_BITS) break;
            _frames.push_back(pending);
        }
        const int carried = EncodeInputs(_frames.data(), static_cast<int>(_frames.size()), &last, msg.get());
        if (carried > 0) _last_sent_input = _frames[static_cast<size_t>(carried) - 1];
    } else {
        // With nothing pending the message carries no frames, but its acknowledgement, connection
        // states and disconnect flag still matter to the peer.
        EncodeInputs(nullptr, 0, nullptr, msg.get());
    }
    in.ack_generation = _last_received_input.generation;
    in.ack_frame = _last_received_input.frame;
    in.disconnect_requested = _current_state == State::Disconnected;
    for (int i = 0; i < UDP_MSG_MAX_PLAYERS; i++)
        in.peer_connect_status[i] = _local_connect_status != nullptr ? _local_connect_status[i] : ConnectStatus{0};
    // The peer's reader refuses 4096 bits or more, and the wire buffer in `SendToPeer` is sized
    // for 4095.
    ROLLBACK_ASSERT(in.num_bits < MAX_COMPRESSED_BITS);
    SendMsg(std::move(msg));
}

// Acknowledges without the inputs and player states of a full Input message. `OnInput` sends no
// acknowledgement itself, so the peer's pending queue shrinks only after this or
// `SendPendingOutput` has run.
void UdpProtocol::SendInputAck() {
    auto msg = NewMsg(UdpMsgType::InputAck);
    msg->u.input_ack.ack_generation = _last_received_input.generation;
    msg->u.input_ack.ack_frame = _last_received_input.frame;
    SendMsg(std::move(msg));
}

bool UdpProtocol::HandlesMsg(const NetAddress& from, const uint8_t* bytes, int32_t length) const {
    if (_udp == nullptr) return false;
    if (from.ip != _peer_addr.ip || from.port != _peer_addr.port) return false;
    return _session_value == 0 || (length > 0 && bytes[0] == static_cast<uint8_t>(_queue));
}

// Changes state only: no event is queued and nothing is sent here. The socket pointer stays for
// another `kShutdownTimer` milliseconds so that messages with the disconnect flag can still leave,
// then `OnLoopPoll` clears it.
void UdpProtocol::Disconnect() {
    _connected = false;
    _current_state = State::Disconnected;
    _shutdown_timeout = Rollback_Milliseconds() + kShutdownTimer;
}

// Hands out events oldest first. On an empty queue it answers false and leaves `event` untouched,
// so the owner can loop until false.
bool UdpProtocol::GetEvent(UdpProtocolEvent* event) {
    if (_event_queue.empty()) return false;
    *event = _event_queue.front();
    _event_queue.pop_front();
    return true;
}

void UdpProtocol::GetNetworkStats(NetworkStats* stats) const {
    // Counts local inputs awaiting acknowledgement, not the datagrams held in `_send_queue`.
    stats->send_queue_len = static_cast<int32_t>(_pending_output.size());
    stats->ping = _round_trip_time;
    stats->kbps_sent = _kbps_sent;
    stats->local_frames_behind = _local_frame_advantage;
    stats->remote_frames_behind = _remote_frame_advantage;
}

// Estimates where the peer is now: its last received frame plus the frames it has run, at 60 a
// second, while that input travelled for half a round trip. With frame 100 received, a round trip
// of 100 ms and local frame 105, that is 100 + 50 * 60 / 1000 = 103, an advantage of -2. A
// positive value means this side is behind. The stored frame also bounds how far ahead `RefusalOf`
// lets a new generation start.
void UdpProtocol::SetLocalFrameNumber(int32_t localFrame) {
    _local_frame = localFrame;
    // In 64 bits: the round trip comes from a peer's echo and may be anything.
    const int64_t remoteFrame = _last_received_input.frame + static_cast<int64_t>(_round_trip_time / 2) * 60 / 1000;
    _local_frame_advantage = static_cast<int32_t>(remoteFrame - localFrame);
}

int32_t UdpProtocol::RecommendFrameDelay() { return _timesync.RecommendFrameWaitDuration(false); }

// A generation's number is also its first frame, which is why frames are compared with it. For
// generation 50, pending old frames 48 and 49 stay while 50 and 51 go, as the new generation
// replaces them. New inputs are appended behind the old ones, so the first entry of the new
// generation ends the walk.
void UdpProtocol::OnNewGeneration(int32_t generation) {
    Log("OnNewGeneration generation: %d.\n", generation);
    for (auto it = _pending_output.begin(); it != _pending_output.end();) {
        if (it->generation == generation) break;
        if (it->frame < generation) {
            ++it;
            continue;
        }
        Log("Throwing away old generation pending output frame (%d, %d)\n", it->generation, it->frame);
        it = _pending_output.erase(it);
    }
}

std::unique_ptr<UdpMsg> UdpProtocol::NewMsg(UdpMsgType type) {
    // A message is some four kilobytes: one sent is kept for the next, made again in place, where
    // an allocation would clear as much again.
    if (_spare_msgs.empty()) return std::make_unique<UdpMsg>(type);
    std::unique_ptr<UdpMsg> msg = std::move(_spare_msgs.back());
    _spare_msgs.pop_back();
    // Destroying and constructing in place gives the body the same cleared start as a new message,
    // so no field of the previous one leaks into the next.
    std::destroy_at(msg.get());
    std::construct_at(msg.get(), type);
    return msg;
}

void UdpProtocol::KeepSpare(std::unique_ptr<UdpMsg> msg) {
    // Beyond `kSpareMsgs` the message is freed when the parameter goes out of scope.
    if (msg != nullptr && _spare_msgs.size() < kSpareMsgs) _spare_msgs.push_back(std::move(msg));
}

void UdpProtocol::QueueEvent(const UdpProtocolEvent& event) {
    if (event.type == UdpProtocolEvent::Synchronized) Log("%s (event: Synchronized).\n", "Queuing event");
    _event_queue.push_back(event);
}

void UdpProtocol::LogMsg(const char* prefix, const UdpMsg& msg) const {
    switch (static_cast<UdpMsgType>(msg.type)) {
        case UdpMsgType::SyncRequest:
            Log("%s sync-request (%d).\n", prefix, static_cast<int>(msg.u.sync_request.random_request));
            break;
        case UdpMsgType::SyncReply: Log("%s sync-reply (%d).\n", prefix, static_cast<int>(msg.u.sync_reply.random_reply)); break;
        case UdpMsgType::Input:
            Log("%s game-compressed-input (%d, %d) (+ %d bits).\n", prefix, msg.u.input.start_generation,
                msg.u.input.start_frame, msg.u.input.num_bits);
            break;
        case UdpMsgType::QualityReport: Log("%s quality report.\n", prefix); break;
        case UdpMsgType::QualityReply: Log("%s quality reply.\n", prefix); break;
        case UdpMsgType::KeepAlive: Log("%s keep alive.\n", prefix); break;
        case UdpMsgType::InputAck: Log("%s input ack.\n", prefix); break;
        default: break;
    }
}

// Takes ownership of the message. The sequence number is given on queueing, not on sending, so a
// datagram held back by the simulation still shows its true place in the order. The byte and
// packet counts and `_last_send_time` also refer to the moment of queueing.
void UdpProtocol::SendMsg(std::unique_ptr<UdpMsg> msg) {
    LogMsg("send", *msg);
    const uint32_t now = Rollback_Milliseconds();
    _packets_sent += 1;
    _last_send_time = now;
    _bytes_sent += static_cast<int32_t>(PacketSize(*msg));
    msg->magic = _magic_number;
    msg->sequence_number = _next_send_seq++;
    _send_queue.push_back(QueueEntry{now, _peer_addr, std::move(msg)});
    PumpSendQueue();
}

void UdpProtocol::SendToPeer(const NetAddress& dest, UdpMsg* msg) {
    // An unroutable address (a host text of 0.0.0.0) would only send to ourselves.
    if (dest.ip == 0) {
        Log("Dropping a datagram for address 0.\n");
        return;
    }
    // Session value and queue are filled in here, the magic and sequence number in `SendMsg`;
    // callers of `NewMsg` set just the body.
    msg->session_value = _session_value;
    msg->queue = static_cast<uint8_t>(_queue);
    // 47 + 4102 / 8 = 559 bytes, enough for the longest Input message.
    uint8_t wire[kUdpMsgMaxSize];
    const uint32_t length = WriteUdpMsg(*msg, wire, sizeof wire);
    _udp->SendTo(wire, static_cast<int32_t>(length), 0, dest);
}

// Sends what is due, in order. It runs after each `SendMsg` and at each poll, because a message
// held back by the simulated delay has no other timer.
void UdpProtocol::PumpSendQueue() {
    while (!_send_queue.empty()) {
        QueueEntry& entry = _send_queue.front();
        const uint32_t now = Rollback_Milliseconds();
        if (_send_latency > 0) {
            const uint32_t latency = static_cast<uint32_t>(_send_latency);
            // The wait is two thirds of the latency plus a random part of up to about a third: for
            // 60 ms it is 40 + (0 to 59) / 3, so 40 to 59 ms. It is drawn again at each attempt. A
            // head that is not due stops the loop, so delay alone never reorders messages.
            const uint32_t jitter = (latency * 2) / 3 + (static_cast<uint32_t>(std::rand()) % latency) / 3;
            if (Elapsed(now, entry.queue_time) < jitter) break;
        }
        // Reordering takes one message out of the line and lets later ones overtake it. There is a
        // single slot, so no other is picked until that one has gone. Without latency the hold is
        // 0 to 999 ms.
        if (_oop_percent > 0 && _rogue_packet.msg == nullptr && std::rand() % 100 < _oop_percent) {
            const uint32_t delay = static_cast<uint32_t>(std::rand()) % (static_cast<uint32_t>(_send_latency) * 10 + 1000);
            Log("creating rogue oop (seq: %d  delay: %d)\n", entry.msg->sequence_number, static_cast<int>(delay));
            _rogue_packet.send_time = now + delay;
            _rogue_packet.dest_addr = entry.dest_addr;
            _rogue_packet.msg = std::move(entry.msg);
        } else {
            SendToPeer(entry.dest_addr, entry.msg.get());
            KeepSpare(std::move(entry.msg));
        }
        _send_queue.pop_front();
    }
    // The signed difference stays right when the millisecond clock wraps, as long as the two times
    // are less than half its range apart.
    if (_rogue_packet.msg != nullptr && static_cast<int32_t>(Rollback_Milliseconds() - _rogue_packet.send_time) > 0) {
        Log("sending rogue oop!\n");
        SendToPeer(_rogue_packet.dest_addr, _rogue_packet.msg.get());
        KeepSpare(std::move(_rogue_packet.msg));
    }
}

void UdpProtocol::SendSyncRequest() {
    // Each request draws a new value, so a reply to an earlier request no longer matches in
    // `OnSyncReply` and one slow answer cannot count for two round trips.
    _random = ProtocolRandom() & 0xFFFF;
    auto msg = NewMsg(UdpMsgType::SyncRequest);
    msg->u.sync_request.random_request = _random;
    SendMsg(std::move(msg));
    _last_sync_request_time = Rollback_Milliseconds();
}

const char* UdpProtocol::RefusalOf(const UdpMsg& msg) const {
    if (msg.type != static_cast<uint8_t>(UdpMsgType::Input) || msg.u.input.num_bits == 0) return nullptr;
    // The reader has refused frame numbers out of range.
    const auto& in = msg.u.input;
    // Frames already received may be repeated, since the sender repeats until acknowledged. With
    // frame 20 received, a start at 21 or lower passes and one at 22 is refused.
    if (in.start_generation == _last_received_input.generation) {
        // A gap would make the walk skip frames it never saw.
        if (in.start_frame > _last_received_input.frame + 1) return "frames start past the next one expected";
        return nullptr;
    }
    if (_last_received_input.generation != -1 && in.start_generation < _last_received_input.generation) {
        // A late datagram of an older generation would take the received frames backwards.
        return "generation going back";
    }
    // A new generation (the first frames of all among them) restarts the count wherever it says:
    // taken from further ahead than a peer can be, its frames would be the only ones that follow.
    if (static_cast<int64_t>(in.start_frame) > static_cast<int64_t>(_local_frame) + kMostFramesAhead)
        return "frames start further past this side's frame than a peer can be";
    return nullptr;
}

void UdpProtocol::OnMsg(const uint8_t* bytes, int32_t length) {
    // One message object is reused for every datagram, so its content holds only until the next
    // call; handlers copy what they keep.
    UdpMsg& msg = *_received;
    if (const char* reason = ReadUdpMsg(bytes, length < 0 ? 0 : static_cast<size_t>(length), &msg)) {
        Log("Dropping a malformed datagram of %d bytes (%s).\n", length, reason);
        return;
    }
    // The peer is there, whether or not this datagram can be used (a running peer's, before this
    // side's handshake has its magic).
    _last_heard_time = Rollback_Milliseconds();
    _heard_from_peer = true;
    const auto type = static_cast<UdpMsgType>(msg.type);
    // Handshake messages skip the magic and sequence checks: the peer's magic is learned from the
    // reply that completes the handshake, and until then there is nothing to compare with.
    if (type != UdpMsgType::SyncRequest && type != UdpMsgType::SyncReply) {
        if (msg.magic != _remote_magic_number) {
            LogMsg("recv rejecting", msg);
            return;
        }
        // The 16-bit difference wraps, so it works across 65535. With 10 stored, 12 gives 2 and
        // passes, while 8 gives 65534 and is dropped. The stored number is the last accepted one
        // itself, so a duplicate gives 0 and passes; handlers must bear being run twice.
        const uint16_t distance = static_cast<uint16_t>(msg.sequence_number - _next_recv_seq);
        if (distance > kMaxSeqDistance) {
            Log("dropping out of order packet (seq: %d, last seq:%d)\n", msg.sequence_number, _next_recv_seq);
            return;
        }
    }
    if (const char* reason = RefusalOf(msg)) {
        Log("Dropping a datagram whose input frames do not follow (%s).\n", reason);
        return;
    }
    // Set only after `RefusalOf`, so a refused input datagram does not move the sequence window.
    _next_recv_seq = msg.sequence_number;
    LogMsg("recv", msg);
    bool handled = false;
    switch (type) {
        case UdpMsgType::SyncRequest: handled = OnSyncRequest(msg); break;
        case UdpMsgType::SyncReply: handled = OnSyncReply(msg); break;
        case UdpMsgType::Input: handled = OnInput(msg); break;
        case UdpMsgType::QualityReport: handled = OnQualityReport(msg); break;
        case UdpMsgType::QualityReply: handled = OnQualityReply(msg); break;
        case UdpMsgType::KeepAlive: handled = true; break;
        case UdpMsgType::InputAck: handled = OnInputAck(msg); break;
        default: break;
    }
    // A message its handler turned down does not count as a sign of life for the interruption and
    // time-out checks of the running state.
    if (!handled) return;
    _last_recv_time = Rollback_Milliseconds();
    // Pairs each NetworkInterrupted event with one NetworkResumed, and arms the notice for the
    // next silence.
    if (_disconnect_notify_sent && _current_state == State::Running) {
        QueueEvent(UdpProtocolEvent(UdpProtocolEvent::NetworkResumed));
        _disconnect_notify_sent = false;
    }
}

bool UdpProtocol::OnSyncRequest(const UdpMsg& msg) {
    if (_current_state == State::Disconnected) {
        Log("Ignoring sync request as current_state is Disconnected.\n");
        return false;
    }
    // Until this side's handshake is complete the stored magic is 0 and a request with any magic
    // is answered.
    if (_remote_magic_number != 0 && msg.magic != _remote_magic_number) {
        Log("Ignoring sync request from unknown endpoint (%d != %d).\n", msg.magic, _remote_magic_number);
        return false;
    }
    // The reply echoes the peer's value unchanged. It is sent in the Running state too: the peer
    // may still need answers after this side has finished its own five.
    auto reply = NewMsg(UdpMsgType::SyncReply);
    reply->u.sync_reply.random_reply = msg.u.sync_request.random_request;
    SendMsg(std::move(reply));
    // Done for the first request alone, so a peer that repeats its requests does not set the pace
    // of this side's.
    if (!_sync_request_received) {
        // Answer with our own request at the next poll rather than after the retry interval.
        _sync_request_received = true;
        _last_sync_request_time = 0;
    }
    return true;
}

bool UdpProtocol::OnSyncReply(const UdpMsg& msg) {
    if (_current_state != State::Syncing) {
        Log("Ignoring SyncReply while not synching.\n");
        // A late reply from the known peer still counts as a sign of life, though it changes
        // nothing else.
        return msg.magic == _remote_magic_number;
    }
    if (msg.u.sync_reply.random_reply != _random) {
        Log("sync reply %d != %d.  Keep looking...\n", static_cast<int>(msg.u.sync_reply.random_reply),
            static_cast<int>(_random));
        return false;
    }
    if (!_connected) {
        QueueEvent(UdpProtocolEvent(UdpProtocolEvent::Connected));
        _connected = true;
    }
    Log("Checking sync state (%d round trips remaining).\n", static_cast<int>(_roundtrips_remaining));
    // Starting from five, the first four matching replies raise Synchronizing with counts 1 to 4
    // and send the next request; the fifth raises Synchronized and enters Running.
    if (--_roundtrips_remaining == 0) {
        Log("Synchronized!\n");
        QueueEvent(UdpProtocolEvent(UdpProtocolEvent::Synchronized));
        _current_state = State::Running;
        // Zero means "never" to `OnLoopPoll`, so the first running poll sends inputs and a quality
        // report and starts the statistics without waiting for an interval.
        _last_quality_report_time = 0;
        _last_network_stats_interval = 0;
        _last_input_packet_recv_time = 0;
        _last_received_input.frame = -1;
        // From here on `OnMsg` lets this peer's inputs, reports and acknowledgements through, and
        // `OnSyncRequest` turns away a different magic.
        _remote_magic_number = msg.magic;
    } else {
        UdpProtocolEvent event(UdpProtocolEvent::Synchronizing);
        event.u.synchronizing.total = static_cast<int32_t>(kNumSyncPackets);
        event.u.synchronizing.count = static_cast<int32_t>(kNumSyncPackets - _roundtrips_remaining);
        QueueEvent(event);
        SendSyncRequest();
    }
    return true;
}

bool UdpProtocol::OnInput(const UdpMsg& msg) {
    const auto& in = msg.u.input;
    // A disconnect request only queues an event, once; the state changes when the owner calls
    // `Disconnect`. The player states in such a message are ignored, while its frames and
    // acknowledgement are still used.
    if (in.disconnect_requested) {
        if (_current_state != State::Disconnected && !_disconnect_event_sent) {
            Log("Disconnecting endpoint on remote request.\n");
            QueueEvent(UdpProtocolEvent(UdpProtocolEvent::Disconnected));
            _disconnect_event_sent = true;
        }
    } else {
        // While a player is connected its last frame only grows: a reordered report keeps the
        // later one. Once it is given up the bit stays, and the frame it was given up at only moves
        // back: a peer that had fewer of its inputs gives it up at an earlier frame, every peer
        // then moves its own disconnect back to that frame, and so does a later report of it.
        for (int i = 0; i < UDP_MSG_MAX_PLAYERS; i++) {
            ConnectStatus& mine = _peer_connect_status[i];
            const ConnectStatus theirs = in.peer_connect_status[i];
            if (theirs.Disconnected()) {
                // With a player given up at frame 120, a report of 115 moves it to 115 and one of
                // 125 is ignored.
                if (!mine.Disconnected() || theirs.LastFrame() < mine.LastFrame()) mine = theirs;
            } else if (!mine.Disconnected() && theirs.LastFrame() > mine.LastFrame()) {
                mine.SetLastFrame(theirs.LastFrame());
            }
        }
    }
    if (in.num_bits != 0) {
        _last_received_input.size = in.input_size;
        // Matches the encoder, which takes all zero bits as reference when the acknowledged input
        // is of another generation. Setting the frame to one before the start makes the first
        // carried frame count as new.
        if (in.start_generation != _last_received_input.generation) {
            _last_received_input.generation = in.start_generation;
            _last_received_input.frame = in.start_frame - 1;
            std::memset(_last_received_input.bits, 0, sizeof _last_received_input.bits);
        }
        // Must follow the reset above. With frame 12 received and a message carrying 9 to 14, this
        // is 13: the changes of 9 to 12 are passed over, because the stored bits already include
        // them, and 13 and 14 are applied.
        const int32_t firstNew = _last_received_input.frame + 1;
        // Keeps the log loop to frames the message really has, when all of them are older than the
        // one stored.
        const int32_t carried = CountInputFrames(in.bits, in.num_bits, in.input_size);
        for (int32_t frame = in.start_frame; frame < firstNew && frame - in.start_frame < carried; frame++)
            Log("Skipping past frame:(%d, %d) current is (%d, %d).\n", in.start_generation, frame,
                _last_received_input.generation, _last_received_input.frame);
        // The stored input is changed in place and serves as reference for the next frame, so each
        // event gets a copy of the complete input, not just its changes.
        DecodeInputs(msg, &_last_received_input, firstNew, [this](const GameInput& input) {
            UdpProtocolEvent event(UdpProtocolEvent::Input);
            event.u.input = input;
            QueueEvent(event);
            _last_input_packet_recv_time = Rollback_Milliseconds();
            char desc[512] = "";
            input.Desc(desc, sizeof desc);
            Log("Sending frame (%d, %d) to queue %d (%s).\n", input.generation, input.frame, _queue, desc);
        });
    }
    DropAckedOutput(in.ack_generation, in.ack_frame);
    return true;
}

// Releases frames before the acknowledged one and keeps that one. With 8 to 11 pending, an
// acknowledgement of 10 drops 8 and 9 and makes 9 the encoder's reference, so the queue starts
// right after it as `SendPendingOutput` asserts. Frame 10 is sent again and the peer skips it.
void UdpProtocol::DropAckedOutput(int32_t ackGeneration, int32_t ackFrame) {
    while (!_pending_output.empty()) {
        const GameInput& oldest = _pending_output.front();
        if (oldest.generation != ackGeneration || oldest.frame >= ackFrame) break;
        Log("Throwing away acked pending output frame (%d, %d)\n", oldest.generation, oldest.frame);
        // The copy has to come before the pop, which ends the life of the referenced entry.
        _last_acked_input = oldest;
        _pending_output.pop_front();
    }
}

bool UdpProtocol::OnInputAck(const UdpMsg& msg) {
    DropAckedOutput(msg.u.input_ack.ack_generation, msg.u.input_ack.ack_frame);
    return true;
}

bool UdpProtocol::OnQualityReport(const UdpMsg& msg) {
    auto reply = NewMsg(UdpMsgType::QualityReply);
    // The peer's clock reading goes back as it came; it means something only to the peer.
    reply->u.quality_reply.pong = msg.u.quality_report.ping;
    SendMsg(std::move(reply));
    _remote_frame_advantage = msg.u.quality_report.frame_advantage;
    return true;
}

bool UdpProtocol::OnQualityReply(const UdpMsg& msg) {
    // The echoed value is this side's own earlier clock reading, so the two clocks need not agree.
    // Time spent in a send queue is part of the result.
    _round_trip_time = static_cast<int32_t>(Rollback_Milliseconds() - msg.u.quality_reply.pong);
    return true;
}

// Averages over the whole time since the first update, not over the last interval, and adds 28
// header bytes per packet. With 40000 bytes in 600 packets over 10 seconds, 56800 / 10 / 1024
// gives 5.5, stored as 5: units of 1024 bytes a second.
void UdpProtocol::UpdateNetworkStats() {
    const uint32_t now = Rollback_Milliseconds();
    if (_stats_start_time == 0) _stats_start_time = now;
    const uint32_t elapsed = now - _stats_start_time;
    const int32_t total = _bytes_sent + kUdpHeaderSize * _packets_sent;
    const float seconds = static_cast<float>(elapsed) / 1000.0f;
    // The first update measures over no time at all: nothing to divide by yet.
    _kbps_sent = elapsed == 0 ? 0 : static_cast<int32_t>(static_cast<float>(total) / seconds / 1024.0f);
    const double pps = elapsed == 0 ? 0.0 : static_cast<double>(_packets_sent) * 1000.0 / elapsed;
    const double overhead = _bytes_sent == 0 ? 0.0 : 100.0 * kUdpHeaderSize * _packets_sent / _bytes_sent;
    Log("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f    UDP Overhead: %.2f %%.\n",
        static_cast<double>(_kbps_sent), _packets_sent, pps, total / 1024.0, overhead);
}

void UdpProtocol::DisconnectWhenSilent(uint32_t now, uint32_t heard) {
    // A time-out of 0 switches this off. The flag is shared with `OnInput`, so silence and a
    // remote request together raise one Disconnected event.
    if (_disconnect_timeout == 0 || _disconnect_event_sent || Elapsed(now, heard) <= _disconnect_timeout) return;
    Log("Endpoint has stopped receiving packets for %d ms.  Disconnecting.\n", static_cast<int>(_disconnect_timeout));
    QueueEvent(UdpProtocolEvent(UdpProtocolEvent::Disconnected));
    _disconnect_event_sent = true;
}

bool UdpProtocol::OnLoopPoll() {
    if (_udp == nullptr) return true;
    const uint32_t now = Rollback_Milliseconds();
    PumpSendQueue();
    switch (_current_state) {
        case State::Syncing:
            if (_last_sync_request_time == 0 || Elapsed(now, _last_sync_request_time) > kSyncRetryInterval) {
                Log("No luck syncing after %d ms... Re-queueing sync packet.\n", static_cast<int>(kSyncRetryInterval));
                SendSyncRequest();
            }
            // A peer heard from that falls silent is given up as in the running game, so that the
            // backend ends the synchronisation without it rather than wait for ever; one never
            // heard from is waited for (it may not have started yet). Its handshake's datagrams are
            // seconds apart, so any datagram of it counts: a peer that runs already is heard.
            if (_heard_from_peer) DisconnectWhenSilent(now, _last_heard_time);
            break;
        case State::Running:
            // Measures from the last new frame received, and a resend sets the same time, so while
            // no frames come in the pending inputs are repeated about once per interval rather
            // than at each poll.
            if (_last_input_packet_recv_time == 0 || Elapsed(now, _last_input_packet_recv_time) > kRunningRetryInterval) {
                Log("Haven't exchanged packets in a while (last received:%d  last sent:%d).  Resending.\n",
                    _last_received_input.frame, _last_sent_input.frame);
                SendPendingOutput();
                _last_input_packet_recv_time = now;
            }
            if (_last_quality_report_time == 0 || Elapsed(now, _last_quality_report_time) > kQualityReportInterval) {
                auto msg = NewMsg(UdpMsgType::QualityReport);
                // The wire field is a signed byte: -2 becomes 254 under the mask and -2 again in
                // the cast.
                msg->u.quality_report.frame_advantage = static_cast<int8_t>(_local_frame_advantage & 0xFF);
                msg->u.quality_report.ping = now;
                SendMsg(std::move(msg));
                _last_quality_report_time = now;
            }
            if (_last_network_stats_interval == 0 || Elapsed(now, _last_network_stats_interval) > kNetworkStatsInterval) {
                UpdateNetworkStats();
                _last_network_stats_interval = now;
            }
            if (_last_send_time != 0 && Elapsed(now, _last_send_time) > kKeepAliveInterval) {
                Log("Sending keep alive packet\n");
                SendMsg(NewMsg(UdpMsgType::KeepAlive));
            }
            if (_disconnect_timeout != 0 && _disconnect_notify_start != 0 && !_disconnect_notify_sent &&
                Elapsed(now, _last_recv_time) > _disconnect_notify_start) {
                Log("Endpoint has stopped receiving packets for %d ms.  Sending notification.\n",
                    static_cast<int>(_disconnect_notify_start));
                UdpProtocolEvent event(UdpProtocolEvent::NetworkInterrupted);
                // The time left before the disconnection: with a time-out of 5000 and a notice
                // after 750 the event says 4250.
                event.u.network_interrupted.disconnect_timeout = static_cast<int32_t>(_disconnect_timeout - _disconnect_notify_start);
                QueueEvent(event);
                _disconnect_notify_sent = true;
            }
            DisconnectWhenSilent(now, _last_recv_time);
            break;
        case State::Disconnected:
            if (static_cast<int32_t>(now - _shutdown_timeout) > 0) {
                Log("Shutting down udp connection.\n");
                // From here on polls return at the top, `HandlesMsg` claims nothing and
                // `SendInput` does nothing.
                _udp = nullptr;
                _shutdown_timeout = 0;
            }
            break;
    }
    return true;
}
