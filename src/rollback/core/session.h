#pragma once

#include <cstdint>
#include <memory>

// The session interface of the rollback core: the record the game side drives, the backend it
// owns, the listener through which backends reach the game, the error codes, and the records that
// cross between backend and game. Every call answers a RollbackError; none throws.

enum class RollbackError : int32_t {
    Ok = 0,
    // A spectator's host is so far ahead that the needed frame has left the spectator's buffer;
    // also a game state that could not be loaded back.
    GeneralFailure = -1,
    InvalidSession = 1,
    PlayerOutOfRange = 3,
    PredictionThreshold = 4,
    Unsupported = 5,
    NotSynchronized = 6,
    InRollback = 7,
    PlayerDisconnected = 9,
    TooManySpectators = 10,
    InvalidRequest = 11,
    SyncOnFrameNotReady = 12,
    InvalidUserToken = 13,
};

enum class PlayerType : int32_t { Local = 0, Remote = 1, Spectator = 2 };

// The argument of AddPlayer. A player's handle is its queue index, player_num - 1; spectators are
// never addressed by handle (events about the spectator in slot i carry 1000 + i).
struct PlayerRecord {
    PlayerType type;
    int32_t player_num; // 1-based; ignored for spectators
    uint32_t address;   // IPv4, network byte order
    uint16_t port;      // host byte order
};

// One player's connection word as the peer-to-peer backend keeps it and the wire carries it: bit 0
// disconnected, bits 1 to 31 the last frame whose input is known (signed, -1 none).
struct ConnectStatus {
    uint32_t word;

    static constexpr ConnectStatus Reset() { return {0xFFFFFFFEu}; }
    bool Disconnected() const { return (word & 1u) != 0; }
    int32_t LastFrame() const { return static_cast<int32_t>(word) >> 1; }
    void SetDisconnected(bool disconnected) { word = (word & ~1u) | (disconnected ? 1u : 0u); }
    void SetLastFrame(int32_t frame) { word = (static_cast<uint32_t>(frame) << 1) | (word & 1u); }
};

enum class SessionEventCode : int32_t {
    ConnectedToPeer = 1000,
    SynchronizingWithPeer = 1001,
    SynchronizedWithPeer = 1002,
    Running = 1003,
    DisconnectedFromPeer = 1004,
    TimeSync = 1005,
    ConnectionInterrupted = 1006,
    ConnectionResumed = 1007,
    RelayGameFull = 1008,
    RelayConnected = 1009,
    RelayConnectionRejected = 1010,
    RelayUnsupportedProtocol = 1011,
    // A sync test's frame simulated again did not match its first run (reported on standard error
    // and through the listener's ReportMismatch first); once per frame, with the frame in
    // `mismatch`, which the game reads as rollback_current_frame. It is how a game tells a clean
    // sync test from one that reported.
    SyncTestMismatch = 1012,
};

// What OnEvent hands the game: the code, then the payload of that code. Bytes a code does not fill
// are unspecified.
struct SessionEvent {
    SessionEventCode code;
    union {
        struct {
            int32_t player;
        } peer; // ConnectedToPeer, SynchronizedWithPeer, DisconnectedFromPeer, ConnectionResumed
        struct {
            int32_t player;
            int32_t count; // handshake round trips done
            int32_t total;
        } synchronizing;
        struct {
            int32_t frames_ahead; // frames the local side should wait
        } timesync;
        struct {
            int32_t frame; // the frame whose second run differed
        } mismatch;
        struct {
            int32_t player;
            int32_t disconnect_timeout; // milliseconds left before the disconnect
        } interrupted;
        struct {
            int32_t player; // the local player's index the relay assigned
            int32_t num_players;
        } relay_connected;
        struct {
            uint8_t reason;
            char text[256]; // always NUL-ended
        } unsupported_protocol;
    } u;
};

// The RelayUnsupportedProtocol event: at most 255 characters of `text` (none when null), always
// NUL-ended in the last of its 256 bytes, whatever the relay sent.
SessionEvent SessionEvent_RelayUnsupportedProtocol(uint8_t reason, const char* text);

// Filled by GetNetworkStats.
struct NetworkStats {
    int32_t send_queue_len;       // inputs the peer has not acknowledged
    int32_t recv_queue_len;       // always 0
    int32_t ping;                 // round trip, milliseconds
    int32_t kbps_sent;
    int32_t local_frames_behind;  // the endpoint's two frame advantages
    int32_t remote_frames_behind;
};

struct PeerStats {
    int32_t local_frames_behind;
    int32_t remote_frames_behind;
    int32_t ping;
};

// Filled by GetSessionStats; owns its array of peer records.
struct SessionStats {
    uint32_t kbps_sent;
    uint32_t kbps_received;
    uint32_t packets_sent_per_second;
    uint32_t packets_received_per_second;
    uint32_t frames_per_second;
    int32_t rollback_frames;    // frames re-simulated since the session started
    int32_t local_frame_delay;  // the local player's queue, 0 when none is known
    int32_t time_sync_frames;   // sum of every TimeSync event's frames_ahead
    int32_t peer_count;
    std::unique_ptr<PeerStats[]> peers;

    // Makes room for `count` peer records, allocating again only when the count changes.
    void SetPeerCount(int32_t count);
};

// How the backends reach the game: implemented once by the game side, by the test's own listener
// in tests. The backend keeps the pointer and never frees the listener.
class SessionListener {
public:
    virtual ~SessionListener() = default;
    // The whole game state as a blob of its own (freed through FreeState), with the list of
    // instance ids that goes beside it.
    virtual bool SaveState(uint8_t** blob, int32_t* size, int32_t** id_list, int32_t* id_count) = 0;
    virtual bool LoadState(const uint8_t* blob, int32_t size, const int32_t* id_list) = 0;
    virtual bool LogState(const char* file_name, const uint8_t* blob, int32_t size) = 0;
    virtual bool CompareStates(const uint8_t* blob_a, uint32_t size_a, const uint8_t* blob_b, int32_t size_b) = 0;
    // A sync test's report of a frame whose second run differed from its first (`original` the
    // first run's state): both states logged, "state-original.log" then "state-rollback.log", and
    // compared. A listener that would decode each state twice for that overrides it.
    virtual void ReportMismatch(const uint8_t* original, int32_t original_size, const uint8_t* rollback,
                                int32_t rollback_size) {
        LogState("state-original.log", original, original_size);
        LogState("state-rollback.log", rollback, rollback_size);
        CompareStates(original, static_cast<uint32_t>(original_size), rollback, rollback_size);
    }
    virtual void FreeState(void* pointer) = 0;
    // Simulate one frame during a re-simulation: SyncInput, the step, the backend's AdvanceFrame.
    virtual bool AdvanceFrame() = 0;
    virtual bool OnEvent(const SessionEvent& event) = 0;
    virtual bool MayStartRunning() = 0;
};

// A session's backend. The base answers every optional request as below; a backend overrides
// what it supports.
class Backend {
public:
    virtual ~Backend() = default;
    virtual RollbackError Poll() { return RollbackError::Ok; }
    virtual RollbackError AddPlayer(const PlayerRecord* player, int32_t* handle) = 0;
    virtual RollbackError AddLocalInput(int32_t handle, const void* values, int32_t size) = 0;
    virtual RollbackError SyncInput(void* values, int32_t size, int32_t* disconnect_flags) = 0;
    virtual RollbackError AdvanceFrame() { return RollbackError::Ok; }
    virtual RollbackError DisconnectPlayer(int32_t) { return RollbackError::Ok; }
    virtual RollbackError GetNetworkStats(NetworkStats*, int32_t) { return RollbackError::Ok; }
    virtual RollbackError SetFrameDelay(int32_t, int32_t) { return RollbackError::Unsupported; }
    virtual RollbackError SetDisconnectTimeout(int32_t) { return RollbackError::Unsupported; }
    virtual RollbackError SetDisconnectNotifyStart(int32_t) { return RollbackError::Unsupported; }
    virtual RollbackError SetRandomInput(bool) { return RollbackError::Unsupported; }
    virtual RollbackError SyncOnFrame() { return RollbackError::Unsupported; }
    virtual RollbackError RequestStartGame() { return RollbackError::Unsupported; }
    virtual RollbackError SetUserToken(const char*) { return RollbackError::Unsupported; }
    virtual int32_t GetConfirmedFrame() { return -1; }
    virtual void GetSessionStats(SessionStats*) {}
    // Frames that have arrived and wait for SyncInput to hand them over: a replaying backend (the
    // spectator's) that has fallen behind; 0 for backends that simulate as their players play.
    virtual int32_t FramesWaiting() { return 0; }

protected:
    // The local backends start running at their first poll: Running goes to the listener once.
    static void RaiseRunningOnce(SessionListener* listener, bool* running);
};

// The session the game side drives: create it with one of the four creation functions, add the
// players, then every frame AddLocalInput, SyncInput, simulate, AdvanceFrame, and Poll once.
// Without a backend every call answers InvalidSession (GetConfirmedFrame -1) and changes nothing.
class RollbackSession {
public:
    RollbackSession() = default;
    ~RollbackSession() { Close(); }
    RollbackSession(const RollbackSession&) = delete;
    RollbackSession& operator=(const RollbackSession&) = delete;

    // One player gives the one-player backend, two to four the direct peer-to-peer backend bound
    // to `local_port`; any other count, or an input size outside 1 to 30, makes no backend and
    // answers InvalidRequest.
    RollbackError StartSession(SessionListener* listener, const char* game, int32_t num_players, int32_t input_size,
                               uint16_t local_port, uint64_t user_value);
    // The peer-to-peer backend in relay play, then the answer of SetUserToken(user_token) (the
    // backend stays when the token is refused; a null token sends zeros). An input size outside 1
    // to 30 makes no backend and answers InvalidRequest.
    RollbackError StartRelaySession(SessionListener* listener, const char* game, int32_t input_size,
                                    uint32_t session_value, const char* relay_address, uint16_t relay_port,
                                    uint64_t user_value, const char* user_token);
    // The spectator backend bound to `local_port`, following the host at `host_address` (a name or
    // dotted quad) and `host_port`; a player count outside 1 to 4, or players x input size outside
    // 1 to 30, makes no backend and answers InvalidRequest.
    RollbackError StartSpectating(SessionListener* listener, const char* game, int32_t num_players, int32_t input_size,
                                  uint16_t local_port, const char* host_address, uint16_t host_port);
    // All players on this machine, every frame simulated twice and compared.
    RollbackError StartSyncTest(SessionListener* listener, const char* game, int32_t num_players, int32_t input_size);

    // Ends the backend (a creation function called on a session that has one ends it first).
    void Close();
    // Deletes the backend a pointer holds and clears the pointer: InvalidSession when it was null.
    static RollbackError Close(std::unique_ptr<Backend>* backend);

    RollbackError AddPlayer(const PlayerRecord* player, int32_t* handle);
    RollbackError AddLocalInput(int32_t handle, const void* values, int32_t size);
    RollbackError SyncInput(void* values, int32_t size, int32_t* disconnect_flags);
    RollbackError AdvanceFrame();
    RollbackError DisconnectPlayer(int32_t handle);
    RollbackError GetNetworkStats(NetworkStats* stats, int32_t handle);
    RollbackError SetFrameDelay(int32_t handle, int32_t frame_delay);
    RollbackError SetDisconnectTimeout(int32_t milliseconds);
    RollbackError SetDisconnectNotifyStart(int32_t milliseconds);
    RollbackError SetRandomInput(bool on);
    RollbackError SyncOnFrame();
    RollbackError RequestStartGame();
    RollbackError SetUserToken(const char* token);
    int32_t GetConfirmedFrame();
    // 0 without a backend.
    int32_t FramesWaiting();
    // The backend's poll, then its statistics into `stats`.
    RollbackError Poll();

    Backend* GetBackend() const { return backend.get(); }

    std::unique_ptr<Backend> backend;
    SessionStats stats{};
};
