/*
 * Turns host text, with or without a port, into a 32-bit address. A regular expression splits the
 * text, and the host part, dotted numbers or a name alike, goes through the same lookup. The wide
 * overloads convert to UTF-8 and hand over to the narrow ones.
 */
#include "rollback/net/parse_address.h"

#include <cerrno>
#include <cstdlib>
// GCC 12 reports its own regex automaton's std::function members as maybe uninitialized in
// optimised sanitizer builds (a false positive inside the library's headers); clang has no such
// warning.
#if defined(__clang__)
#include <regex>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#endif
#include <string>

#include "foundation/memory/memory_manager.h"
#include "foundation/text/wide_text.h"
#include "platform/net/net_layer.h"
#include "rollback/core/rollback_log.h"

bool ResolveRollbackHost(const char* host, uint32_t* ip) {
    if (!Net_LookUp(host, ip)) {
        Log("Failed getting address info for: %s. Error code: %d\n", host, -1);
        return false;
    }
    return true;
}

bool ParseAddress(const char* host, uint32_t* ip) {
    // Static, so the pattern is compiled once, on the first call. Empty text does not match.
    static const std::regex pattern(R"(^(\d{1,3}(?:\.\d{1,3}){3}|.+)$)", std::regex::ECMAScript);
    std::cmatch match;
    if (!std::regex_match(host, match, pattern)) {
        Log("Error parsing address: %s\n", host);
        return false;
    }
    if (!ResolveRollbackHost(match[1].str().c_str(), ip)) return false;
    Log("ParseAddress r - addr: %d, port: %d\n", static_cast<int32_t>(*ip), -1);
    return true;
}

bool ParseAddress(const char* hostAndPort, uint32_t* ip, uint16_t* port) {
    // A name may not hold a colon, so "host:1:2" is refused; "host:6510" splits into "host" and
    // "6510".
    static const std::regex pattern(R"(^(\d{1,3}(?:\.\d{1,3}){3}|[^:]+):(\d+)$)", std::regex::ECMAScript);
    std::cmatch match;
    if (!std::regex_match(hostAndPort, match, pattern)) return false;
    const std::string digits = match[2].str();
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // look like a failure here.
    errno = 0;
    const unsigned long long number = std::strtoull(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || number > 0xFFFFFFFFull) return false;
    if (!ResolveRollbackHost(match[1].str().c_str(), ip)) return false;
    *port = static_cast<uint16_t>(number & 0xFFFF);
    Log("ParseAddress r - addr: %d, port: %d\n", static_cast<int32_t>(*ip), *port);
    return true;
}

namespace {

// Runs `parse` on the UTF-8 form of a wide text.
template <typename Parse>
bool ParseWide(const char16_t* wide, Parse&& parse) {
    if (wide == nullptr) return false;
    char* narrow = Text_WideToNarrow(wide);
    const bool parsed = parse(narrow);
    // The converted text is freed here, so parse must not keep the pointer.
    MemoryManager_Free(narrow);
    return parsed;
}

} // namespace

bool ParseAddress(const char16_t* host, uint32_t* ip) {
    // The const char* argument selects the narrow overload, so this does not call itself.
    return ParseWide(host, [&](const char* narrow) { return ParseAddress(narrow, ip); });
}

bool ParseAddress(const char16_t* hostAndPort, uint32_t* ip, uint16_t* port) {
    return ParseWide(hostAndPort, [&](const char* narrow) { return ParseAddress(narrow, ip, port); });
}
