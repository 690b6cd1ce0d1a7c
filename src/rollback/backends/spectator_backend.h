#pragma once

#include <cstdint>

#include "rollback/core/game_input.h"
#include "rollback/core/session.h"
#include "rollback/net/udp_protocol.h"
#include "rollback/net/udp_transport.h"

// The backend of a spectator: it follows one host over UDP and replays the confirmed inputs of
// every player that the host's peer-to-peer backend pushes to it, one host frame per SyncInput, in
// order, with the disconnect flags the host's own frames had. It never predicts and never rolls
// back: a frame the host has not sent yet answers PredictionThreshold (wait), one the 64-frame ring
// has already overwritten GeneralFailure (the spectator fell too far behind, for good). `FramesWaiting` tells the game how far behind it is,
// so that it can replay several frames a tick and catch up before the ring runs over.
//
// Peer data never reaches the ring unchecked: a host input with a negative frame, or whose size is
// not players x input size, is dropped with a log line.
class SpectatorBackend : public Backend, public Udp::Callbacks {
public:
    static constexpr int32_t kRingFrames = 64;

    // Binds the socket to `local_port` (0: any free port) and starts the handshake with the host.
    // A host text that does not parse is logged, and the backend goes on without a host. The
    // caller keeps players x input size within one combined input (GameInput::kMaxBytes).
    SpectatorBackend(SessionListener* listener, uint16_t local_port, int32_t num_players, int32_t input_size,
                     const char* host_address, uint16_t host_port);
    ~SpectatorBackend() override = default;
    SpectatorBackend(const SpectatorBackend&) = delete;
    SpectatorBackend& operator=(const SpectatorBackend&) = delete;

    RollbackError Poll() override;
    RollbackError AddPlayer(const PlayerRecord*, int32_t*) override { return RollbackError::Unsupported; }
    RollbackError AddLocalInput(int32_t, const void*, int32_t) override { return RollbackError::Ok; }
    RollbackError SyncInput(void* values, int32_t size, int32_t* disconnect_flags) override;
    RollbackError AdvanceFrame() override;
    RollbackError DisconnectPlayer(int32_t) override { return RollbackError::Unsupported; }
    RollbackError GetNetworkStats(NetworkStats*, int32_t) override { return RollbackError::Unsupported; }
    RollbackError SetFrameDelay(int32_t, int32_t) override { return RollbackError::Unsupported; }
    RollbackError SetDisconnectTimeout(int32_t) override { return RollbackError::Unsupported; }
    RollbackError SetDisconnectNotifyStart(int32_t) override { return RollbackError::Unsupported; }
    // Every frame a spectator replays is one its host's players agreed on: it synchronises on any
    // (a room change, the game's end) as the host did.
    RollbackError SyncOnFrame() override { return RollbackError::Ok; }
    // The frames from the host not replayed yet, the next one among them (0 before it arrives).
    int32_t FramesWaiting() override;

    void OnMessage(const NetAddress& from, const uint8_t* bytes, int32_t length) override;
    void OnRelayMessage(const NetAddress&, const UdpRelayMsg&, int32_t) override {}

    // One event of the host endpoint, as the poll hands it on (tests hand their own).
    void OnHostEvent(const UdpProtocolEvent& event);

    // What tests observe.
    uint16_t LocalPort() const;
    const Udp& Transport() const { return _udp; }
    bool Synchronizing() const { return _synchronizing; }
    int32_t NextFrame() const { return _next_input_to_send; }

private:
    void PollUdpProtocolEvents();
    // The disconnect flags of a replayed frame, from what the host last said of its players.
    int32_t DisconnectFlags(int32_t frame) const;
    void RaisePlayerEvent(SessionEventCode code);

    SessionListener* _callbacks;
    PollList _poll;
    Udp _udp;
    UdpProtocol _host;
    bool _synchronizing = true;
    int32_t _input_size;
    int32_t _num_players;
    int32_t _next_input_to_send = 0;
    int32_t _last_received_frame = -1;
    GameInput _inputs[kRingFrames];
    uint32_t _session_value = 0;
};
