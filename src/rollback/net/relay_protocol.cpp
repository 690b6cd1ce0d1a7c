/*
 * Runs the client's conversation with a relay as a small state machine over an unreliable
 * transport. The first poll sends request-info and moves the state from NothingSent to
 * WaitingForAnswer; the first rejection or response moves it to Answered, and later ones are
 * acknowledged but change nothing. Outgoing requests sit in _msg_by_id, where ResendDue finds
 * them, until OnMsg sees their acknowledgement. What the relay reports is queued as events, which
 * GetEvent hands out in order of arrival.
 */
#include "rollback/net/relay_protocol.h"

#include <cstdio>
#include <cstring>

#include "rollback/core/rollback_clock.h"
#include "rollback/core/rollback_log.h"

namespace {

// Gives 0 to 15, or -1 for a character that is not a hexadecimal digit. A dash also gives -1, so
// ParseUuid tests for it separately.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Both refusals keep their wording up to where the text would follow: a token is a credential and
// goes nowhere, not even when it is wrong.
void PrintTokenRefusal(const char* why) {
    std::fprintf(stdout, "User token should be a valid UUID string. %s\n", why);
    // Standard output may be buffered; the flush makes the line appear at once.
    std::fflush(stdout);
}

} // namespace

UdpRelayProtocol::UdpRelayProtocol(Udp* udp, uint32_t session_value, uint32_t relay_ip, uint16_t relay_port,
                                   uint64_t user_value)
    : _udp(udp), _session_value(session_value), _relay_addr{relay_ip, relay_port}, _user_value(user_value) {}

bool UdpRelayProtocol::OnLoopPoll() {
    // Without a transport nothing is sent and the state stays at NothingSent.
    if (_udp == nullptr) return true;
    ResendDue();
    if (_state == State::NothingSent) {
        UdpRelayMsg request(RelayMsgType::RequestInfo);
        request.u.request_info.session_value = _session_value;
        request.u.request_info.user_value = _user_value;
        // The token is copied into the message, and the stored message is what gets resent, so a
        // token set after this point does not reach the relay.
        std::memcpy(request.u.request_info.user_token, _user_token, sizeof _user_token);
        SendMsg(request);
        _state = State::WaitingForAnswer;
    }
    return true;
}

bool UdpRelayProtocol::HandlesMsg(const NetAddress& from) const {
    return from.ip == _relay_addr.ip && from.port == _relay_addr.port;
}

// Called once per message from SendMsg and SendAck, not from ResendDue, so repeats do not add to
// the statistics. A message dropped for address 0 is still counted.
void UdpRelayProtocol::CountSent() {
    _packets_sent += 1;
    _bytes_sent += kCountedMessageBytes;
}

// Takes its own copy because the id is stamped into it. Storing the message comes before sending:
// ResendDue does the first transmission as well as the later ones.
void UdpRelayProtocol::SendMsg(UdpRelayMsg msg) {
    LogMsg("relay-send", msg);
    CountSent();
    msg.message_id = _next_message_id++;
    ROLLBACK_ASSERT(_msg_by_id.find(msg.message_id) == _msg_by_id.end());
    // The current time makes the new message due at once, so the ResendDue call below sends it
    // without waiting for the next poll.
    _msg_by_id.emplace(msg.message_id, Waiting{Rollback_Milliseconds(), msg});
    Log("Added msg: %u to _msg_by_id. size: %u.\n", msg.message_id, static_cast<unsigned>(_msg_by_id.size()));
    ResendDue();
}

void UdpRelayProtocol::WriteAndSend(const UdpRelayMsg& msg) {
    // An address that could not be parsed is 0, which would only reach this machine.
    if (_relay_addr.ip == 0) {
        // A dropped message stays in the map, so it comes back here at each resend interval.
        Log("Dropping a relay message for address 0.\n");
        return;
    }
    uint8_t buffer[kRelayMsgBufferSize];
    ByteWriter out(buffer, sizeof buffer);
    WriteRelayMsg(msg, &out);
    _udp->SendTo(buffer, static_cast<int32_t>(out.Position()), 0, _relay_addr);
}

void UdpRelayProtocol::ResendDue() {
    // One clock reading serves the whole pass. Taking the signed difference keeps the order right
    // when the counter wraps: a time of 0xFFFFFFF0 against a now of 0x10 gives -32, which is due,
    // while a plain comparison would hold the message back for weeks.
    const uint32_t now = Rollback_Milliseconds();
    for (auto& [id, waiting] : _msg_by_id) {
        // Due when its time is not after now, on the wrapping clock.
        if (static_cast<int32_t>(waiting.next_send_time - now) > 0) continue;
        WriteAndSend(waiting.msg);
        // The interval counts from now, not from the missed time, so a late poll causes no burst:
        // a message due at 100 and polled at 350 goes out once and is next due at 450.
        waiting.next_send_time = now + kResendInterval;
    }
}

// An acknowledgement skips the map and is sent a single time, with its own message id left at 0.
// If it is lost, a repeat of the relay's message brings about another one.
void UdpRelayProtocol::SendAck(uint32_t acked_id) {
    UdpRelayMsg ack(RelayMsgType::MsgAck);
    ack.u.msg_ack.acked_id = acked_id;
    LogMsg("relay-send-msg-ack", ack);
    CountSent();
    WriteAndSend(ack);
}

void UdpRelayProtocol::OnMsg(const UdpRelayMsg& msg) {
    LogMsg("relay-recv", msg);
    switch (static_cast<RelayMsgType>(msg.type)) {
        case RelayMsgType::MsgAck: {
            // One lookup: the iterator found is the one erased.
            const auto found = _msg_by_id.find(msg.u.msg_ack.acked_id);
            // A repeated acknowledgement, or one for an unknown id, finds nothing and is ignored.
            if (found != _msg_by_id.end()) _msg_by_id.erase(found);
            return;
        }
        case RelayMsgType::Ping:
        // Pings and pongs are logged and end here, with neither an acknowledgement nor a reply.
        case RelayMsgType::Pong: return;
        default: break;
    }
    // Acknowledged before the state is looked at, so a repeated answer or an unknown type is still
    // confirmed; otherwise the relay could go on waiting for it.
    SendAck(msg.message_id);
    switch (static_cast<RelayMsgType>(msg.type)) {
        case RelayMsgType::ConnectionRejected:
            // The state test lets one answer through: OnRejected and OnResponseInfo both leave
            // WaitingForAnswer, so a duplicate raises no second event.
            if (_state == State::WaitingForAnswer) OnRejected(msg.u.connection_rejected.reason);
            break;
        case RelayMsgType::ResponseInfo:
            if (_state == State::WaitingForAnswer) OnResponseInfo(msg);
            break;
        case RelayMsgType::StartGame: {
            RelayEvent event;
            event.type = RelayEvent::kStartGame;
            event.u.start_game.peers = msg.u.start_game.peers;
            RaiseEvent(event, "kStartGame");
            break;
        }
        default: break;
    }
}

void UdpRelayProtocol::OnRejected(uint8_t reason) {
    _state = State::Answered;
    RelayEvent event;
    if (reason == 2 || reason == 5) {
        event.type = RelayEvent::kConnectionRejected;
        RaiseEvent(event, "kConnectionRejected");
    } else if (reason == 4) {
        event.type = RelayEvent::kNotSupportedProtocolVersion;
        // (The union's braces set only its first member: the text is emptied here, to its end.)
        event.u.not_supported = {};
        event.u.not_supported.reason = reason;
        RaiseEvent(event, "kNotSupportedProtocolVersion");
    } else {
        // Reasons other than 2, 4 and 5 land here, 0 and unknown values included.
        event.type = RelayEvent::kGameFull;
        RaiseEvent(event, "kGameFull");
    }
}

void UdpRelayProtocol::OnResponseInfo(const UdpRelayMsg& msg) {
    // Set before the room is checked, so even an impossible room counts as the relay's answer and
    // a later response-info is not considered.
    _state = State::Answered;
    const int32_t room_size = msg.u.response_info.room_size;
    // Widened from an unsigned byte, so it cannot be negative and needs just the upper test below.
    // In a room of 2 the valid indexes are 0 and 1; an index of 2 is refused.
    const int32_t you = msg.u.response_info.you;
    RelayEvent event;
    // The backend sizes itself from these: a room it cannot hold is no place in a room at all.
    if (room_size < 1 || room_size > kMaxRoomSize || you >= room_size) {
        Log("relay-recv response-info describes no room of 1 to %d players (room_size: %d, you: %d): taken as a "
            "rejection.\n",
            kMaxRoomSize, room_size, you);
        event.type = RelayEvent::kConnectionRejected;
        RaiseEvent(event, "kConnectionRejected");
        return;
    }
    event.type = RelayEvent::kConnected;
    event.u.connected.room_size = room_size;
    event.u.connected.you = you;
    RaiseEvent(event, "kConnected");
}

void UdpRelayProtocol::RaiseEvent(const RelayEvent& event, const char* name) {
    Log("%s (event: %s).\n", "relay-event", name);
    _event_queue.push_back(event);
}

bool UdpRelayProtocol::GetEvent(RelayEvent* event) {
    // Head and size are equal exactly when no event is left, which covers the freshly cleared
    // queue, where both are 0.
    if (_event_head == _event_queue.size()) return false;
    *event = _event_queue[_event_head++];
    // The head must be reset together with the clear, or it would point past the events pushed
    // next. With three events queued it goes 1, 2, 3, and at 3 both return to 0.
    if (_event_head == _event_queue.size()) {
        _event_queue.clear();
        _event_head = 0;
    }
    return true;
}

void UdpRelayProtocol::SendStartGameRequest(uint32_t peers) {
    UdpRelayMsg request(RelayMsgType::StartGameRequest);
    request.u.start_game_request.peers = peers;
    // Goes through the same map as request-info, so it too is repeated until acknowledged.
    SendMsg(request);
}

RollbackError UdpRelayProtocol::SetUserToken(const char* text) {
    const auto token = ParseUuid(text);
    if (!token) return RollbackError::InvalidUserToken;
    std::memcpy(_user_token, token->data(), sizeof _user_token);
    return RollbackError::Ok;
}

std::optional<std::array<uint8_t, 16>> UdpRelayProtocol::ParseUuid(const char* text) {
    // The pattern ^[A-Fa-f0-9-]{36}$: exactly 36 characters, each a hexadecimal digit or a dash.
    size_t length = 0;
    bool symbols = text != nullptr;
    // The walk gives up at the first wrong symbol, and at 37 characters for a longer text, which
    // is enough to know that the length is wrong. A null text skips it altogether.
    for (; symbols && text[length] != '\0' && length <= 36; length++)
        if (text[length] != '-' && HexDigit(text[length]) < 0) symbols = false;
    if (!symbols || length != 36) {
        PrintTokenRefusal("Uuid contains wrong symbols or has invalid length");
        return std::nullopt;
    }
    std::array<uint8_t, 16> bytes{};
    size_t count = 0;
    // Holds the first digit of a pair, or -1 when none is pending. It survives a dash, so "5-a"
    // gives the byte 0x5a.
    int high = -1;
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '-') continue;
        const int digit = HexDigit(text[i]);
        if (high < 0) {
            high = digit;
            continue;
        }
        // Counting goes on past the array, although storing stops, so that too many digits are
        // noticed: 36 digits make 18 pairs and are refused below. The usual 32 digits with 4
        // dashes make exactly 16.
        if (count < bytes.size()) bytes[count] = static_cast<uint8_t>(high << 4 | digit);
        count++;
        high = -1;
    }
    if (count != bytes.size()) {
        PrintTokenRefusal("Wrong format");
        return std::nullopt;
    }
    return bytes;
}

void UdpRelayProtocol::GetNetworkStats(NetworkStats* stats) {
    const uint32_t now = Rollback_Milliseconds();
    // Zero means that no query has been made yet, so the first one starts the measuring time.
    if (_stats_start_time == 0) _stats_start_time = now != 0 ? now : 1;
    const uint32_t elapsed = now - _stats_start_time;
    const double seconds = elapsed / 1000.0;
    // The first query has no elapsed time, and the test avoids a division by zero. Ten messages
    // over 1000 ms are 2800 bytes, or 2.73 here, which kbps_sent below cuts to 2.
    const double kbps = elapsed == 0 ? 0.0 : _bytes_sent / seconds / 1024.0;
    const double pps = elapsed == 0 ? 0.0 : _packets_sent / seconds;
    Log("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f %%.\n", kbps,
        static_cast<int>(_packets_sent), pps, _bytes_sent / 1024.0);
    stats->send_queue_len = static_cast<int32_t>(_msg_by_id.size());
    stats->recv_queue_len = 0;
    stats->ping = -1;
    stats->kbps_sent = static_cast<int32_t>(kbps);
    stats->local_frames_behind = -10;
    stats->remote_frames_behind = -1;
}

void UdpRelayProtocol::LogMsg(const char* prefix, const UdpRelayMsg& msg) {
    switch (static_cast<RelayMsgType>(msg.type)) {
        case RelayMsgType::RequestInfo:
            // Prints the session value alone; the user value and the token in the same body are
            // left out of the log.
            Log("%s request-info (%d).\n", prefix, static_cast<int>(msg.u.request_info.session_value));
            break;
        case RelayMsgType::ConnectionRejected: Log("%s connection-rejected.\n", prefix); break;
        case RelayMsgType::ResponseInfo:
            Log("%s response-info room_size: %d, you: %d.\n", prefix, msg.u.response_info.room_size,
                msg.u.response_info.you);
            break;
        case RelayMsgType::Ping: Log("%s ping (%d).\n", prefix, static_cast<int>(msg.u.ping.value)); break;
        case RelayMsgType::Pong: Log("%s pong (%d).\n", prefix, static_cast<int>(msg.u.pong.value)); break;
        case RelayMsgType::MsgAck: Log("%s msg-ack (%d).\n", prefix, static_cast<int>(msg.u.msg_ack.acked_id)); break;
        case RelayMsgType::StartGameRequest:
            Log("%s start-game-request (peers: %d).\n", prefix, static_cast<int>(msg.u.start_game_request.peers));
            break;
        case RelayMsgType::StartGame:
            Log("%s start-game (peers: %d).\n", prefix, static_cast<int>(msg.u.start_game.peers));
            break;
        default: Log("Unknown UdpRelayMsg type: %u.\n", static_cast<unsigned>(msg.type)); break;
    }
}
