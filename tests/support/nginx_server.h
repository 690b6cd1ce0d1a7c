#pragma once

#include <cstdint>
#include <string>

#include "support/external_tools.h"

// Debian's nginx as a process of the test's own, with its own configuration in the folder (never
// the system's service): one server on 127.0.0.1 at a port that was free a moment before, serving
// the folder's "www" directory, plain or over TLS with the given certificate and key. It stops
// with the object.
class NginxServer {
public:
    NginxServer(const ScratchDir& folder, const std::string& certificate = "", const std::string& key = "");
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // 0 when nginx did not come up.
    uint16_t Port() const { return static_cast<uint16_t>(m_port); }
    // Writes a file under "www" and answers its path there.
    std::string Serve(const std::string& name, const std::string& bytes) const;

private:
    const ScratchDir& m_folder;
    int m_pid = -1;
    int m_port = 0;
};
