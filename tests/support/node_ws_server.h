#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/external_tools.h"

// A node-ws server of Debian's, started by a test on 127.0.0.1 at a port the system picks: plain,
// or TLS with the given key and certificate files. It greets each client with "path " and the
// request's path, answers each message with the same message of the same type (but the text
// "close, please", which it answers with a close of status 4000), and ends when its client
// leaves, its TLS handshake fails, or after 20 s.
class NodeServer {
public:
    NodeServer(const ScratchDir& folder, const std::string& key, const std::string& certificate);
    ~NodeServer();
    NodeServer(const NodeServer&) = delete;
    NodeServer& operator=(const NodeServer&) = delete;
    uint16_t Port() const { return static_cast<uint16_t>(m_port); }

private:
    FILE* m_pipe = nullptr;
    int m_port = 0;
};
