#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A debugger for tests: it speaks the engine's debugger link over loopback as a development
// environment would. It connects (to 127.0.0.1 unless told another host), answers the greeting with the login, sends
// requests (magic, 44, the record's length, the command, the payload) and reads replies by their
// length word. Every wait is bounded; nothing here reads memory of the game.
namespace debugclient {

// Words and values in the link's little-endian order.
void PutU32(std::vector<uint8_t>& bytes, uint32_t value);
void PutU64(std::vector<uint8_t>& bytes, uint64_t value);
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t offset);
// A text as the link writes one: u32 length with its zero, the bytes, the zero.
void PutText(std::vector<uint8_t>& bytes, const std::string& text);

// The address of a script's code in a game-data reply (command 2), which gives it just before
// the script's name; 0 when the reply does not name the script.
uint64_t ScriptCodeAddress(const std::vector<uint8_t>& gameData, const std::string& name);
// A breakpoint list (command 9) of one entry without a condition: set, or removed.
std::vector<uint8_t> OneBreakpoint(uint64_t address, bool set);

class DebugClient {
public:
    DebugClient() = default;
    ~DebugClient();
    DebugClient(const DebugClient&) = delete;
    DebugClient& operator=(const DebugClient&) = delete;

    // Connects to 127.0.0.1:port (retrying while nothing listens yet), reads the greeting and
    // logs in; false, with the reason in `error`, when that did not happen within `timeoutMs`.
    bool Attach(int32_t port, int timeoutMs, std::string* error);
    // The same at a host by name or dotted address (its first IPv4 address).
    bool Attach(const std::string& host, int32_t port, int timeoutMs, std::string* error);
    // Sends one request whole; false when the connection is gone.
    bool Send(uint32_t command, const std::vector<uint8_t>& payload = {});
    // The request's bytes as `Send` writes them.
    static std::vector<uint8_t> Request(uint32_t command, const std::vector<uint8_t>& payload = {});
    // Writes raw bytes, for requests cut or joined by hand.
    bool SendRaw(const std::vector<uint8_t>& bytes);
    // Reads one reply, whole, by its length word (header included); false when none came within
    // `timeoutMs`, the connection closed, or the reply does not start with the magic.
    bool ReadReply(std::vector<uint8_t>* reply, int timeoutMs);
    // Whether the engine closed the connection within `timeoutMs`.
    bool WaitForClose(int timeoutMs);
    bool Attached() const { return m_fd >= 0; }
    void Close();

    // The breakpoint list with no breakpoints: what a debugger sends to let a waiting game run.
    // A waiting game runs once its breakpoint list has come; a resume may follow it, and none
    // does here.
    bool SendEmptyBreakpoints();
    // The game data, then the breakpoint list with one breakpoint on the first instruction of the
    // script of that name; false when the game data does not name the script or the connection
    // is gone.
    bool SendBreakpointOnScript(const std::string& script, int timeoutMs);

private:
    int m_fd = -1;
    bool ReadExactly(uint8_t* bytes, size_t count, int timeoutMs);
};

// Listens for the engine's pings: UDP on 127.0.0.1 at a port the system picks.
class PingListener {
public:
    PingListener();
    ~PingListener();
    PingListener(const PingListener&) = delete;
    PingListener& operator=(const PingListener&) = delete;
    int32_t Port() const { return m_port; }
    // One datagram's bytes, or empty when none came within `timeoutMs`.
    std::vector<uint8_t> Receive(int timeoutMs);

private:
    int m_fd = -1;
    int32_t m_port = 0;
};

} // namespace debugclient
