#pragma once

// Whether the machine has a network connection: some interface that is up, is not the loopback,
// and holds an IPv4 or IPv6 address. Asked of the kernel on every call (getifaddrs).
bool OsInfo_IsNetworkConnected();
