#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "support/external_tools.h"

// A small threading HTTP/1.1 server of Debian's Python on 127.0.0.1, at a port the system picks,
// for the HTTP client's tests. Its paths:
//   /bytes/N        N pattern bytes ('a' + i % 26) with a Content-Length
//   /slow/N         N pattern bytes with a Content-Length, 16 KiB every 20 ms
//   /stream/N       the same bytes without one (the connection's end ends the body)
//   /cut/N/M        a Content-Length of N pattern bytes, then only the first M, and the close
//   /cut/NAME/M     the same with the folder's file NAME
//   /status/N       status N with the body "page N" (none for 204 and 304)
//   /echo...        the method, the path, every header line and then the body, as text
//   /hold/NAME      waits (at most 20 s) until the file NAME exists in the folder, then "held"
//   /files/NAME     the bytes of the folder's file NAME, ranges answered
//   /to-file        a redirect to file:///etc/hostname
//   /to-bytes/N     a redirect to /bytes/N
// It ends with the test (its standard input closes).
class PythonHttpServer {
public:
    explicit PythonHttpServer(const ScratchDir& folder);
    ~PythonHttpServer();
    PythonHttpServer(const PythonHttpServer&) = delete;
    PythonHttpServer& operator=(const PythonHttpServer&) = delete;

    uint16_t Port() const { return static_cast<uint16_t>(m_port); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    // Lets the /hold/NAME requests answer.
    void Release(const std::string& name) const;

private:
    const ScratchDir& m_folder;
    int m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};
