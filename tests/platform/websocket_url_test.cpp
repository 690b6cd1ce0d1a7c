/*
 * Runs one table of address texts through ParseWebSocketURL and compares either the parsed parts
 * or the error text. Each row gets a fresh result and error string, so nothing carries over from
 * the row before.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/websocket/websocket_url.h"

namespace {

TEST(WebSocketUrl, ParsedAsTheEngineConnectsToIt) {
    struct Case {
        const char* text;
        int32_t defaultSecure;
        bool valid;
        int32_t secure;
        const char* host;
        uint16_t port;
        const char* path;
    };
    const Case cases[] = {
        {"ws://game.example:9000/lobby/one?x=1", 0, true, 0, "game.example", 9000, "/lobby/one?x=1"},
        {"wss://game.example", 0, true, 1, "game.example", 443, "/"},
        {"ws://127.0.0.1", 1, true, 0, "127.0.0.1", 80, "/"},
        {"127.0.0.1:8080", 0, true, 0, "127.0.0.1", 8080, "/"},
        {"127.0.0.1:8080", 1, true, 1, "127.0.0.1", 8080, "/"},
        {"localhost", 1, true, 1, "localhost", 443, "/"},
        {"wss:///host/path", 0, true, 1, "host", 443, "/path"}, // every '/' after the colon is skipped
        {"ws://host:65535/", 0, true, 0, "host", 65535, "/"},
        {"ws://host:0", 0, true, 0, "host", 0, "/"},
        {"ab", 0, true, 0, "ab", 80, "/"}, // too short for a scheme
        {"http://host/", 0, false, 0, "", 0, ""},
        {"://host/", 0, false, 0, "", 0, ""},
        {"ws://", 0, false, 0, "", 0, ""},
        {"ws://:80/", 0, false, 0, "", 0, ""},
        {"ws:///", 0, false, 0, "", 0, ""},
        {"ws://host:/path", 0, false, 0, "", 0, ""},
        {"ws://host:x", 0, false, 0, "", 0, ""},
        {"ws://host:65536", 0, false, 0, "", 0, ""},
        {"ws://host:99999999999999999999", 0, false, 0, "", 0, ""},
        {"ws://host:80x", 0, false, 0, "", 0, ""},
        {"", 0, false, 0, "", 0, ""},
    };
    for (const Case& c : cases) {
        WebSocketURL url;
        std::string error;
        const bool parsed = ParseWebSocketURL(c.text, c.defaultSecure, &url, &error);
        // Fatal, since the checks below pick their branch from the expected validity and would
        // compare meaningless values after a mismatch.
        ASSERT_EQ(parsed, c.valid) << c.text;
        if (!c.valid) {
            // The message quotes the whole text as given. The other columns of an invalid row are
            // fillers and are not compared.
            EXPECT_EQ(error, std::string("Invalid WebSocket URL '") + c.text + "'") << c.text;
            continue;
        }
        EXPECT_EQ(url.secure, c.secure) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
    }
}

} // namespace
