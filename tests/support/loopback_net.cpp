#include "support/loopback_net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "net/net_registrars.h"
#include "net/socket_server.h"
#include "net/socket_table.h"
#include "objects/events/async_requests.h"
#include "script/builtins/builtin_functions.h"
#include "script/script_fixture.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"

namespace {

// Set just while a pump runs; an event dispatched at another time finds null here and is dropped.
std::vector<NetEvent>* g_events = nullptr;

void RecordEvent(int32_t subtype) {
    NetEvent event;
    event.subtype = subtype;
    // Everything is copied out during the dispatch, so the event stands on its own when the map
    // changes later.
    CDS_Map* map = DS_GetMap(g_DsState.asyncLoadMap);
    if (map != nullptr) {
        for (const char* key : {"type", "id", "socket", "port", "other_port", "ip", "buffer", "size", "succeeded",
                                "message_type"}) {
            RValue k = String(key);
            DsMapEntry* entry = map->Find(&k);
            RValue_SetUndefined(&k);
            if (entry == nullptr) continue;
            // A value with text goes to texts and any other is read as a number, so a key found in
            // the map lands in one of the two.
            if (const char* text = RValue_GetText(&entry->value)) {
                event.texts[key] = text;
            } else {
                event.reals[key] = entry->value.real;
            }
        }
        // The event carries just the buffer's index, so the bytes are copied now, while the index
        // still finds a buffer. The explicit size keeps zero bytes in the copy.
        if (event.Has("buffer")) {
            if (IBuffer* buffer = Buffer_Get(static_cast<int32_t>(event.Real("buffer")))) {
                event.bufferAlive = true;
                event.bytes.assign(reinterpret_cast<const char*>(buffer->data), static_cast<size_t>(buffer->size));
            }
        }
    }
    if (g_events != nullptr) g_events->push_back(event);
}

// The sockets here are bound to port 0, so the number the system picked has to be asked for.
int32_t PortOf(int fd) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
    return ntohs(in.sin_port);
}

// A socket of the type bound to 127.0.0.1 at a port the system picks.
int BoundToLoopback(int type) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in in = Loopback(0);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
    return fd;
}

// Poll also wakes for a hang-up or an error, so true means that a read will not block, not that
// data has come.
bool WaitReadable(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, ms) > 0;
}

} // namespace

sockaddr_in Loopback(int32_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(static_cast<uint16_t>(port));
    return in;
}

LoopbackPeer::~LoopbackPeer() { Close(); }

LoopbackPeer& LoopbackPeer::operator=(LoopbackPeer&& other) noexcept {
    // Without this test, assigning a peer to itself would close the descriptor it is meant to
    // keep. Setting the source to -1 afterwards leaves one owner to close it.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

LoopbackPeer LoopbackPeer::Connect(int32_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in = Loopback(port);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in), 0) << "connect to " << port;
    return LoopbackPeer(fd);
}

void LoopbackPeer::Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take fewer bytes than offered, so the loop goes on from where it stopped.
        // MSG_NOSIGNAL makes a closed connection an error result here, where SIGPIPE would end the
        // whole test process.
        ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << "peer send";
        sent += static_cast<size_t>(n);
    }
}

std::string LoopbackPeer::Receive(size_t count, int ms) {
    std::string got;
    // One deadline covers the whole call, so bytes that trickle in do not restart the wait. What
    // came before a timeout, a close or an error is still returned.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < count) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0 || !WaitReadable(m_fd, left)) break;
        char chunk[4096];
        // Asks for no more than is still wanted, so later bytes stay in the socket: with 10
        // waiting, a call for 4 leaves 6 for the next.
        ssize_t n = recv(m_fd, chunk, std::min(sizeof chunk, count - got.size()), 0);
        if (n <= 0) break;
        got.append(chunk, static_cast<size_t>(n));
    }
    return got;
}

bool LoopbackPeer::ClosedByPeer(int ms) {
    if (!WaitReadable(m_fd, ms)) return false;
    char byte;
    // The peek leaves a waiting byte for a later Receive. Zero is an orderly close and a negative
    // result an error such as a reset, and both count as closed; unread data ahead of the close
    // gives false.
    return recv(m_fd, &byte, 1, MSG_PEEK) <= 0;
}

void LoopbackPeer::Close() {
    if (m_fd >= 0) close(m_fd);
    // Makes a second Close, or the destructor after one, do nothing.
    m_fd = -1;
}

LoopbackListener::LoopbackListener(int backlog) {
    m_fd = BoundToLoopback(SOCK_STREAM);
    EXPECT_EQ(listen(m_fd, backlog), 0);
    m_port = PortOf(m_fd);
}

LoopbackListener::~LoopbackListener() { close(m_fd); }

LoopbackPeer LoopbackListener::Accept(int ms) {
    if (!WaitReadable(m_fd, ms)) return LoopbackPeer();
    return LoopbackPeer(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

LoopbackClosedPort::LoopbackClosedPort() {
    // Bound but never listened on: the port stays taken while this object lives, and connections
    // to it are refused.
    m_fd = BoundToLoopback(SOCK_STREAM);
    m_port = PortOf(m_fd);
}

LoopbackClosedPort::~LoopbackClosedPort() { close(m_fd); }

LoopbackDatagrams::LoopbackDatagrams() {
    m_fd = BoundToLoopback(SOCK_DGRAM);
    m_port = PortOf(m_fd);
}

LoopbackDatagrams::~LoopbackDatagrams() { close(m_fd); }

void LoopbackDatagrams::SendTo(int32_t port, const std::string& bytes) {
    sockaddr_in in = Loopback(port);
    EXPECT_EQ(sendto(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&in), sizeof in),
              static_cast<ssize_t>(bytes.size()));
}

std::string LoopbackDatagrams::Receive(int32_t* fromPort, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left is held at 0 or more because poll takes a negative time as a wait without
        // end.
        if (!WaitReadable(m_fd, std::max<int>(0, static_cast<int>(left.count())))) return "";
        char bytes[65536];
        sockaddr_in in{};
        socklen_t length = sizeof in;
        ssize_t n = recvfrom(m_fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&in), &length);
        if (n < 0) return "";
        // A datagram from another port is dropped and the wait goes on towards the same deadline;
        // 0 lets every sender through.
        if (m_onlyFrom != 0 && ntohs(in.sin_port) != m_onlyFrom) continue;
        if (fromPort != nullptr) *fromPort = ntohs(in.sin_port);
        return std::string(bytes, static_cast<size_t>(n));
    }
}

std::string Words(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t word : words) {
        // The lowest byte goes first, so 12 becomes 0C 00 00 00 whatever the byte order of the
        // machine.
        for (int i = 0; i < 4; ++i) out += static_cast<char>((word >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string Framed(const std::string& payload) {
    // Three words, 12 bytes in all, go before the payload, the last of them its length: 5 bytes of
    // payload make 17.
    return Words({0xDEADC0DE, 12, static_cast<uint32_t>(payload.size())}) + payload;
}

void NetTest::SetUp() {
    int32_t index = -1;
    // The table goes with each package; the network's names come back for every test.
    if (!Function_Find("network_create_socket", &index)) RegisterNetworkFunctions();
    // Sockets and requests left from before are cleared ahead of installing the recorder, so they
    // cannot show up as this test's events.
    Network_Reset();
    AsyncRequests_Clear();
    AsyncRequests_SetDispatcher(RecordEvent);
}

void NetTest::TearDown() {
    Network_Reset();
    AsyncRequests_Clear();
    AsyncRequests_SetDispatcher(nullptr);
    g_events = nullptr;
}

std::vector<NetEvent> NetTest::Pump() {
    std::vector<NetEvent> events;
    // The vector is a local, so the pointer is taken back before returning; a later dispatch would
    // otherwise write into a dead object.
    g_events = &events;
    // Updating first lets requests queued by the update be delivered in the same pump.
    Network_Update();
    ProcessAsyncRequests();
    g_events = nullptr;
    return events;
}

std::vector<NetEvent> NetTest::PumpUntil(size_t count, int ms) {
    std::vector<NetEvent> all;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Can return more than count, since a pump's events are all kept, or fewer when time runs out.
    // A count of 0 does not pump at all.
    while (all.size() < count && std::chrono::steady_clock::now() < end) {
        for (NetEvent& event : Pump()) all.push_back(std::move(event));
        if (all.size() < count) usleep(2000);
    }
    return all;
}

// The id must belong to a live server, because neither pointer is checked.
int32_t ServerPort(int32_t serverId) { return SocketTable_Slot(serverId)->server->port; }

cvSocket* OnlyClient(const cvServer* server) {
    if (server == nullptr || server->clients == nullptr) return nullptr;
    for (int32_t i = 0; i < server->clients->end; ++i) {
        // The set can have empty slots and can hold the listening socket too; both are passed
        // over, and the first other socket is the answer.
        cvSocket* socket = server->clients->sockets[i];
        if (socket != nullptr && socket != server->listeningSocket) return socket;
    }
    return nullptr;
}

PieceTaken ServeClientOf(const cvServer* server, const std::function<void()>& serveOnce) {
    serveOnce();
    // Looked up afresh: a client that failed is freed.
    const cvSocket* client = OnlyClient(server);
    if (client == nullptr) return PieceTaken::Gone;
    // Read means that the client's socket has no bytes left, so a piece taken in part still counts
    // as Waiting.
    return client->BytesAvailable() == 0 ? PieceTaken::Read : PieceTaken::Waiting;
}

size_t SendInPieces(LoopbackPeer& peer, const std::string& bytes, const std::vector<size_t>& pieces,
                    const std::function<PieceTaken()>& serve, int ms) {
    // One deadline is shared by all the pieces, not given to each anew.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    size_t at = 0;
    for (size_t n = 0; n < pieces.size(); ++n) {
        // Pieces are lengths: {3, 5} sends bytes 0 to 2, then 3 to 7 once the first piece has been
        // read. The lengths must not run past the end of the bytes.
        peer.Send(bytes.substr(at, pieces[n]));
        at += pieces[n];
        PieceTaken taken = PieceTaken::Waiting;
        while (taken != PieceTaken::Read && std::chrono::steady_clock::now() < end) {
            int unsent = 0;
            // TIOCOUTQ counts the bytes the other end has not acknowledged. Serving waits for 0,
            // because an empty socket seen before the piece arrives would pass for one already
            // read.
            if (ioctl(peer.Fd(), TIOCOUTQ, &unsent) != 0 || unsent > 0) {
                usleep(500);
                continue;
            }
            taken = serve();
            if (taken == PieceTaken::Gone) return n;
            if (taken == PieceTaken::Waiting) usleep(500);
        }
        // The answer is the number of pieces read in full, so a result below the size of the list
        // is the index of the piece that failed.
        if (taken != PieceTaken::Read) return n;
    }
    return pieces.size();
}

int32_t NetTest::BufferOf(const std::string& bytes) {
    int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), BUFFER_GROW, 1);
    // An empty string has nothing to copy, so the buffer's memory is not touched.
    if (!bytes.empty()) memcpy(Buffer_Get(index)->data, bytes.data(), bytes.size());
    return index;
}

namespace {

void Release(std::vector<RValue>& arguments) {
    // The vector's own end does not do this for the values it holds, so the callers below pass
    // their arguments over for good.
    for (RValue& value : arguments) RValue_Free(&value);
}

} // namespace

double NetReal(const char* name, std::vector<RValue> arguments) {
    const double result = CallBuiltinReal(name, arguments);
    Release(arguments);
    return result;
}

std::string NetError(const char* name, std::vector<RValue> arguments) {
    std::string error = CallBuiltinError(name, arguments);
    Release(arguments);
    return error;
}

RValue NetCall(const char* name, std::vector<RValue> arguments) {
    RValue result = CallBuiltin(name, arguments);
    // Just the arguments are released; the result is handed back as it came.
    Release(arguments);
    return result;
}
