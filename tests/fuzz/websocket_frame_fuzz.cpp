// Reads untrusted bytes as a WebSocket client's frames, in pieces the input chooses (the first
// byte seeds the piece sizes), as a kind-6 server's client reads them. Every message handed on
// must lie inside the bytes read or the fragment buffer, and no bigger than what arrived; and,
// unless a close, an unknown opcode or an oversized frame stopped a read, the same stream read
// whole must give the same messages.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/text/console.h"
#include "net/socket.h"

namespace {

// Counts the lines of a read that stopped on purpose (a close, an unknown opcode, an oversized
// frame), which drop the rest of their read.
struct Quiet : tagIConsole {
    int stops = 0;
    bool Init() override { return true; }
    void Output(const char* format, ...) override {
        if (strstr(format, "Connection closed") != nullptr || strstr(format, "Unknown WebSocket opcode") != nullptr ||
            strstr(format, "closing the connection") != nullptr) {
            ++stops;
        }
    }
};

Quiet g_quiet;

std::vector<std::string> Read(const uint8_t* bytes, size_t size, uint8_t seed, bool* stopped) {
    cvSocket socket(SOCKET_WS);
    g_quiet.stops = 0;
    std::vector<std::string> messages;
    size_t offset = 0;
    uint32_t state = seed * 2654435761u + 1;
    *stopped = false;
    while (offset < size) {
        state = state * 1103515245u + 12345u;
        size_t piece = seed == 0 ? size : 1 + (state >> 16) % 64;
        if (piece > size - offset) piece = size - offset;
        // What arrives goes behind the bytes of a frame not yet whole, as the server's read does.
        std::vector<uint8_t> chunk(bytes + offset, bytes + offset + piece);
        offset += piece;
        uint8_t* work = chunk.data();
        int32_t total = static_cast<int32_t>(chunk.size());
        PendingRecord& pending = socket.webSocketPending;
        if (pending.length > 0) {
            pending.data.resize(static_cast<size_t>(pending.length) + chunk.size());
            memcpy(pending.data.data() + pending.length, chunk.data(), chunk.size());
            total = pending.length + static_cast<int32_t>(chunk.size());
            pending.length = 0;
            work = pending.data.data();
        }
        const uint8_t* begin = work;
        int32_t position = 0;
        const uint8_t* payload = nullptr;
        int32_t length = 0;
        bool text = false;
        bool fatal = false;
        for (;;) {
            if (!socket.ParseWebSocketFrame(work, &position, total, &payload, &length, &text, &fatal)) break;
            const bool inRead = payload >= begin && payload + length <= begin + total;
            const bool inFragments = payload >= socket.fragments.data() &&
                                     payload + length <= socket.fragments.data() + socket.fragments.size();
            if ((!inRead && !inFragments) || length < 0 || static_cast<size_t>(length) > offset) abort();
            messages.emplace_back(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
            messages.back().push_back(text ? 'T' : 'B');
        }
        if (fatal) break;
    }
    *stopped = g_quiet.stops > 0;
    return messages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    tagIConsole* saved = OutputConsole;
    OutputConsole = &g_quiet;
    bool stoppedWhole = false;
    bool stoppedPieces = false;
    std::vector<std::string> whole = Read(data + 1, size - 1, 0, &stoppedWhole);
    std::vector<std::string> pieces = Read(data + 1, size - 1, data[0], &stoppedPieces);
    OutputConsole = saved;
    // What a stop drops depends on the pieces: only streams read without one are compared.
    if (!stoppedWhole && !stoppedPieces && whole != pieces) abort();
    return 0;
}
