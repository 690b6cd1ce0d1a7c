#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/websocket/websocket_url.h"

// A WebSocket connection as the engine's kind-6 and kind-7 sockets use it: a small polled
// interface on the game thread, no thread of its own. Every call advances the connection as far
// as it can without waiting (connect, TLS, the upgrade, queued sends, reads).
class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    // 1 connected, 2 failed, 0 still connecting.
    virtual int32_t PollConnected() = 0;
    // Advances the connect for up to `milliseconds` (forever when negative, one look for 0); then
    // as `PollConnected`.
    virtual int32_t WaitConnected(int32_t milliseconds) = 0;
    // Queues one message; false when the connection is not open or has closed. Messages go out
    // in the order they were given.
    virtual bool Send(const uint8_t* bytes, size_t length, bool text) = 0;
    // True with one whole message (its bytes stay valid until the next call), false when none is
    // waiting.
    virtual bool Receive(const uint8_t** bytes, size_t* length, bool* text) = 0;
    // Whether the peer sent a close or the connection ended.
    virtual bool IsClosed() = 0;
    // What went wrong, for the connect's failure line; empty while nothing did.
    virtual const std::string& Failure() const = 0;
};

// Starts a connect to the URL's host and port: the upgrade for its path, through TLS when the URL
// is secure (the system's trust store, which SSL_CERT_FILE overrides; the host name checked; TLS
// 1.2 at least). Never null; a start that failed at once answers 2 from `PollConnected`.
std::unique_ptr<WebSocketClient> WebSocketClient_Start(const WebSocketURL& url);
