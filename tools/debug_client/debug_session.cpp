#include "debug_client/debug_session.h"

#include <chrono>
#include <thread>

namespace debugclient {

namespace {

constexpr uint32_t kGameData = 2;
constexpr uint32_t kPause = 3;
constexpr uint32_t kResume = 4;
constexpr uint32_t kStep = 6;
constexpr uint32_t kBreakpoints = 9;
constexpr uint32_t kWatches = 10;
constexpr uint32_t kDetails = 11;
constexpr uint32_t kDebugSymbols = 21;
// A running game answers at the end of its frame; a slow one, or one in a long script, later.
constexpr int kReplyMilliseconds = 10000;
constexpr int kPollMilliseconds = 10;

std::vector<uint8_t> BreakpointList(const std::set<uint64_t>& addresses, bool set) {
    std::vector<uint8_t> payload;
    PutU32(payload, static_cast<uint32_t>(addresses.size()));
    for (const uint64_t address : addresses) {
        PutU64(payload, address);
        PutU32(payload, set ? 1 : 0);
        PutU32(payload, 0); // no condition
    }
    return payload;
}

} // namespace

bool DebugSession::Lost(std::string* error) {
    *error = "the game closed the connection";
    m_client.Close();
    return false;
}

bool DebugSession::Exchange(uint32_t command, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply,
                            std::string* error) {
    if (!m_client.Attached()) {
        *error = "not attached";
        return false;
    }
    if (!m_client.Send(command, payload) || !m_client.ReadReply(reply, kReplyMilliseconds)) return Lost(error);
    return true;
}

bool DebugSession::Attach(const std::string& host, int32_t port, int timeoutMs, std::string* error) {
    Disconnect();
    if (!m_client.Attach(host, port, timeoutMs, error)) return false;
    std::vector<uint8_t> reply;
    if (!Exchange(kGameData, {}, &reply, error) || !m_map.ReadGameData(reply, error)) return false;
    // (The reply to command 21 has no command word: it is the magic, the length and the file.)
    if (!Exchange(kDebugSymbols, {}, &reply, error)) return false;
    return m_map.ReadDebugSymbols(reply, error);
}

void DebugSession::Disconnect() {
    m_client.Close();
    m_map = GameMap{};
    m_breakpoints.clear();
    m_listSent = false;
}

bool DebugSession::Break(uint64_t address, bool set, std::string* error) {
    if (!m_client.Attached()) {
        *error = "not attached";
        return false;
    }
    if (set) {
        m_breakpoints.insert(address);
    } else {
        m_breakpoints.erase(address);
    }
    if (!m_listSent) return true;
    return m_client.Send(kBreakpoints, OneBreakpoint(address, set)) || Lost(error);
}

bool DebugSession::Start(std::string* error) {
    // As a development environment does: the list, which starts the waiting game, and a resume.
    if (!m_client.Send(kBreakpoints, BreakpointList(m_breakpoints, true)) || !m_client.Send(kResume)) return Lost(error);
    m_listSent = true;
    return true;
}

bool DebugSession::Run(std::string* error) {
    if (!m_client.Attached()) {
        *error = "not attached";
        return false;
    }
    if (!m_listSent) {
        if (!Start(error)) return false;
    } else if (!m_client.Send(kResume)) {
        return Lost(error);
    }
    // One request answered after it: the game has taken the resume before the next command goes,
    // so that a pause sent next is not taken by the pause loop being left (it would stop the code
    // where it stood).
    GameDetails details;
    return Details(0, &details, error);
}

bool DebugSession::Pause(std::string* error) {
    if (!m_client.Attached()) {
        *error = "not attached";
        return false;
    }
    return m_client.Send(kPause) || Lost(error);
}

bool DebugSession::Step(StepKind kind, std::string* error) {
    if (!m_client.Attached()) {
        *error = "not attached";
        return false;
    }
    std::vector<uint8_t> payload;
    PutU32(payload, static_cast<uint32_t>(kind));
    if (!m_client.Send(kStep, payload)) return Lost(error);
    // A game still waiting for its breakpoints starts with the step standing, which stops it in
    // the first code that runs.
    return m_listSent || Start(error);
}

bool DebugSession::Details(int32_t flags, GameDetails* details, std::string* error) {
    std::vector<uint8_t> payload;
    PutU32(payload, static_cast<uint32_t>(flags));
    std::vector<uint8_t> reply;
    return Exchange(kDetails, payload, &reply, error) && ReadDetails(reply, details, error);
}

bool DebugSession::WaitForStop(int timeoutMs, GameDetails* details, std::string* error) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!Details(kDetailCallStack, details, error)) return false;
        if (details->paused) return true;
        if (std::chrono::steady_clock::now() >= end) {
            *error = "the game did not stop";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
}

bool DebugSession::Evaluate(const std::vector<ExpressionSource>& expressions, std::vector<WireValue>* values,
                            std::string* error) {
    std::vector<uint8_t> payload;
    PutU32(payload, static_cast<uint32_t>(expressions.size()));
    for (size_t i = 0; i < expressions.size(); ++i) {
        std::vector<uint8_t> compiled;
        if (!CompileExpression(expressions[i], &compiled, error)) return false;
        PutU32(payload, static_cast<uint32_t>(i));
        payload.insert(payload.end(), compiled.begin(), compiled.end());
    }
    std::vector<uint8_t> reply;
    if (!Exchange(kWatches, payload, &reply, error)) return false;
    ReplyReader reader(reply, 12);
    const uint32_t count = reader.U32();
    values->assign(expressions.size(), WireValue{});
    for (uint32_t i = 0; i < count && reader.Ok(); ++i) {
        const uint32_t id = reader.U32();
        const WireValue value = ReadValue(reader);
        if (id < values->size()) (*values)[id] = value;
    }
    if (!reader.Ok() || count != expressions.size()) {
        *error = "the watches' reply is cut short";
        return false;
    }
    return true;
}

std::string DebugSession::Where(uint64_t address, uint32_t pc) const {
    if (address == kNoCodeRuns) return "between frames";
    const CodeEntry* entry = m_map.At(address);
    if (entry == nullptr) return "unnamed code at " + Hex(address) + " offset " + std::to_string(pc);
    std::string where = entry->name + " at " + std::to_string(pc);
    const int32_t line = m_map.LineOf(*entry, pc);
    if (line >= 0) where += " (line " + std::to_string(line) + ")";
    return where;
}

} // namespace debugclient
