/*
 * Splits a WebSocket URL from left to right into scheme, host, port and path, with `at` marking
 * the next unread character. The output is reset before parsing, so a failed call can leave it
 * partly filled. Null text is treated as empty and refused for its missing host.
 */
#include "platform/websocket/websocket_url.h"

#include <cstring>

bool ParseWebSocketURL(const char* text, int32_t defaultSecure, WebSocketURL* url, std::string* error) {
    const std::string whole = text != nullptr ? text : "";
    auto invalid = [&] {
        *error = "Invalid WebSocket URL '" + whole + "'";
        return false;
    };
    *url = WebSocketURL{};
    url->secure = defaultSecure;
    size_t at = 0;
    const size_t scheme = whole.size() >= 3 ? whole.find("://") : std::string::npos;
    if (scheme != std::string::npos) {
        const std::string name = whole.substr(0, scheme);
        if (name == "ws") {
            url->secure = 0;
        } else if (name == "wss") {
            url->secure = 1;
        } else {
            return invalid();
        }
        at = scheme + 1;
        while (at < whole.size() && whole[at] == '/') ++at;
    }
    const size_t hostEnd = whole.find_first_of(":/", at);
    url->host = whole.substr(at, hostEnd == std::string::npos ? std::string::npos : hostEnd - at);
    if (url->host.empty()) return invalid();
    at = hostEnd == std::string::npos ? whole.size() : hostEnd;
    // Needs the final secure flag, so it comes after the scheme; digits after a colon replace it.
    url->port = url->secure != 0 ? 443 : 80;
    if (at < whole.size() && whole[at] == ':') {
        ++at;
        if (at >= whole.size() || strchr("1234567890", whole[at]) == nullptr) return invalid();
        uint32_t port = 0;
        while (at < whole.size() && whole[at] >= '0' && whole[at] <= '9') {
            port = port * 10 + static_cast<uint32_t>(whole[at] - '0');
            // Testing after each digit keeps the sum from overflowing: 65535 passes, 65536 stops
            // here.
            if (port > 65535) return invalid();
            ++at;
        }
        url->port = static_cast<uint16_t>(port);
    }
    if (at == whole.size()) {
        url->path = "/";
        return true;
    }
    if (whole[at] != '/') return invalid();
    url->path = whole.substr(at);
    return true;
}
