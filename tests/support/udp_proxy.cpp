#include "udp_proxy.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <random>
#include <vector>

namespace {

int LoopbackSocket(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Held {
    long long due;
    int side; // the socket it leaves through: 1 towards B, 0 towards A
    std::vector<uint8_t> bytes;
};

} // namespace

UdpProxy::UdpProxy(uint16_t portA, uint16_t portB, const Options& options)
    : m_options(options), m_peerPorts{portA, portB} {
    m_sockets[0] = LoopbackSocket(&m_ports[0]);
    m_sockets[1] = LoopbackSocket(&m_ports[1]);
    if (Ok()) m_thread = std::thread([this] { Run(); });
}

UdpProxy::~UdpProxy() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (int fd : m_sockets)
        if (fd >= 0) close(fd);
}

UdpProxy::Counts UdpProxy::Done() const {
    return {m_forwarded.load(), m_dropped.load(), m_reordered.load(), m_truncated.load()};
}

// What arrives on the socket facing A leaves through the one facing B, towards B, and the other
// way round. A datagram picked for reordering waits until the next one of its direction has left.
void UdpProxy::Run() {
    std::mt19937 random(m_options.seed);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> delay(0, m_options.maxDelayMs > 0 ? m_options.maxDelayMs : 0);
    std::deque<Held> held;
    std::vector<Held> waiting[2]; // reordered, per outgoing side
    int spared[2] = {0, 0};       // per incoming side
    auto send = [this](const Held& datagram) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(m_peerPorts[datagram.side]);
        sendto(m_sockets[datagram.side], datagram.bytes.data(), datagram.bytes.size(), 0,
               reinterpret_cast<sockaddr*>(&to), sizeof to);
        m_forwarded++;
    };
    uint8_t buffer[2048];
    while (!m_stop) {
        pollfd fds[2] = {{m_sockets[0], POLLIN, 0}, {m_sockets[1], POLLIN, 0}};
        poll(fds, 2, 1);
        for (int from = 0; from < 2; from++) {
            if ((fds[from].revents & POLLIN) == 0) continue;
            const ssize_t length = recv(m_sockets[from], buffer, sizeof buffer, MSG_DONTWAIT);
            if (length <= 0) continue;
            if (from == 1 && m_options.cutFromBWhen && !m_cut[1] &&
                m_options.cutFromBWhen(buffer, static_cast<size_t>(length)))
                m_cut[1] = true;
            if (m_cut[from]) {
                m_dropped++;
                continue;
            }
            Held datagram{NowMs(), 1 - from, std::vector<uint8_t>(buffer, buffer + length)};
            // Cut to a length from 1 to one byte short of the whole.
            const auto cutShort = [&](Held& cut) {
                cut.bytes.resize(std::uniform_int_distribution<size_t>(1, cut.bytes.size() - 1)(random));
                m_truncated++;
            };
            if (m_options.truncateWhen && length > 1 &&
                m_options.truncateWhen(from == 0, buffer, static_cast<size_t>(length))) {
                cutShort(datagram);
            }
            if (spared[from] < m_options.sparedFirst) {
                spared[from]++;
                held.push_back(std::move(datagram));
                continue;
            }
            if (percent(random) < m_options.dropPercent) {
                m_dropped++;
                continue;
            }
            // (No draw without cuts: the other draws of a seed stay as they were.)
            if (m_options.truncatePercent > 0 && !m_options.truncateWhen && length > 1 &&
                percent(random) < m_options.truncatePercent) {
                cutShort(datagram);
            }
            datagram.due += delay(random);
            if (percent(random) < m_options.reorderPercent) {
                m_reordered++;
                waiting[datagram.side].push_back(std::move(datagram));
                continue;
            }
            held.push_back(std::move(datagram));
        }
        const long long now = NowMs();
        for (auto it = held.begin(); it != held.end();) {
            if (it->due > now) {
                ++it;
                continue;
            }
            send(*it);
            // The datagrams held for reordering go right after the next one of their direction.
            std::vector<Held>& behind = waiting[it->side];
            for (const Held& late : behind) send(late);
            behind.clear();
            it = held.erase(it);
        }
    }
}
