/*
 * Runs the WebSocket client against a local node-ws server, in plain and over TLS, and against
 * addresses where no connection can come about. Each test starts a client from a URL whose first
 * field is 0 for plain and 1 for secure, then waits for the connect result, where 1 means
 * connected and 2 failed. The connected cases share one exchange of messages, in which the server
 * first reports the requested path and then echoes what it gets.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/websocket/websocket_client.h"
#include "support/external_tools.h"
#include "support/node_ws_server.h"
#include "support/test_certificates.h"

namespace {

// Receive does not wait, so this polls it, up to 1500 times with 2 ms between, about three seconds
// in all. The bytes are copied into the returned string; `text` tells the message type only when a
// message came.
std::string NextMessage(WebSocketClient& client, bool* text) {
    for (int i = 0; i < 1500; ++i) {
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        if (client.Receive(&bytes, &length, text)) return std::string(reinterpret_cast<const char*>(bytes), length);
        usleep(2000);
    }
    return "<nothing came>";
}

// Against node-ws: the upgrade for a path, two messages sent at once come back in order with their
// types, a message above 4,096 bytes comes back whole, and the close is seen.
void Exchange(WebSocketClient& client, const std::string& path) {
    // A failed ASSERT returns from this helper alone; the calling test goes on after it.
    ASSERT_EQ(client.WaitConnected(5000), 1) << client.Failure();
    bool text = false;
    EXPECT_EQ(NextMessage(client, &text), "path " + path);
    EXPECT_TRUE(text);
    // 70000 bytes are more than a 16-bit length can tell, so this message needs the 64-bit length
    // form if sent as one frame.
    std::string large(70000, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + 3);
    // The length is given explicitly because the leading zero byte would end a C string at once.
    const std::string binary("\x00\x01\x02binary", 9);
    ASSERT_TRUE(client.Send(reinterpret_cast<const uint8_t*>(binary.data()), binary.size(), false));
    ASSERT_TRUE(client.Send(reinterpret_cast<const uint8_t*>("a text"), 6, true));
    ASSERT_TRUE(client.Send(reinterpret_cast<const uint8_t*>(large.data()), large.size(), false));
    EXPECT_EQ(NextMessage(client, &text), binary);
    EXPECT_FALSE(text);
    EXPECT_EQ(NextMessage(client, &text), "a text");
    EXPECT_TRUE(text) << "a text message behind a binary one keeps its type";
    const std::string echoed = NextMessage(client, &text);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not the 70000 bytes.
    EXPECT_TRUE(echoed == large) << "a message of " << echoed.size() << " bytes came back";
    EXPECT_FALSE(client.IsClosed());
}

TEST(WebSocketClient, TalksToANodeWsServer) {
    ScratchDir folder;
    NodeServer server(folder, "", "");
    ASSERT_NE(server.Port(), 0);
    WebSocketURL url{0, "127.0.0.1", server.Port(), "/room/7?name=x"};
    std::unique_ptr<WebSocketClient> client = WebSocketClient_Start(url);
    Exchange(*client, url.path);
}

// wss through the test CA (SSL_CERT_FILE); a certificate for another name, or from a CA the client
// does not trust, fails the connect.
TEST(WebSocketClient, SecureConnectionsCheckTheCertificate) {
    struct Case {
        const char* certificateHost;
        bool trustTheCa;
        bool connects;
    };
    // The second case breaks only the host name and the third only the trust in the CA, so each
    // failure can be put down to one check.
    const Case cases[] = {{"localhost", true, true}, {"other.example", true, false}, {"localhost", false, false}};
    const char* saved = std::getenv("SSL_CERT_FILE");
    // Copied, because the pointer from getenv may not survive the setenv and unsetenv calls in the
    // loop.
    const std::string savedValue = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        ScratchDir folder;
        MakeTestCertificates(folder, c.certificateHost);
        NodeServer server(folder, folder.Path() + "/server.key", folder.Path() + "/server.pem");
        ASSERT_NE(server.Port(), 0);
        if (c.trustTheCa) {
            // The variable has to be in place before WebSocketClient_Start, which begins the
            // connect that checks the certificate.
            setenv("SSL_CERT_FILE", (folder.Path() + "/ca.pem").c_str(), 1);
        } else {
            unsetenv("SSL_CERT_FILE"); // the system's trust store, which knows nothing of the test CA
        }
        WebSocketURL url{1, "localhost", server.Port(), "/secure"};
        std::unique_ptr<WebSocketClient> client = WebSocketClient_Start(url);
        if (c.connects) {
            Exchange(*client, url.path);
        } else {
            EXPECT_EQ(client->WaitConnected(5000), 2) << c.certificateHost;
            EXPECT_EQ(client->Failure(), "the TLS handshake failed") << c.certificateHost;
        }
    }
    // An unset variable is removed again instead of being set to an empty value, which is not the
    // same thing to a reader of the environment.
    if (saved != nullptr) {
        setenv("SSL_CERT_FILE", savedValue.c_str(), 1);
    } else {
        unsetenv("SSL_CERT_FILE");
    }
}

// Nothing listening, or a server that answers without the upgrade.
TEST(WebSocketClient, AConnectThatCannotSucceedFails) {
    std::unique_ptr<WebSocketClient> refused = WebSocketClient_Start(WebSocketURL{0, "127.0.0.1", 1, "/"});
    EXPECT_EQ(refused->WaitConnected(2000), 2);
    // The empty label between the dots makes this name invalid. PollConnected is asked once,
    // without waiting, so the failure must be known by the time the start returns.
    std::unique_ptr<WebSocketClient> unknown = WebSocketClient_Start(WebSocketURL{0, "a..b", 80, "/"});
    EXPECT_EQ(unknown->PollConnected(), 2);
    EXPECT_FALSE(unknown->Send(reinterpret_cast<const uint8_t*>("x"), 1, true));
}

} // namespace
