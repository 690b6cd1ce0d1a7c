/*
 * Drives one client WebSocket through TCP connect, an optional TLS handshake, the HTTP upgrade and
 * then frames. Connecting, sending and receiving all start with Advance, which moves the stage on
 * as far as the socket allows. Bytes pass through two buffers: m_outgoing holds the upgrade
 * request and later the frames until Flush has written them, and m_incoming collects what
 * ReadAvailable gets until the upgrade check or NextMessage cuts it off. Once m_ssl exists, both
 * directions go through it instead of the plain socket. Progress happens only inside calls, so the
 * owner has to keep polling.
 */
#include "platform/websocket/websocket_client.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/random.h>

#include "platform/net/net_layer.h"
#include "platform/websocket/websocket_frame.h"

namespace {

// Limit for an upgrade response whose blank line has not come; it is compared after a read pass,
// so the buffer may already hold more.
constexpr size_t kMaxResponse = 16384;
// Bounds both the length one frame declares and the sum of a message's fragments.
constexpr uint64_t kMaxMessage = 64ull * 1024 * 1024;

// Stages only move forward; a plain connection skips Tls, and nothing leaves Failed.
enum class Stage { Connecting, Tls, Upgrade, Open, Failed };

void RandomBytes(uint8_t* bytes, size_t count) {
    size_t filled = 0;
    // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop carries
    // on from what is filled.
    while (filled < count) {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got > 0) filled += static_cast<size_t>(got);
    }
}

// The header's value in an HTTP response, names compared without case; empty when absent.
std::string HeaderValue(const std::string& response, const char* name) {
    const size_t nameLength = strlen(name);
    // Starting at the first line break skips the status line. The caller keeps the last header's
    // line break in `response`, and the size test ends the loop there.
    size_t start = response.find("\r\n");
    while (start != std::string::npos && start + 2 < response.size()) {
        start += 2;
        const size_t end = response.find("\r\n", start);
        const std::string line = response.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The length test makes the colon's index valid, and the colon keeps a longer name with
        // the same beginning from matching.
        if (line.size() > nameLength && line[nameLength] == ':' && strncasecmp(line.c_str(), name, nameLength) == 0) {
            size_t value = nameLength + 1;
            while (value < line.size() && line[value] == ' ') ++value;
            size_t valueEnd = line.size();
            while (valueEnd > value && line[valueEnd - 1] == ' ') --valueEnd;
            return line.substr(value, valueEnd - value);
        }
        start = end;
    }
    return "";
}

class SocketClient final : public WebSocketClient {
public:
    explicit SocketClient(const WebSocketURL& url) : m_url(url) { Start(); }
    // SSL_set_fd leaves the socket's ownership here, so it is closed separately, after the TLS
    // object that uses it. No close frame is sent.
    ~SocketClient() override {
        if (m_ssl != nullptr) SSL_free(m_ssl);
        if (m_context != nullptr) SSL_CTX_free(m_context);
        Net_Close(m_handle);
    }

    int32_t PollConnected() override {
        Advance();
        return m_stage == Stage::Open ? 1 : m_stage == Stage::Failed ? 2 : 0;
    }

    // Alternates one step of the connect with a poll on the socket. The time is tested after the
    // step, so a wait of 0 still gets its one look.
    int32_t WaitConnected(int32_t milliseconds) override {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
        for (;;) {
            const int32_t state = PollConnected();
            if (state != 0) return state;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (milliseconds >= 0 && left.count() <= 0) return 0;
            // m_wantWrite follows the stage: writable while the TCP connect is pending, whichever
            // way TLS asks for, readable once the request is out.
            pollfd entry{m_handle, static_cast<short>(m_wantWrite ? POLLOUT : POLLIN), 0};
            // Slices of at most 100 ms: with 250 ms left and a silent socket the waits are about
            // 100, 100 and 50.
            poll(&entry, 1, milliseconds < 0 ? 100 : static_cast<int>(left.count() < 100 ? left.count() : 100));
        }
    }

    bool Send(const uint8_t* bytes, size_t length, bool text) override {
        Advance();
        if (m_stage != Stage::Open || m_closed) return false;
        QueueFrame(text ? WEBSOCKET_TEXT : WEBSOCKET_BINARY, bytes, length);
        // The write inside QueueFrame can fail the connection, so the stage is looked at again.
        // True means queued, not that the peer has it.
        return m_stage == Stage::Open;
    }

    bool Receive(const uint8_t** bytes, size_t* length, bool* text) override {
        Advance();
        if (m_stage != Stage::Open) return false;
        // Once the connection is open, Advance no longer writes, so bytes left from earlier sends
        // go out here or with the next queued frame.
        Flush();
        ReadAvailable();
        return NextMessage(bytes, length, text);
    }

    // Can be true while whole messages still wait in m_incoming: after m_ended alone, Receive goes
    // on delivering them.
    bool IsClosed() override { return m_closed || m_ended || m_stage == Stage::Failed; }
    const std::string& Failure() const override { return m_failure; }

private:
    void Fail(const std::string& why) {
        // The first reason is kept; later failures are mostly its consequences.
        if (m_stage != Stage::Failed) m_failure = why;
        m_stage = Stage::Failed;
    }

    void Start() {
        uint32_t ip = 0;
        if (!Net_ParseDotted(m_url.host.c_str(), &ip) && !Net_LookUp(m_url.host.c_str(), &ip)) {
            if (m_url.host == "localhost") {
                ip = Net_Loopback();
            } else {
                return Fail("the host does not resolve");
            }
        }
        m_handle = Net_CreateStream();
        // Non-blocking must be set before the connect, which then returns at once with EINPROGRESS
        // instead of holding up the caller.
        if (m_handle == NET_INVALID || Net_SetNonBlocking(m_handle, true) != 0) return Fail("no socket");
        Net_SetNoDelay(m_handle, true);
        if (Net_Connect(m_handle, NetAddress{ip, m_url.port}) != 0 && errno != EINPROGRESS) return Fail("connect failed");
        m_wantWrite = true;
        uint8_t key[16];
        RandomBytes(key, sizeof key);
        char encoded[32];
        // 16 key bytes become 24 base64 characters and a NUL, within the 32 of `encoded`.
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded), key, sizeof key);
        char accept[WEBSOCKET_ACCEPT_SIZE + 1];
        WebSocket_AcceptValue(encoded, strlen(encoded), accept);
        m_expectedAccept = accept;
        // The port is named only when it is not the scheme's own: secure on 443 sends the bare
        // host, plain on 443 sends host:443.
        const std::string hostField =
            m_url.host + ((m_url.secure != 0 && m_url.port == 443) || (m_url.secure == 0 && m_url.port == 80)
                              ? ""
                              : ":" + std::to_string(m_url.port));
        const std::string request = "GET " + m_url.path + " HTTP/1.1\r\nHost: " + hostField +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + encoded +
                                    "\r\nSec-WebSocket-Version: 13\r\n\r\n";
        // The request only waits here; Advance flushes it after the connect and any TLS handshake.
        // Send refuses until Open, so no frame can get in before it.
        m_outgoing.assign(request.begin(), request.end());
    }

    // Prepares the TLS objects without any traffic; the handshake itself runs in Advance. On
    // failure, what was made stays in the members for the destructor to free.
    bool StartTls() {
        m_context = SSL_CTX_new(TLS_client_method());
        if (m_context == nullptr) return false;
        SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
        // With this mode the handshake itself fails when the certificate does not verify.
        SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
        if (SSL_CTX_set_default_verify_paths(m_context) != 1) return false;
        m_ssl = SSL_new(m_context);
        if (m_ssl == nullptr) return false;
        SSL_set_fd(m_ssl, m_handle);
        // Sends the host name in the handshake, so a server with several names can pick its
        // certificate. The call below makes verification compare that name too; a valid chain
        // alone would not tie the certificate to this host.
        SSL_set_tlsext_host_name(m_ssl, m_url.host.c_str());
        return SSL_set1_host(m_ssl, m_url.host.c_str()) == 1;
    }

    // One step of whatever the connection waits for; never blocks.
    void Advance() {
        if (m_stage == Stage::Connecting) {
            pollfd entry{m_handle, POLLOUT, 0};
            if (poll(&entry, 1, 0) <= 0) return;
            // A refused connect makes the socket ready as well, so the pending error tells success
            // from failure.
            if (Net_PendingError(m_handle) != 0) return Fail("connect failed");
            m_stage = m_url.secure != 0 ? Stage::Tls : Stage::Upgrade;
            if (m_stage == Stage::Tls && !StartTls()) return Fail("TLS could not start");
        }
        if (m_stage == Stage::Tls) {
            // SSL_get_error also looks at the thread's error queue, where an old entry would make
            // a mere "try again" look like a failure. The reads and writes below clear it for the
            // same reason.
            ERR_clear_error();
            const int result = SSL_connect(m_ssl);
            if (result != 1) {
                const int error = SSL_get_error(m_ssl, result);
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                    m_wantWrite = error == SSL_ERROR_WANT_WRITE;
                    return;
                }
                return Fail("the TLS handshake failed");
            }
            m_stage = Stage::Upgrade;
        }
        if (m_stage == Stage::Upgrade) {
            Flush();
            // The response is not looked at until the whole request has left the buffer.
            if (m_stage == Stage::Failed || !m_outgoing.empty()) return;
            m_wantWrite = false;
            ReadAvailable();
            const std::string response(m_incoming.begin(), m_incoming.end());
            const size_t end = response.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (response.size() > kMaxResponse || m_ended) Fail("no upgrade response");
                return;
            }
            // Two bytes past `end` keep the last header's line break, which HeaderValue's loop
            // relies on.
            const std::string head = response.substr(0, end + 2);
            if (head.compare(0, 12, "HTTP/1.1 101") != 0) return Fail("the server refused the upgrade");
            if (HeaderValue(head, "Sec-WebSocket-Accept") != m_expectedAccept) return Fail("a wrong Sec-WebSocket-Accept");
            // The server's first frames may have come in the same read as the response. Only the
            // head and its four-byte blank-line mark are removed, and the rest stays for
            // NextMessage.
            m_incoming.erase(m_incoming.begin(), m_incoming.begin() + static_cast<std::ptrdiff_t>(end + 4));
            m_stage = Stage::Open;
        }
    }

    // Reads what is there into the incoming bytes.
    void ReadAvailable() {
        uint8_t chunk[16384];
        for (;;) {
            ssize_t got;
            if (m_ssl != nullptr) {
                ERR_clear_error();
                got = SSL_read(m_ssl, chunk, sizeof chunk);
                if (got <= 0) {
                    const int error = SSL_get_error(m_ssl, static_cast<int>(got));
                    // The two "want" results mean nothing more for now; any other, an orderly TLS
                    // shutdown included, ends the stream. Bytes already collected remain usable.
                    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) m_ended = true;
                    return;
                }
            } else {
                got = Net_Receive(m_handle, chunk, sizeof chunk);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) m_ended = true;
                if (got <= 0) return;
            }
            m_incoming.insert(m_incoming.end(), chunk, chunk + got);
            // Stops one pass from buffering without bound. A frame header takes at most 14 bytes,
            // so the largest frame allowed still fits whole before this stop.
            if (m_incoming.size() > kMaxMessage + 16) return;
        }
    }

    // Writes as much of the outgoing bytes as the connection takes.
    void Flush() {
        while (!m_outgoing.empty()) {
            ssize_t sent;
            if (m_ssl != nullptr) {
                ERR_clear_error();
                sent = SSL_write(m_ssl, m_outgoing.data(), static_cast<int>(m_outgoing.size()));
                if (sent <= 0) {
                    const int error = SSL_get_error(m_ssl, static_cast<int>(sent));
                    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) Fail("the connection ended");
                    return;
                }
            } else {
                sent = Net_Send(m_handle, m_outgoing.data(), static_cast<int32_t>(m_outgoing.size()));
                if (sent < 0) {
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Fail("the connection ended");
                    return;
                }
            }
            // A write may take only part of the buffer; the rest moves to the front and keeps its
            // order.
            m_outgoing.erase(m_outgoing.begin(), m_outgoing.begin() + sent);
        }
    }

    // One whole frame behind what waits to go out, masked with a fresh key as a client's must be;
    // then as much as the connection takes is written.
    void QueueFrame(uint8_t opcode, const uint8_t* payload, size_t length) {
        uint8_t key[4];
        RandomBytes(key, sizeof key);
        const size_t at = m_outgoing.size();
        // Grows the buffer by exactly one frame, so the capacity check in WebSocket_BuildFrame
        // passes: a 200-byte payload adds 4 + 4 + 200 = 208 bytes.
        m_outgoing.resize(at + WebSocket_HeaderSize(length, true) + length);
        size_t capacity = m_outgoing.size() - at;
        WebSocket_BuildFrame(m_outgoing.data() + at, &capacity, opcode, true, payload, length, key);
        Flush();
    }

    // Cuts the next whole message off the incoming bytes (a server's frames are not masked).
    bool NextMessage(const uint8_t** bytes, size_t* length, bool* text) {
        // `at` counts the bytes used up; they are erased together after the loop, so the payload
        // pointers into m_incoming hold until then.
        size_t at = 0;
        bool found = false;
        while (!found) {
            WebSocketFrameHeader header{};
            if (!WebSocket_ReadFrameHeader(m_incoming.data() + at, m_incoming.size() - at, &header)) break;
            // Tested before waiting for the payload, so an oversized frame is refused from its
            // header alone, and the sum below cannot overflow.
            if (header.payloadLength > kMaxMessage) {
                Fail("a frame too large");
                m_closed = true;
                return false;
            }
            // `at` still stands before this frame, so its header is read again when more bytes
            // have come.
            if (m_incoming.size() - at < header.headerSize + header.payloadLength) break;
            uint8_t* payload = m_incoming.data() + at + header.headerSize;
            const size_t size = static_cast<size_t>(header.payloadLength);
            if (header.masked) WebSocket_Mask(payload, size, header.maskKey);
            at += header.headerSize + size;
            switch (header.opcode) {
            case WEBSOCKET_PING:
                // A ping may stand between the fragments of a message, so m_message is left alone.
                // The reply goes to m_outgoing and does not disturb `payload`.
                QueueFrame(WEBSOCKET_PONG, payload, size);
                continue;
            case WEBSOCKET_PONG:
                continue;
            case WEBSOCKET_CLOSE:
                // Echoes only the two-byte status code, not the reason text, and answers just the
                // first close.
                if (!m_closed) QueueFrame(WEBSOCKET_CLOSE, payload, size >= 2 ? 2 : 0);
                m_closed = true;
                // Drops whatever follows the close; the next header read then finds no bytes and
                // ends the loop.
                at = m_incoming.size();
                continue;
            case WEBSOCKET_TEXT:
            case WEBSOCKET_BINARY:
                m_message.clear();
                m_messageText = header.opcode == WEBSOCKET_TEXT;
                [[fallthrough]];
            case WEBSOCKET_CONTINUATION:
                if (m_message.size() + size > kMaxMessage) {
                    Fail("a message too large");
                    m_closed = true;
                    return false;
                }
                m_message.insert(m_message.end(), payload, payload + size);
                // Without FIN the part stays in m_message, even across calls: a text frame "Hel"
                // and a final continuation "lo" come out as one text message of 5 bytes.
                found = header.final;
                continue;
            default:
                // An unknown opcode ends the connection for the caller without a close reply, and
                // the remaining bytes are dropped.
                m_closed = true;
                at = m_incoming.size();
                continue;
            }
        }
        m_incoming.erase(m_incoming.begin(), m_incoming.begin() + static_cast<std::ptrdiff_t>(at));
        if (!found) return false;
        // The caller's pointer refers to m_delivered, which stays untouched while later fragments
        // gather in m_message. Swapping avoids a copy and reuses the old storage.
        m_delivered.swap(m_message);
        m_message.clear();
        *bytes = m_delivered.data();
        *length = m_delivered.size();
        *text = m_messageText;
        return true;
    }

    WebSocketURL m_url;
    Stage m_stage = Stage::Connecting;
    NetHandle m_handle = NET_INVALID;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    bool m_wantWrite = false;
    // Set by a close frame, an unknown opcode or a size over the limit; Send refuses from then on.
    bool m_closed = false;
    // The reading side has ended or failed.
    bool m_ended = false;
    std::string m_expectedAccept;
    std::string m_failure;
    std::vector<uint8_t> m_outgoing;
    std::vector<uint8_t> m_incoming;
    std::vector<uint8_t> m_message;
    std::vector<uint8_t> m_delivered;
    // Taken from the message's first frame, since continuation frames do not carry the type.
    bool m_messageText = false;
};

} // namespace

std::unique_ptr<WebSocketClient> WebSocketClient_Start(const WebSocketURL& url) { return std::make_unique<SocketClient>(url); }
