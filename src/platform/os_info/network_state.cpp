/*
 * Walks the kernel's interface list and stops at the first entry that qualifies; no traffic is
 * sent, so true does not prove that a remote host can be reached.
 */
#include "platform/os_info/network_state.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

bool OsInfo_IsNetworkConnected() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return false;
    bool connected = false;
    for (const ifaddrs* entry = interfaces; entry != nullptr && !connected; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address.
        if (entry->ifa_addr == nullptr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = entry->ifa_flags;
        connected = (flags & IFF_UP) != 0 && (flags & IFF_LOOPBACK) == 0;
    }
    freeifaddrs(interfaces);
    return connected;
}
