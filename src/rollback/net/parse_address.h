#pragma once

#include <cstdint>

// Host texts of rollback sessions into IPv4 addresses (network byte order).

// The first IPv4 address of a name or dotted quad; a failure is logged (the networking built-ins
// keep their own ResolveHost, which logs nothing).
bool ResolveRollbackHost(const char* host, uint32_t* ip);
// A dotted quad or a host name, the whole text (an empty text or one with a line break is refused
// and logged).
bool ParseAddress(const char* host, uint32_t* ip);
// "host:port": a dotted quad or a name without colons, a colon, decimal digits; the port keeps the
// low 16 bits of the number (a text too long for 32 bits is refused).
bool ParseAddress(const char* hostAndPort, uint32_t* ip, uint16_t* port);
// The same two forms for a wide-character (UTF-16) text, read as its UTF-8; null is refused.
bool ParseAddress(const char16_t* host, uint32_t* ip);
bool ParseAddress(const char16_t* hostAndPort, uint32_t* ip, uint16_t* port);
