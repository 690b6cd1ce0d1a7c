#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

// A loopback UDP proxy between one pair of peers, A and B, for tests of an unreliable network. It
// owns two sockets: A sends to the one facing A (`PortForA`) and sees B's datagrams come from it;
// B sends to the one facing B (`PortForB`) and sees A's come from that. Every datagram is passed on
// after a decision drawn from a generator seeded by the test: dropped, cut short, held back for a
// while, or held until the next one of its direction has gone (reordered). A thread of its own
// forwards until the proxy goes.
class UdpProxy {
public:
    struct Options {
        uint32_t seed = 1;
        int dropPercent = 0;
        // Datagrams passed on cut short: the first 1 to length - 1 of their bytes (a length drawn).
        int truncatePercent = 0;
        // Datagrams not dropped are held a uniform 0 to maxDelayMs milliseconds.
        int maxDelayMs = 0;
        int reorderPercent = 0;
        // The first datagrams of each direction pass untouched and draw nothing: a handshake
        // retried only every two seconds, against a peer that gives up after five without word,
        // would otherwise hang on the draws that fall on its few datagrams.
        int sparedFirst = 0;
        // When set, the line from B fails at the first datagram from B this answers true for, that
        // one included, as Cut(false) would: a failure at a point of the peers' own progress, which
        // a test that reads the datagrams can name however slowly the test itself runs.
        std::function<bool(const uint8_t* bytes, size_t length)> cutFromBWhen;
        // When set, which datagrams are cut short, in place of the draw (`fromA` their direction;
        // the spared ones too): a rule of the peers' own progress, as for `cutFromBWhen`.
        std::function<bool(bool fromA, const uint8_t* bytes, size_t length)> truncateWhen;
    };
    struct Counts {
        int forwarded = 0;
        int dropped = 0;
        int reordered = 0;
        int truncated = 0;
    };

    // `portA` and `portB`: where the peers listen on 127.0.0.1.
    UdpProxy(uint16_t portA, uint16_t portB, const Options& options);
    ~UdpProxy();
    UdpProxy(const UdpProxy&) = delete;
    UdpProxy& operator=(const UdpProxy&) = delete;

    bool Ok() const { return m_sockets[0] >= 0 && m_sockets[1] >= 0; }
    // From now on every datagram from A (`fromA`) or from B is dropped, as a line that failed one
    // way; what the proxy holds already still goes.
    void Cut(bool fromA) { m_cut[fromA ? 0 : 1] = true; }
    uint16_t PortForA() const { return m_ports[0]; }
    uint16_t PortForB() const { return m_ports[1]; }
    // What the proxy did so far (read once the peers have ended).
    Counts Done() const;

private:
    void Run();

    Options m_options;
    uint16_t m_peerPorts[2];
    int m_sockets[2] = {-1, -1};
    uint16_t m_ports[2] = {0, 0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut[2] = {false, false};
    std::atomic<int> m_forwarded{0};
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_reordered{0};
    std::atomic<int> m_truncated{0};
    std::thread m_thread;
};
