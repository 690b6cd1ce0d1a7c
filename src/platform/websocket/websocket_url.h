#pragma once

#include <cstdint>
#include <string>

// Where a WebSocket client connects: the URL a script gives network_connect for kinds 6 and 7.
struct WebSocketURL {
    int32_t secure = 0; // 0 "ws", 1 "wss"
    std::string host;
    uint16_t port = 0;
    std::string path;
};

// "[ws|wss://]host[:port][/path]": without a scheme the secure flag is the default; without a
// port 80, or 443 when secure; without a path "/". False with the message "Invalid WebSocket URL
// '<text>'" in `error` for another scheme, an empty host, a ':' without digits, a port above
// 65535, or anything but '/' after host and port.
bool ParseWebSocketURL(const char* text, int32_t defaultSecure, WebSocketURL* url, std::string* error);
